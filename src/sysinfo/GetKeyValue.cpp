#include <array>
#include <charconv>

#include "SystemAccess.h"

namespace orbel {

bool GetKeyValue(SystemAccess& system, std::uint32_t keyRoot, const std::string& keyName, const std::string& subKeyRef,
                 std::string& value) {
  SystemAccess::Key key = 0;
  // Reading needs no more than the right to query values, so the lookup works
  // for users who are not administrators.
  if (!system.OpenKey(keyRoot, keyName, SystemAccess::kQueryValue, key)) {
    value.clear();
    return false;
  }
  std::array<std::uint8_t, 1024> buffer{};
  std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
  std::uint32_t type = 0;
  if (!system.QueryValue(key, subKeyRef, type, buffer.data(), size)) {
    value.clear();
    system.CloseKey(key);
    return false;
  }
  if (size > buffer.size()) size = static_cast<std::uint32_t>(buffer.size());
  std::string text(reinterpret_cast<const char*>(buffer.data()), size);
  if (!text.empty() && text.back() == '\0') text.pop_back();  // the terminator of a stored text
  if (type == SystemAccess::kTypeText) {
    value = text;
  } else if (type == SystemAccess::kTypeNumber) {
    // A number value gives its decimal digits, read as the unsigned
    // little-endian number of the bytes written.
    std::uint32_t number = 0;
    for (std::uint32_t i = size < 4 ? size : 4; i > 0; --i) number = number << 8 | buffer[i - 1];
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    value.assign(digits, end);
  }
  system.CloseKey(key);
  return true;
}

}  // namespace orbel
