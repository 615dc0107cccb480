#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbel::ui {

// A list of byte texts kept end to end in one block, so that a list of many
// names costs two allocations, not one per name. Positions count from 0.
class TextList {
 public:
  int Size() const { return static_cast<int>(ends_.size()); }
  bool Empty() const { return ends_.empty(); }
  std::string_view At(int position) const;

  void Reserve(std::size_t texts, std::size_t bytes);
  void Append(std::string_view text);
  void Append(const TextList& texts);
  void Remove(int position);
  void Replace(int position, std::string_view text);
  // Empties the list and keeps its memory for the next fill.
  void Clear();

  friend bool operator==(const TextList&, const TextList&) = default;

 private:
  std::size_t Begin(int position) const { return position == 0 ? 0 : ends_[static_cast<std::size_t>(position) - 1]; }

  std::string bytes_;
  std::vector<std::size_t> ends_;  // where each text ends in bytes_
};

// A TextList that takes each text once: Add appends a text unless an equal one
// (byte for byte) is already there, found through a table of hashes.
class DistinctTextList {
 public:
  // Appends `text` if it is new; true when it was.
  bool Add(std::string_view text);
  const TextList& Texts() const { return texts_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0 marks a free slot
    int position = 0;
  };
  void Grow();

  TextList texts_;
  std::vector<Slot> slots_;  // open addressing, a power of two long
};

}  // namespace orbel::ui
