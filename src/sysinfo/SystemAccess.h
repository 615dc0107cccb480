#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orbel {

// What the About box needs of the operating system to find and start the
// system information tool: three registry calls, a file lookup and a launcher.
class SystemAccess {
 public:
  using Key = std::uintptr_t;

  static constexpr std::uint32_t kLocalMachine = 0x80000002u;  // HKEY_LOCAL_MACHINE
  static constexpr std::uint32_t kQueryValue = 0x0001u;        // KEY_QUERY_VALUE: read values only
  static constexpr std::uint32_t kTypeText = 1;                // REG_SZ
  static constexpr std::uint32_t kTypeNumber = 4;              // REG_DWORD

  virtual ~SystemAccess() = default;

  // Opens the key `path` below the root key with the given access rights.
  virtual bool OpenKey(std::uint32_t root, const std::string& path, std::uint32_t access, Key& key) = 0;
  // Reads the value `name` into `buffer` of `size` bytes; gives back its type
  // and, in `size`, the number of bytes written.
  virtual bool QueryValue(Key key, const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                          std::uint32_t& size) = 0;
  virtual void CloseKey(Key key) = 0;
  // True when `path` names a normal file (not a folder).
  virtual bool IsNormalFile(const std::string& path) = 0;
  // Starts the program file `path` in a normal, activated window, without waiting for it.
  virtual bool Launch(const std::string& path) = 0;
};

// The system of this platform: the Windows registry and process calls on
// Windows; elsewhere a system without a registry, where every lookup fails.
std::unique_ptr<SystemAccess> MakePlatformSystemAccess();

// Reads one registry value as text into `value`, as the About box needs it:
// text values without their terminating 0 byte, number values as decimal text,
// values of other types leave `value` as it was. False, with `value` emptied,
// when the key cannot be opened or the value cannot be read.
bool GetKeyValue(SystemAccess& system, std::uint32_t keyRoot, const std::string& keyName, const std::string& subKeyRef,
                 std::string& value);

}  // namespace orbel
