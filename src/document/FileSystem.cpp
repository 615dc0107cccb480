#include "FileSystem.h"

#include <cerrno>
#include <filesystem>

namespace orbel {

namespace {
std::filesystem::path ToPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

std::string QuotePath(const std::string& path) { return "\"" + path + "\""; }

std::string DescribeFileError(std::error_code code) {
  if (code == std::errc::no_such_file_or_directory) return "the file or its folder does not exist";
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) return "permission denied";
  if (code == std::errc::read_only_file_system) return "the file system is read-only";
  if (code == std::errc::no_space_on_device) return "the disk is full";
#ifdef EDQUOT
  if (code.category() == std::generic_category() && code.value() == EDQUOT) return "the disk quota is exhausted";
#endif
  if (code == std::errc::is_a_directory) return "it is a folder, not a file";
  if (code == std::errc::not_a_directory) return "a part of the path is not a folder";
  if (code == std::errc::filename_too_long) return "the path is too long";
  if (code == std::errc::too_many_symbolic_link_levels) return "too many symbolic links in the path";
  if (code == std::errc::io_error) return "an input/output error occurred";
  return code.message();
}

std::FILE* OpenFileForReading(const std::string& path, std::uint64_t& size, std::string& error) {
  std::filesystem::path fsPath = ToPath(path);
  std::error_code code;
  if (std::filesystem::is_directory(fsPath, code)) {
    error = DescribeFileError(std::make_error_code(std::errc::is_a_directory));
    return nullptr;
  }
  errno = 0;
#ifdef _WIN32
  std::FILE* file = _wfopen(fsPath.c_str(), L"rb");
#else
  std::FILE* file = std::fopen(fsPath.c_str(), "rb");
#endif
  if (file == nullptr) {
    error = DescribeFileError(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    return nullptr;
  }
  std::uintmax_t length = std::filesystem::file_size(fsPath, code);
  if (code) {
    std::fclose(file);
    error = DescribeFileError(code);
    return nullptr;
  }
  size = length;
  return file;
}

}  // namespace orbel
