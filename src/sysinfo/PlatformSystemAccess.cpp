/*
 * Chooses the system access when compiling, by _WIN32, and hands it to the caller as owner.
 */
#include "SystemAccess.h"

#ifdef _WIN32
#include "WindowsSystemAccess.h"
#else
#include "NoRegistrySystemAccess.h"
#endif

namespace orbel {

std::unique_ptr<SystemAccess> MakePlatformSystemAccess() {
#ifdef _WIN32
  return std::make_unique<WindowsSystemAccess>();
#else
  return std::make_unique<NoRegistrySystemAccess>();
#endif
}

}  // namespace orbel
