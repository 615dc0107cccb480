#include "WindowsSystemAccess.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace orbel {

bool WindowsSystemAccess::OpenKey(std::uint32_t root, const std::string& path, std::uint32_t access, Key& key) {
  HKEY opened = nullptr;
  const auto rootKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root));
  if (RegOpenKeyExA(rootKey, path.c_str(), 0, static_cast<REGSAM>(access), &opened) != ERROR_SUCCESS) return false;
  key = reinterpret_cast<Key>(opened);
  return true;
}

bool WindowsSystemAccess::QueryValue(Key key, const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                                     std::uint32_t& size) {
  DWORD valueType = 0;
  DWORD bytes = size;
  if (RegQueryValueExA(reinterpret_cast<HKEY>(key), name.c_str(), nullptr, &valueType, buffer, &bytes) !=
      ERROR_SUCCESS) {
    return false;
  }
  type = valueType;
  size = bytes;
  return true;
}

void WindowsSystemAccess::CloseKey(Key key) { RegCloseKey(reinterpret_cast<HKEY>(key)); }

bool WindowsSystemAccess::IsNormalFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsSystemAccess::Launch(const std::string& path) {
  // The path names the program itself: no shell and no command line to parse,
  // so nothing in the stored text can turn into other commands or arguments.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace orbel
