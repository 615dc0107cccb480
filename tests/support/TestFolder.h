#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace orbel::test
