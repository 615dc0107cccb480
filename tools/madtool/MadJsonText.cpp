#include "MadJsonText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "MadJson.h"
#include "MadJsonBuilder.h"

#ifdef __linux__
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#endif

namespace orbel::json {

namespace {

#ifdef __linux__

// ------------------------------------------------------------ mapped files
//
// A mapped file that another program makes shorter (a shell's > does) would
// end the process with SIGBUS at the first page past its new end. While a
// text is mapped, a handler of SIGBUS puts a page of zeros there instead and
// marks the text cut short, so that the read is refused as a read error.

struct GuardedRange {
  std::atomic<char*> begin{nullptr};  // page-aligned; null for a free slot
  std::atomic<char*> end{nullptr};
  std::atomic<bool> cutShort{false};
};
constexpr int kGuardedRanges = 16;
GuardedRange g_ranges[kGuardedRanges];
std::mutex g_guardMutex;  // for the handler's installation
int g_guardUsers = 0;
struct sigaction g_previousAction {};
std::size_t g_pageSize = 4096;  // set before the handler is installed

void OnBusError(int signal, siginfo_t* info, void* context) {
  char* const address = static_cast<char*>(info->si_addr);
  const std::size_t page = g_pageSize;
  for (GuardedRange& range : g_ranges) {
    char* const begin = range.begin.load(std::memory_order_acquire);
    if (begin == nullptr || address < begin || address >= range.end.load(std::memory_order_acquire)) continue;
    char* const at = begin + static_cast<std::size_t>(address - begin) / page * page;
    ::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    range.cutShort.store(true, std::memory_order_release);
    return;
  }
  // Not a page of a text: as it was handled before.
  if ((g_previousAction.sa_flags & SA_SIGINFO) != 0 && g_previousAction.sa_sigaction != nullptr) {
    g_previousAction.sa_sigaction(signal, info, context);
  } else if (g_previousAction.sa_handler != SIG_DFL && g_previousAction.sa_handler != SIG_IGN) {
    g_previousAction.sa_handler(signal);
  } else {
    // The access that faulted is made again, and ends the process.
    ::sigaction(SIGBUS, &g_previousAction, nullptr);
  }
}

// The guard of one mapping, for as long as it lives; `slot` is -1 when no
// slot was free (the file is then read, not mapped).
class BusGuard {
 public:
  BusGuard(char* begin, char* end) {
    const std::lock_guard<std::mutex> lock(g_guardMutex);
    for (int s = 0; s < kGuardedRanges; ++s) {
      if (g_ranges[s].begin.load(std::memory_order_relaxed) != nullptr) continue;
      slot_ = s;
      break;
    }
    if (slot_ < 0) return;
    if (g_guardUsers++ == 0) {
      g_pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      struct sigaction action {};
      action.sa_sigaction = OnBusError;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGBUS, &action, &g_previousAction);
    }
    GuardedRange& range = g_ranges[slot_];
    range.cutShort.store(false, std::memory_order_relaxed);
    range.end.store(end, std::memory_order_release);
    range.begin.store(begin, std::memory_order_release);
  }
  ~BusGuard() {
    if (slot_ < 0) return;
    const std::lock_guard<std::mutex> lock(g_guardMutex);
    g_ranges[slot_].begin.store(nullptr, std::memory_order_release);
    if (--g_guardUsers == 0) ::sigaction(SIGBUS, &g_previousAction, nullptr);
  }
  BusGuard(const BusGuard&) = delete;
  BusGuard& operator=(const BusGuard&) = delete;

  bool Active() const { return slot_ >= 0; }
  bool CutShort() const { return slot_ >= 0 && g_ranges[slot_].cutShort.load(std::memory_order_acquire); }

 private:
  int slot_ = -1;
};

#endif

}  // namespace

struct JsonText::Storage {
  // A copy or a file read: the text and its padding on the heap.
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
#ifdef __linux__
  // A file mapped: its pages, then pages of zeros for the padding.
  char* mapped = nullptr;
  std::size_t mappedLength = 0;
  std::size_t offset = 0;  // of the text in the mapping
  std::unique_ptr<BusGuard> guard;
#endif

