#include "ToolSupport.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "FileSystem.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "ProgramMemory.h"
#include "Progress.h"
#include "SafeFileWriter.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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

namespace {

// The length of the UTF-8 sequence at the start of `text` when it is well
// formed (no overlong form, no surrogate, at most U+10FFFF) and encodes a
// character a terminal prints: not one of the C1 controls U+0080 to U+009F,
// nor a bidirectional control (embeddings, overrides and isolates). 0
// otherwise.
std::size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;
  if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) return 0;
  return length;
}

}  // namespace

std::string ForTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') {
      out += text[i++];
      continue;
    }
    if (const std::size_t length = c >= 0x80 ? PrintableSequence(text.substr(i)) : 0; length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    ++i;
  }
  return out;
}

namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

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

// A temporary file for reading and writing that goes when it is closed.
std::FILE* UnnamedTemporaryFile() {
#ifdef _WIN32
  // The C library's tmpfile makes its file in the root of the drive, where
  // users without administrator rights may not write; the user's temporary
  // folder takes it instead.
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"mad", 0, name) == 0) {
    errno = EACCES;
    return nullptr;
  }
  HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    errno = EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) _close(fd);
  return file;
#else
  return std::tmpfile();
#endif
}

// Standard input from where it stands to its end, in an unnamed temporary file.
std::FILE* CopyOfStandardInput(std::uint64_t& size, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> copy(UnnamedTemporaryFile(), &std::fclose);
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

MadMessageSink NoticesTo(std::ostream& err) {
  return [&err](const std::string& notice) { err << "madtool: " << ForTerminal(notice) << '\n'; };
}

bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, std::uint64_t& unknownChunks) {
  bool heldDocument = true;
  return LoadDocument(path, doc, err, unknownChunks, heldDocument);
}

namespace {

// A save of the file that did not finish left the file as it was before it.
void NoteUnfinishedSave(const std::string& path, std::ostream& err) {
  if (path == "-") return;
  if (const std::string backup = UnfinishedSaveBackup(path); !backup.empty()) {
    err << "madtool: "
        << ForTerminal(path + ": a save of this file did not finish; the file as it was before that save is kept in " +
                       QuotePath(backup))
        << '\n';
  }
}

// The reader's notices about the file at `path`.
MadMessageSink FileNoticesTo(const std::string& path, std::ostream& err) {
  return [&err, path](const std::string& notice) { err << "madtool: " << ForTerminal(path + ": " + notice) << '\n'; };
}

}  // namespace

ReadingProgress::ReadingProgress(const std::string& path, const std::ostream& err)
    : what_("reading " + InputName(path)) {
  if (!ProgressShownOn(err)) return;
  told_ = [this](std::uint64_t done, std::uint64_t total) {
    if (!progress_) progress_.emplace(what_, total);
    progress_->Update(done);
  };
}

ReadingProgress::~ReadingProgress() { Finish(); }

void ReadingProgress::Finish() {
  if (progress_) progress_->Finish();
}

bool HoldDocument(const std::string& path, MadHeldFile& held, std::ostream& err, std::uint64_t& unknownChunks) {
  NoteUnfinishedSave(path, err);
  std::uint64_t size = 0;
  std::string error;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenInput(path, size, error), &std::fclose);
  ReadingProgress progress(path, err);
  const MadMessageSink notices = FileNoticesTo(path, err);
  const MadMessageSink sink = [&](const std::string& notice) {
    progress.Finish();  // a notice on a line of its own
    notices(notice);
  };
  const MadStatus status = file ? HoldMadOpenFile(file.get(), size, InputName(path), held, sink, progress.Told())
                                : MadStatus::Failure(error);
  progress.Finish();
  unknownChunks += status.unknownChunks;
  if (!status) err << "madtool: " << ForTerminal(status.message) << '\n';
  return status.ok;
}

bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, std::uint64_t& unknownChunks,
                  bool& heldDocument) {
  ResetDocument(doc);
  doc.FileName = path;
  NoteUnfinishedSave(path, err);
  ReadingProgress progress(path, err);
  const MadMessageSink notices = FileNoticesTo(path, err);
  const MadMessageSink sink = [&](const std::string& notice) {
    progress.Finish();  // a notice on a line of its own
    notices(notice);
  };
  // The reader sets the size of each NAME, VERS, INFO and STRI chunk it reads,
  // and takes MARK and CURV only after INFO and STRI: sizes that keep a value
  // no chunk has tell that the file held none of its chunks.
  constexpr std::int32_t kNotRead = -1;
  const MadChunkSizes defaults = doc.Sizes;
  doc.Sizes.Name = doc.Sizes.Vers = doc.Sizes.Info = doc.Sizes.Stri = kNotRead;
  MadStatus status;
  const MadReadProgress& shown = progress.Told();
  if (path == "-") {
    std::uint64_t size = 0;
    std::string error;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenInput(path, size, error), &std::fclose);
    status = file ? ReadMadOpenFile(doc, file.get(), size, InputName(path), sink, shown) : MadStatus::Failure(error);
  } else {
    // A document takes about the memory of its file, up to a quarter more
    // when it is made of many short lists.
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(PathOf(path), code);
    const HeapReadying readying(code ? 0 : size + size / 4);
    status = ReadMadFile(doc, sink, shown);
  }
  progress.Finish();
  MadChunkSizes& sizes = doc.Sizes;
  heldDocument = sizes.Name != kNotRead || sizes.Vers != kNotRead || sizes.Info != kNotRead || sizes.Stri != kNotRead;
  for (auto [size, value] : {std::pair{&sizes.Name, defaults.Name}, std::pair{&sizes.Vers, defaults.Vers},
                             std::pair{&sizes.Info, defaults.Info}, std::pair{&sizes.Stri, defaults.Stri}}) {
    if (*size == kNotRead) *size = value;
  }
  unknownChunks += status.unknownChunks;
  if (!status) err << "madtool: " << ForTerminal(status.message) << '\n';
  return status.ok;
}

namespace {

#ifndef _WIN32
// Standard input given with < and the file at `path` are one file.
bool StandardInputIs(const std::string& path) {
  struct stat input {};
  struct stat file {};
  return ::fstat(0, &input) == 0 && S_ISREG(input.st_mode) && ::stat(path.c_str(), &file) == 0 &&
         input.st_dev == file.st_dev && input.st_ino == file.st_ino;
}
#else
bool StandardInputIs(const std::string&) { return false; }
#endif

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return a == b || StandardInputIs(a == "-" ? b : a);
  namespace fs = std::filesystem;
  const fs::path first = PathOf(a);
  const fs::path second = PathOf(b);
  std::error_code code;
  if (fs::exists(first, code) && fs::exists(second, code)) {
    const bool same = fs::equivalent(first, second, code);
    if (!code) return same;
  }
  const fs::path left = fs::weakly_canonical(fs::absolute(first, code), code);
  const fs::path right = fs::weakly_canonical(fs::absolute(second, code), code);
  return (left.empty() ? first.lexically_normal() : left) == (right.empty() ? second.lexically_normal() : right);
}

bool IsTerminal(const std::ostream& out) {
  if (&out != &std::cout) return false;
#ifdef _WIN32
  return _isatty(1) != 0;
#else
  return ::isatty(1) != 0;
#endif
}

bool IsErrorTerminal(const std::ostream& err) {
  if (&err != &std::cerr) return false;
#ifdef _WIN32
  return _isatty(2) != 0;
#else
  return ::isatty(2) != 0;
#endif
}

bool OutputFailed(const CommandIo& io) {
  // Set once the failure of a stream was reported, so that a command and its
  // caller may both ask without the message coming twice.
  static const int reported = std::ios_base::xalloc();
  io.out.flush();
  if (io.out) return false;
  if (io.out.iword(reported) == 0) {
    io.out.iword(reported) = 1;
    io.err << "madtool: could not write to standard output\n";
  }
  return true;
}

int RefuseOut(const std::string& outPath, const CommandIo& io) {
  if (outPath == "-" && io.outIsTerminal)
    return io.usage(
        "OUT is - and standard output is a terminal; a MAD file is binary: redirect it to a file or a pipe");
  return 0;
}

std::ostream& ReportStream(const std::string& outPath, const CommandIo& io) { return outPath == "-" ? io.err : io.out; }

bool SaveDocument(MadDocument& doc, const std::string& outPath, const CommandIo& io) {
  if (outPath != "-") {
    doc.FileName = outPath;
    if (MadStatus status = SaveMadFile(doc, NoticesTo(io.err)); !status) {
      io.err << "madtool: " << ForTerminal(status.message) << '\n';
      return false;
    }
    return true;
  }
  RebuildStringTable(doc);
  if (MadStatus status = ComputeChunkSizes(doc); !status) {
    io.err << "madtool: " << ForTerminal(status.message) << '\n';
    return false;
  }
#ifdef _WIN32
  if (&io.out == &std::cout) {
    std::cout.flush();
    _setmode(1, _O_BINARY);
  }
#endif
  const std::vector<std::uint8_t> bytes = WriteMadBytes(doc);
  io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return !OutputFailed(io);
}

}  // namespace orbel::tool
