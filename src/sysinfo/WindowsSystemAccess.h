#pragma once

#include "SystemAccess.h"

namespace orbel {

// The Windows registry through its 8-bit interface, and processes started
// with CreateProcess. Built on Windows only.
class WindowsSystemAccess final : public SystemAccess {
 public:
  bool OpenKey(std::uint32_t root, const std::string& path, std::uint32_t access, Key& key) override;
  bool QueryValue(Key key, const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                  std::uint32_t& size) override;
  void CloseKey(Key key) override;
  bool IsNormalFile(const std::string& path) override;
  bool Launch(const std::string& path) override;
};

}  // namespace orbel
