#pragma once

#include "SystemAccess.h"

namespace orbel {

// The Windows registry through its wide interface, and processes started with
// CreateProcessW; paths, key and value names and text values are UTF-8. Built
// on Windows only.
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
