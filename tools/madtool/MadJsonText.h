#pragma once

// The text that `madtool build` reads, held whole in memory with the padding
// that simdjson's parser reads past its end: a copy of a text in memory, or a
// file. On Linux a file is mapped from the page cache rather than copied,
// which spares the copy and a page fault for every 4 KiB of it; elsewhere,
// and where a file cannot be mapped, it is read.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace orbel::json {

class JsonText {
 public:
  JsonText();
  ~JsonText();
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  // A copy of `text` followed by `more`; false when there is not enough memory.
  bool Copy(std::string_view text, std::string_view more = {});

  enum class Outcome { kRead, kNoMemory, kTooLong, kReadError };
  // The rest of `file`, from where it stands, which had `size` bytes when it
  // was opened: a mapped file is read up to that size, a file that is read
  // up to its end. kReadError leaves errno set.
  Outcome Read(std::FILE* file, std::uint64_t size);

  // The text, followed by kJsonPadding readable bytes.
  std::string_view View() const;

  // A mapped file that became shorter while it was read: the pages past its
  // new end read as zeros, and whatever was made of the text is not the
  // file's.
  bool CutShort() const;

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

}  // namespace orbel::json
