#pragma once

#include "SystemAccess.h"

namespace orbel {

// A system without a registry and without the system information tool: every
// key lookup fails, so the About box says that the tool is unavailable.
class NoRegistrySystemAccess final : public SystemAccess {
 public:
  bool OpenKey(std::uint32_t, const std::string&, std::uint32_t, Key&) override { return false; }
  bool QueryValue(Key, const std::string&, std::uint32_t&, std::uint8_t*, std::uint32_t&) override { return false; }
  void CloseKey(Key) override {}
  bool IsNormalFile(const std::string& path) override;
  bool Launch(const std::string&) override { return false; }
};

}  // namespace orbel
