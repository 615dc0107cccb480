#include "IntegerEntry.h"

#include <cmath>

#include "LeadingNumber.h"

namespace orbel {

IntegerEntry CheckIntegerEntry(double number) {
  const double whole = std::trunc(number);
  // Written so that NaN fails the test as well.
  if (!(std::fabs(whole) <= static_cast<double>(kIntegerEntryLimit))) return {false, 0, kIntegerRangeMessage};
  return {true, static_cast<int32_t>(whole), {}};
}

IntegerEntry ReadIntegerEntry(std::string_view text) { return CheckIntegerEntry(ParseLeadingNumber(text)); }

}  // namespace orbel
