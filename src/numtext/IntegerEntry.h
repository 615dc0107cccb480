#pragma once

#include <cstdint>
#include <string_view>

namespace orbel {

// The message shown when a whole-number box holds a number out of range.
inline constexpr std::string_view kIntegerRangeMessage =
    "Value entered is too large. Please enter a value between -2147483647 to 2147483647.";

// The largest magnitude a whole-number box accepts; the range is symmetric,
// so -2147483648 is refused although an int32_t could hold it.
inline constexpr int32_t kIntegerEntryLimit = 2147483647;

// What a whole-number box (header, frame rate, infinity numbers) makes of its
// text: either an accepted value or a refusal with the message to show.
struct IntegerEntry {
  bool ok = false;
  int32_t value = 0;         // the accepted number; 0 when refused
  std::string_view message;  // kIntegerRangeMessage when refused, empty when accepted

  explicit operator bool() const { return ok; }
};

// Drops the fraction of `number` toward zero and accepts the result when its
// magnitude is at most kIntegerEntryLimit. Infinities and NaN are refused with
// the same message.
IntegerEntry CheckIntegerEntry(double number);

// Reads `text` with ParseLeadingNumber and checks the number as above; a text
// without a number is accepted as 0.
IntegerEntry ReadIntegerEntry(std::string_view text);

}  // namespace orbel
