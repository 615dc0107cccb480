#include "WindowsSystemAccess.h"

#include <cstring>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace orbel {
namespace {

// Paths, key and value names and text values are UTF-8 here and UTF-16 in the
// wide calls: the 8-bit ones use the ANSI code page, which lacks most characters.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
  }
  return utf8;
}

}  // namespace

bool WindowsSystemAccess::OpenKey(std::uint32_t root, const std::string& path, std::uint32_t access, Key& key) {
  HKEY opened = nullptr;
  const auto rootKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root));
  if (RegOpenKeyExW(rootKey, Wide(path).c_str(), 0, static_cast<REGSAM>(access), &opened) != ERROR_SUCCESS) {
    return false;
  }
  key = reinterpret_cast<Key>(opened);
  return true;
}

bool WindowsSystemAccess::QueryValue(Key key, const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                                     std::uint32_t& size) {
  const auto opened = reinterpret_cast<HKEY>(key);
  const std::wstring wideName = Wide(name);
  DWORD valueType = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(opened, wideName.c_str(), nullptr, &valueType, nullptr, &bytes) != ERROR_SUCCESS) return false;
  std::vector<std::uint8_t> stored(bytes);
  if (bytes > 0 &&
      RegQueryValueExW(opened, wideName.c_str(), nullptr, &valueType, stored.data(), &bytes) != ERROR_SUCCESS) {
    return false;  // also when the value grew in between
  }
  std::string text;
  const std::uint8_t* value = stored.data();
  std::size_t length = bytes;
  if (valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) {
    // Text comes in UTF-8, with its terminating 0 where one is stored.
    std::wstring wide(bytes / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), stored.data(), wide.size() * sizeof(wchar_t));
    text = Utf8(wide);
    value = reinterpret_cast<const std::uint8_t*>(text.data());
    length = text.size();
  }
  if (length > size) return false;  // as the 8-bit call refuses a buffer that is too small
  if (length > 0) std::memcpy(buffer, value, length);
  type = valueType;
  size = static_cast<std::uint32_t>(length);
  return true;
}

void WindowsSystemAccess::CloseKey(Key key) { RegCloseKey(reinterpret_cast<HKEY>(key)); }

bool WindowsSystemAccess::IsNormalFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsSystemAccess::Launch(const std::string& path) {
  // The path names the program itself: no shell and no command line to parse,
  // so nothing in the stored text can turn into other commands or arguments.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  const std::wstring program = Wide(path);
  if (!CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace orbel
