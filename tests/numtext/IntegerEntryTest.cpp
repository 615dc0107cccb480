/*
 * Checks how typed text becomes a 32-bit integer: the leading number is read, its fraction
 * dropped, and the result accepted or refused with a message. Most cases go through
 * ReadIntegerEntry; NaN and the infinities are handed to CheckIntegerEntry as doubles.
 */
#include "IntegerEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LocaleParam.h"

namespace {

using orbel::CheckIntegerEntry;
using orbel::ReadIntegerEntry;

constexpr const char* kMessage = "Value entered is too large. Please enter a value between -2147483647 to 2147483647.";

struct EntryCase {
  std::string text;
  std::optional<int32_t> accepted;  // nullopt: refused
};

// An accepted entry must carry its value and an empty message. For a refused one the exact message
// is compared, and its value is left unchecked.
class IntegerEntryTest : public orbel_test::LocaleTest {
 protected:
  static void ExpectEntry(const orbel::IntegerEntry& entry, std::optional<int32_t> accepted, const std::string& what) {
    if (accepted) {
      EXPECT_TRUE(entry.ok) << what << " should be accepted";
      EXPECT_EQ(entry.value, *accepted) << what;
      EXPECT_TRUE(entry.message.empty()) << what;
    } else {
      EXPECT_FALSE(entry.ok) << what << " should be refused";
      EXPECT_EQ(entry.message, kMessage) << what;
    }
  }
};
ORBEL_IN_BOTH_LOCALES(numtext, IntegerEntryTest);

// The fraction is cut towards zero before the range is checked, so 2147483647.9 passes as
// 2147483647. Text without a leading number is accepted as 0, not refused.
TEST_P(IntegerEntryTest, AcceptsWholeNumbersUpToTheSymmetricLimit) {
  const std::vector<EntryCase> cases = {
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"2147483647.9", 2147483647},
      {"-2147483647.9", -2147483647},
      {"2.147483647e9", 2147483647},
      {"&H7FFFFFFF", 2147483647},
      {"1e9", 1000000000},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"29.97", 29},
      {"-1.5", -1},
      {"3.7", 3},
      {"-3.7", -3},
      {"-0.5", 0},
      {"1 000", 1000},
      {"Walk cycle 2", 0},
      {"1,5", 1},
  };
  for (const EntryCase& c : cases) ExpectEntry(ReadIntegerEntry(c.text), c.accepted, "\"" + c.text + "\"");
}

// -2147483648 would fit an int32_t but is outside the symmetric range. Hexadecimal does not wrap
// to negative either: &HFFFFFFFF is 4294967295 and is refused, not read as -1.
TEST_P(IntegerEntryTest, RefusesLargerMagnitudesWithTheRangeMessage) {
  const std::vector<EntryCase> cases = {
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},
      {"2147483648.5", std::nullopt},
      {"99999999999", std::nullopt},
      {"99999999999 Walk", std::nullopt},
      {"&HFFFFFFFF", std::nullopt},
      {"&H80000000", std::nullopt},
      {"1e10", std::nullopt},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
  };
  for (const EntryCase& c : cases) ExpectEntry(ReadIntegerEntry(c.text), c.accepted, "\"" + c.text + "\"");
}

TEST_P(IntegerEntryTest, RefusesNonFiniteNumbers) {
  ExpectEntry(CheckIntegerEntry(std::numeric_limits<double>::quiet_NaN()), std::nullopt, "NaN");
  ExpectEntry(CheckIntegerEntry(std::numeric_limits<double>::infinity()), std::nullopt, "infinity");
  ExpectEntry(CheckIntegerEntry(-std::numeric_limits<double>::infinity()), std::nullopt, "-infinity");
  // The finite counterpart: cut to -2147483647, it is just within the range.
  ExpectEntry(CheckIntegerEntry(-2147483647.999), -2147483647, "-2147483647.999");
}

}  // namespace
