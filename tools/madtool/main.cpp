#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "MadTool.h"
#include "ProgramMemory.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>

namespace {

// The words after the program's name in UTF-8, the form of every path and
// name in madtool, taken from the wide command line: argv holds them in the
// ANSI code page, which lacks most characters.
std::vector<std::string> WideCommandLineWords() {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return words;
  for (int i = 1; i < count; ++i) {
    std::string word;
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    if (length > 1) {
      word.resize(static_cast<std::size_t>(length));
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), length, nullptr, nullptr);
      word.resize(static_cast<std::size_t>(length - 1));  // without the terminating 0
    }
    words.push_back(std::move(word));
  }
  LocalFree(wide);
  return words;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args = WideCommandLineWords();
  // madtool writes MAD files to standard output (OUT -), byte for byte: in
  // text mode every 0x0A would become 0x0D 0x0A.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  std::vector<std::string> args(argv + 1, argv + argc);
#endif
#ifdef SIGPIPE
  // A reader that went away (madtool dump FILE | head -1) makes the write
  // fail, which madtool reports with its exit status, instead of ending the
  // program without a word.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  orbel::tool::UseProgramMemory();
  std::ios::sync_with_stdio(false);
  return orbel::RunMadTool(args, std::cout, std::cerr);
}
