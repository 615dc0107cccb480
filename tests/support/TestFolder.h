#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace orbel::test {

// An empty folder of the running test's own under the test temp folder, named
// `prefix` and the test's name, so that tests run in parallel never share one.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                    (prefix + testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// An open file of the running test's own holding `bytes`, positioned at its
// start, as std::tmpfile gives one: the Windows C library's temporary files
// (under Wine too) are not kept apart between processes, so tests run in
// parallel would read each other's.
inline std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenFileHolding(const std::vector<std::uint8_t>& bytes) {
  static int made = 0;
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';  // a case of a table of cases
  }
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / ("open-" + name + "-" + std::to_string(++made));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "w+b"), &std::fclose);
  if (file && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  if (file) std::rewind(file.get());
  return file;
}

// The bytes of the file at `path` (empty when it cannot be read).
inline std::string FileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `bytes` as the whole of the file at `path`.
inline void PutFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace orbel::test
