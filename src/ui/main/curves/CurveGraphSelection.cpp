/*
 * Keeps a strictly ascending list of 1-based keyframe numbers for one curve and reports whether a
 * call really changed it. Follow has to name the curve first: a default owner has a count of 0, so
 * no number is valid until then. The changing methods let in only numbers within that count and
 * keep the order, on which the binary searches in Contains, Toggle and Nearest rely.
 */
#include "CurveGraphSelection.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace orbel::ui {

bool KeySelection::Follow(const Owner& owner) {
  if (owner == owner_) return false;
  owner_ = owner;
  return Clear();
}

bool KeySelection::Contains(int number) const { return std::binary_search(numbers_.begin(), numbers_.end(), number); }

bool KeySelection::Clear() {
  if (numbers_.empty()) return false;
  numbers_.clear();
  return true;
}

bool KeySelection::SelectOnly(int number) {
  if (!Valid(number)) return Clear();
  if (numbers_.size() == 1 && numbers_.front() == number) return false;
  numbers_.assign(1, number);
  return true;
}

bool KeySelection::SelectAll() {
  // The numbers are distinct and within the count, so an equal size means all are selected
  // already.
  if (Count() == std::max(owner_.count, 0)) return false;
  numbers_.resize(static_cast<std::size_t>(owner_.count));
  for (int i = 0; i < owner_.count; ++i) numbers_[static_cast<std::size_t>(i)] = i + 1;
  return true;
}

bool KeySelection::Toggle(int number) {
  if (!Valid(number)) return false;
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  if (at != numbers_.end() && *at == number) {
    numbers_.erase(at);
  } else {
    numbers_.insert(at, number);
  }
  return true;
}

bool KeySelection::Set(const std::vector<int>& numbers) {
  std::vector<int> kept;
  kept.reserve(numbers.size());
  for (int number : numbers) {
    // A number not above the last one kept is dropped: with a count of 7, 2, 5, 5, 3, 7 gives 2,
    // 5, 7.
    if (Valid(number) && (kept.empty() || number > kept.back())) kept.push_back(number);
  }
  if (kept == numbers_) return false;
  numbers_ = std::move(kept);
  return true;
}

bool KeySelection::Add(const std::vector<int>& numbers) {
  std::vector<int> kept;
  kept.reserve(numbers.size());
  for (int number : numbers) {
    if (Valid(number) && (kept.empty() || number > kept.back())) kept.push_back(number);
  }
  std::vector<int> merged;
  merged.reserve(numbers_.size() + kept.size());
  std::set_union(numbers_.begin(), numbers_.end(), kept.begin(), kept.end(), std::back_inserter(merged));
  // The union holds the whole old selection, so an equal size means nothing new came in.
  if (merged.size() == numbers_.size()) return false;
  numbers_ = std::move(merged);
  return true;
}

int KeySelection::Nearest(int number) const {
  if (numbers_.empty()) return 0;
  const auto after = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  if (after == numbers_.end()) return numbers_.back();
  if (after == numbers_.begin()) return *after;
  const int before = *std::prev(after);
  // With 2 and 6 selected, 4 is two away from both and gives 2.
  return number - before <= *after - number ? before : *after;
}

}  // namespace orbel::ui