  ~Storage() {
#ifdef __linux__
    guard.reset();
    if (mapped != nullptr) ::munmap(mapped, mappedLength);
#endif
  }

  bool Allocate(std::size_t textSize) {
    bytes.reset(new (std::nothrow) char[textSize + kJsonPadding]);
    if (!bytes) return false;
    size = textSize;
    std::memset(bytes.get() + size, 0, kJsonPadding);
    return true;
  }

#ifdef __linux__
  // Maps `textSize` bytes of `fd` from `at`. False where the file cannot be
  // mapped.
  bool Map(int fd, std::uint64_t at, std::size_t textSize) {
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = at / page * page;
    const std::size_t lead = static_cast<std::size_t>(at - start);
    const std::size_t fileLength = (lead + textSize + page - 1) / page * page;
    const std::size_t length = (lead + textSize + kJsonPadding + page - 1) / page * page;
    // Zeros for all of it first, then the file over the first pages.
    void* area = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return false;
    void* file = ::mmap(area, fileLength, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(start));
    if (file == MAP_FAILED) {
      ::munmap(area, length);
      return false;
    }
    auto guarded = std::make_unique<BusGuard>(static_cast<char*>(area), static_cast<char*>(area) + fileLength);
    if (!guarded->Active()) {
      ::munmap(area, length);
      return false;
    }
    mapped = static_cast<char*>(area);
    mappedLength = length;
    offset = lead;
    size = textSize;
    guard = std::move(guarded);
    return true;
  }
#endif

  const char* Data() const {
#ifdef __linux__
    if (mapped != nullptr) return mapped + offset;
#endif
    return bytes.get();
  }
};

JsonText::JsonText() : storage_(std::make_unique<Storage>()) {}
JsonText::~JsonText() = default;

bool JsonText::Copy(std::string_view text, std::string_view more) {
  if (!storage_->Allocate(text.size() + more.size())) return false;
  if (!text.empty()) std::memcpy(storage_->bytes.get(), text.data(), text.size());
  if (!more.empty()) std::memcpy(storage_->bytes.get() + text.size(), more.data(), more.size());
  return true;
}

JsonText::Outcome JsonText::Read(std::FILE* file, std::uint64_t size) {
  if (size > kLongestJsonText) return Outcome::kTooLong;
  const auto textSize = static_cast<std::size_t>(size);
#ifdef __linux__
  const int fd = ::fileno(file);
  const off_t at = fd >= 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
  if (textSize > 0 && at >= 0 && storage_->Map(fd, static_cast<std::uint64_t>(at), textSize)) return Outcome::kRead;
#endif
  // Read to its end: the length a file system gives need not be the length
  // of what it holds (that of /proc is 0).
  if (!storage_->Allocate(textSize)) return Outcome::kNoMemory;
  std::size_t capacity = textSize;
  std::size_t got = 0;
  for (;;) {
    if (got == capacity) {
      const int c = std::fgetc(file);
      if (c == EOF) break;
      if (got + 1 > kLongestJsonText) return Outcome::kTooLong;
      const std::size_t grown = std::max<std::size_t>(capacity * 2, std::size_t{1} << 16);
      std::unique_ptr<char[]> bytes(new (std::nothrow) char[grown + kJsonPadding]);
      if (!bytes) return Outcome::kNoMemory;
      std::memcpy(bytes.get(), storage_->bytes.get(), got);
      storage_->bytes = std::move(bytes);
      capacity = grown;
      storage_->bytes[got++] = static_cast<char>(c);
      continue;
    }
    const std::size_t read = std::fread(storage_->bytes.get() + got, 1, capacity - got, file);
    if (read == 0) break;
    got += read;
  }
  if (std::ferror(file)) return Outcome::kReadError;
  storage_->size = got;
  std::memset(storage_->bytes.get() + got, 0, kJsonPadding);
  return Outcome::kRead;
}

std::string_view JsonText::View() const { return std::string_view(storage_->Data(), storage_->size); }

bool JsonText::CutShort() const {
#ifdef __linux__
  return storage_->guard && storage_->guard->CutShort();
#else
  return false;
#endif
}

}  // namespace orbel::json
