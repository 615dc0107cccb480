#pragma once

// Number tests run twice: under the "C" locale and under a German locale,
// whose decimal separator is a comma. Nothing in the number code may notice
// the difference.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>

#include "CommaLocale.h"

namespace orbel_test {

class LocaleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* name = GetParam();
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr)
        << "The locale " << name << " is not installed on this machine, so the number code cannot be checked "
        << "under it. Install it (the project's set-up script does) and run the tests again.";
    if (std::strcmp(name, "C") != 0) {
      ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale " << name << " has no decimal comma";
      UseForStreams(name);  // for iostreams as well
    }
  }
  void TearDown() override {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }
};

inline std::string LocaleTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
  }
  return name;
}

}  // namespace orbel_test

// Runs every test of `suite` (a LocaleTest) in both locales; `prefix` starts
// the test names.
#define ORBEL_IN_BOTH_LOCALES(prefix, suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(prefix, suite, ::testing::Values("C", ::orbel_test::kCommaLocale), \
                           ::orbel_test::LocaleTestName)
