#include "ProgramMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define ORBEL_READY_HEAP 1
#endif

namespace orbel::tool {

namespace {

bool gProgram = false;  // UseProgramMemory was called

}  // namespace

void LeaveToExit(MadDocument&& doc) {
  if (!gProgram) {
    MadDocument gone(std::move(doc));
    return;
  }
  // Never freed, and reachable from here: not a leak to a leak checker.
  static auto* const kept = new std::vector<MadDocument>;
  kept->push_back(std::move(doc));
}

#ifdef ORBEL_READY_HEAP

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Below the largest threshold glibc takes (32 MiB on 64-bit systems), so that
// each piece comes from the heap.
constexpr std::size_t kPiece = std::size_t{16} << 20;
// What a helper brings in at a time: the reader, which starts at the bottom
// of what was readied, then soon finds its pages there.
constexpr std::size_t kStep = std::size_t{1} << 20;
constexpr unsigned kMostHelpers = 8;
// A smaller document is read before helpers would have started.
constexpr std::uint64_t kSmallest = std::uint64_t{32} << 20;

std::uint64_t gReadied = 0;  // bytes of the heap brought in so far

}  // namespace

struct HeapReadying::Helpers {
  std::vector<char*> pieces;         // by address, each from the start of its page
  std::atomic<bool> ready{false};    // the pieces are there
  std::atomic<std::size_t> next{0};  // the next step to bring in, over all pieces
  std::vector<std::thread> threads;

  void Start() {
    ready = true;
    ready.notify_all();
  }

  void Work() {
    ready.wait(false);
    const std::size_t perPiece = kPiece / kStep;
    const std::size_t steps = pieces.size() * perPiece;
    for (std::size_t step = next++; step < steps; step = next++) {
      // Only a missing page is brought in, as zeros; one the reader has
      // written already stays as it is.
      ::madvise(pieces[step / perPiece] + (step % perPiece) * kStep, kStep, MADV_POPULATE_WRITE);
    }
  }
};

void UseProgramMemory() { gProgram = true; }

// The heap keeps what is freed and serves allocations of up to 32 MiB, so
// that the pages brought in serve the document; done once, for the first
// large document, so that commands that read none keep glibc's defaults.
bool TuneHeap() {
  static const bool tuned =
      mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()) != 0;
  return tuned;
}

HeapReadying::HeapReadying(std::uint64_t bytes) {
  if (!gProgram || bytes < kSmallest || bytes <= gReadied || !TuneHeap()) return;
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t count = std::min<std::size_t>(cores > 1 ? cores - 1 : 0, kMostHelpers);
  if (count == 0) return;
  helpers_ = std::make_unique<Helpers>();
  // The helpers first: making a thread changes the process's mappings, which
  // would wait for a helper bringing pages in.
  for (std::size_t i = 0; i < count; ++i) {
    try {
      helpers_->threads.emplace_back(&Helpers::Work, helpers_.get());
    } catch (const std::system_error&) {
      break;  // fewer helpers; the reader brings in what they leave
    }
  }
  std::vector<char*>& pieces = helpers_->pieces;
  pieces.reserve(static_cast<std::size_t>((bytes - gReadied) / kPiece + 1));
  for (std::uint64_t got = 0; got < bytes - gReadied; got += kPiece) {
    auto* piece = static_cast<char*>(std::malloc(kPiece));
    if (piece == nullptr) break;  // the document may still fit; its read tells
    pieces.push_back(piece);
  }
  // Freed, the pieces become the top of the heap, which the next allocations
  // take from the bottom up. glibc keeps it, as told: nothing is given back.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) std::free(*piece);
  std::sort(pieces.begin(), pieces.end());
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (char*& piece : pieces) piece = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(piece) & ~(page - 1));
  gReadied += pieces.size() * kPiece;
  helpers_->Start();
}

HeapReadying::~HeapReadying() {
  if (!helpers_) return;
  helpers_->Start();  // a no-op but where the constructor did not get that far
  for (std::thread& thread : helpers_->threads) thread.join();
}

#else

struct HeapReadying::Helpers {};

void UseProgramMemory() { gProgram = true; }
HeapReadying::HeapReadying(std::uint64_t) {}
HeapReadying::~HeapReadying() = default;

#endif

}  // namespace orbel::tool
