#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "MadTool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef SIGPIPE
  // A reader that went away (madtool dump FILE | head -1) makes the write
  // fail, which madtool reports with its exit status, instead of ending the
  // program without a word.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::ios::sync_with_stdio(false);
  return orbel::RunMadTool(args, std::cout, std::cerr);
}
