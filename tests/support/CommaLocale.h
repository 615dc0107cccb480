#pragma once

// The locale with a decimal comma that the number tests switch to, under the
// name this platform's C library gives it.

#include <locale>
#include <stdexcept>

namespace orbel_test {

#ifdef _WIN32
inline constexpr const char* kCommaLocale = "German_Germany.1252";
#else
inline constexpr const char* kCommaLocale = "de_DE.UTF-8";
#endif

// Makes `name` the global locale of the C++ streams too, where the C++
// library has named locales (MinGW's libstdc++ knows only "C").
inline void UseForStreams(const char* name) {
#ifdef _WIN32
  try {
    std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
  }
#else
  std::locale::global(std::locale(name));
#endif
}

}  // namespace orbel_test
