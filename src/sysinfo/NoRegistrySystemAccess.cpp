/*
 * Looks up a file by its UTF-8 path; an error counts as no normal file.
 */
#include "NoRegistrySystemAccess.h"

#include <filesystem>

namespace orbel {

bool NoRegistrySystemAccess::IsNormalFile(const std::string& path) {
  std::error_code code;
  return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(path.begin(), path.end())), code);
}

}  // namespace orbel
