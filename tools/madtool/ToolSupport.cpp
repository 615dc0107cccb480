#include "ToolSupport.h"

#include <cerrno>
#include <charconv>
#include <memory>
#include <system_error>

#include "FileSystem.h"
#include "MadReader.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbel::tool {

std::string DecimalText(std::int64_t number) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  return std::string(text, result.ptr);
}

std::string ForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

namespace {

std::string Reason(int code) { return DescribeFileError(std::error_code(code, std::generic_category())); }

#ifdef _WIN32
int ReadSome(int fd, void* to, std::size_t size) { return _read(fd, to, static_cast<unsigned>(size)); }
int WriteSome(int fd, const void* from, std::size_t size) { return _write(fd, from, static_cast<unsigned>(size)); }
bool Rewind(int fd) { return _lseeki64(fd, 0, SEEK_SET) == 0; }
#else
ssize_t ReadSome(int fd, void* to, std::size_t size) { return ::read(fd, to, size); }
ssize_t WriteSome(int fd, const void* from, std::size_t size) { return ::write(fd, from, size); }
bool Rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }
#endif

// Standard input from where it stands to its end, in an unnamed temporary file.
std::FILE* CopyOfStandardInput(std::uint64_t& size, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy(std::tmpfile(), &std::fclose);
  if (!copy) {
    error = "Cannot read standard input: no temporary file for it: " + Reason(errno) + ".";
    return nullptr;
  }
  const int to = fileno(copy.get());
  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const auto got = ReadSome(0, block.get(), 1 << 16);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = "Cannot read standard input: " + Reason(errno) + ".";
      return nullptr;
    }
    for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
      const auto put = WriteSome(to, block.get() + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = "Cannot read standard input: its temporary copy failed: " + Reason(put < 0 ? errno : EIO) + ".";
        return nullptr;
      }
      done += static_cast<std::size_t>(put);
    }
    total += static_cast<std::uint64_t>(got);
  }
  if (!Rewind(to)) {
    error = "Cannot read standard input: " + Reason(errno) + ".";
    return nullptr;
  }
  size = total;
  return copy.release();
}

std::FILE* OpenStandardInput(std::uint64_t& size, std::string& error) {
#ifdef _WIN32
  _setmode(0, _O_BINARY);
#else
  // A file given with < is read where it is, from where standard input stands.
  struct stat info {};
  const off_t at = ::lseek(0, 0, SEEK_CUR);
  if (::fstat(0, &info) == 0 && S_ISREG(info.st_mode) && at >= 0) {
    const int fd = ::dup(0);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
      if (fd >= 0) ::close(fd);
      error = "Cannot read standard input: " + Reason(errno) + ".";
      return nullptr;
    }
    size = info.st_size > at ? static_cast<std::uint64_t>(info.st_size - at) : 0;
    return file;
  }
#endif
  return CopyOfStandardInput(size, error);
}

}  // namespace

std::FILE* OpenInput(const std::string& path, std::uint64_t& size, std::string& error) {
  if (path == "-") return OpenStandardInput(size, error);
  std::FILE* file = OpenFileForReading(path, size, error);
  if (file == nullptr) error = "Cannot open " + QuotePath(path) + ": " + error + ".";
  return file;
}

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : QuotePath(path); }

bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, int& notices) {
  ResetDocument(doc);
  doc.FileName = path;
  const MadMessageSink sink = [&](const std::string& notice) {
    err << "madtool: " << path << ": " << ForTerminal(notice) << '\n';
    ++notices;
  };
  MadStatus status;
  if (path == "-") {
    std::uint64_t size = 0;
    std::string error;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenInput(path, size, error), &std::fclose);
    status = file ? ReadMadOpenFile(doc, file.get(), size, InputName(path), sink) : MadStatus::Failure(error);
  } else {
    status = ReadMadFile(doc, sink);
  }
  if (!status) err << "madtool: " << ForTerminal(status.message) << '\n';
  return status.ok;
}

}  // namespace orbel::tool
