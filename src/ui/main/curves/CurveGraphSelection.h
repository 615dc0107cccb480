#pragma once

#include <vector>

namespace orbel::ui {

// The keyframes selected in the curve graph, by number (1-based, ascending),
// and the curve they belong to. The selection is the view's, not the
// document's: making it never changes the document.
class KeySelection {
 public:
  // The curve the numbers belong to: its place in the list, the curve itself
  // and its count of keyframes.
  struct Owner {
    int listIndex = -1;
    const void* curve = nullptr;
    int count = 0;
    bool operator==(const Owner&) const = default;
  };
  // Another curve, or this one with keyframes added or removed: the numbers
  // no longer say which keyframes were meant, and the selection is cleared.
  // True when that cleared a non-empty selection.
  bool Follow(const Owner& owner);
  const Owner& Of() const { return owner_; }

  bool Empty() const { return numbers_.empty(); }
  int Count() const { return static_cast<int>(numbers_.size()); }
  bool Contains(int number) const;
  const std::vector<int>& Numbers() const { return numbers_; }

  // Each gives whether the selection changed. Numbers outside 1 to the
  // owner's count are left out.
  bool Clear();
  bool SelectOnly(int number);
  bool SelectAll();
  // In when it was out, out when it was in.
  bool Toggle(int number);
  // `numbers` ascending: instead of the selection, or added to it.
  bool Set(const std::vector<int>& numbers);
  bool Add(const std::vector<int>& numbers);

  // The selected number nearest to `number` (the lower of two as near), 0
  // when nothing is selected.
  int Nearest(int number) const;

 private:
  bool Valid(int number) const { return number >= 1 && number <= owner_.count; }

  Owner owner_;
  std::vector<int> numbers_;
};

}  // namespace orbel::ui
