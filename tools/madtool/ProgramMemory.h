#pragma once

#include <cstdint>
#include <memory>

#include "MadDocument.h"

namespace orbel::tool {

// How madtool as a program handles the memory of large documents. On a
// machine where a page of new memory costs microseconds the first time it is
// touched (a virtual machine whose host hands out its memory lazily), the
// reader of a 200 MB file would spend more time on the pages of the document
// than on the read; so would the freeing of half a million blocks one by one.
//
// UseProgramMemory, called by main before anything else, lets HeapReadying
// bring in the memory of large documents and LeaveToExit keep documents for
// the end of the process. Without it (the tests run madtool in their own
// process) HeapReadying does nothing and LeaveToExit frees the document;
// HeapReadying does nothing either on systems whose C library cannot be told
// to keep freed memory in its heap.
void UseProgramMemory();

// Takes the document of a command that ends the program. As a program,
// madtool keeps it until the process ends, when the system takes its memory
// back in one go. Otherwise it is freed here.
void LeaveToExit(MadDocument&& doc);

// While it lives, helper threads bring in the pages of `bytes` more of the
// heap, from where the next allocations go, while the caller allocates and
// fills them (reads the document). For the first such document glibc is told
// to keep what is freed in the heap and to serve allocations of up to 32 MiB
// from there, so that the pages brought in serve the document; nothing is
// done for less than 32 MiB. Helpers only bring in pages that are
// missing and never change what the memory holds, so both may meet on a page.
// It waits for them when it goes. Only as much as the heap lacks is brought
// in: a second document reuses the pages of the first once it is freed.
class HeapReadying {
 public:
  explicit HeapReadying(std::uint64_t bytes);
  ~HeapReadying();
  HeapReadying(const HeapReadying&) = delete;
  HeapReadying& operator=(const HeapReadying&) = delete;

 private:
  struct Helpers;
  std::unique_ptr<Helpers> helpers_;
};

}  // namespace orbel::tool
