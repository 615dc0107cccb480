#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orbel {

namespace detail {

// The allocator of MadList's elements. It does not value-initialise elements
// that are plain bytes (trivially copyable and destructible): their storage is
// filled by the list itself, either with blank elements or, for a list about
// to be overwritten, not at all. Every other element is constructed as usual.
template <typename T>
struct ListAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = ListAllocator<U>;
  };
  ListAllocator() = default;
  template <typename U>
  ListAllocator(const ListAllocator<U>&) noexcept {}

  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0 && kPlainBytes<U>) {
      // Left to the list: see MadList::Resize and ResizeForOverwrite.
    } else {
      std::construct_at(p, std::forward<Args>(args)...);
    }
  }

  template <typename U>
  static constexpr bool kPlainBytes = std::is_trivially_copyable_v<U>&& std::is_trivially_destructible_v<U>;
};

}  // namespace detail

// A list of the document, numbered from 1. An empty list keeps one blank
// placeholder element at position 0, which display code reads (and may write)
// while nothing is selected; a list that holds elements has positions
// 1..Size() only. The placeholder is made only when it is first reached for
// writing (a read of one never made gives a shared blank element), so that a
// record holding a list, such as a marker with its joint maps, costs no more
// than the vector and one pointer; once made, it stays at its address until
// the list goes, as a reference to it may be held. The count that belongs to
// a list is stored beside it in the record that owns it; this class only
// holds the elements.
template <typename T>
class MadList {
 public:
  MadList() = default;
  MadList(const MadList& other)
      : items_(other.items_), placeholder_(other.placeholder_ ? std::make_unique<T>(*other.placeholder_) : nullptr) {}
  MadList(MadList&&) noexcept = default;
  MadList& operator=(const MadList& other) {
    if (this != &other) {
      std::vector<T, Allocator> items(other.items_);
      if (other.placeholder_) {
        if (placeholder_) {
          *placeholder_ = *other.placeholder_;
        } else {
          placeholder_ = std::make_unique<T>(*other.placeholder_);
        }
      } else if (placeholder_) {
        *placeholder_ = T{};
      }
      items_ = std::move(items);
    }
    return *this;
  }
  // Like a copy, a move keeps this list's placeholder where it is.
  MadList& operator=(MadList&& other) noexcept {
    if (this != &other) {
      items_ = std::move(other.items_);
      if (other.placeholder_ && placeholder_) {
        *placeholder_ = std::move(*other.placeholder_);
      } else if (other.placeholder_) {
        placeholder_ = std::move(other.placeholder_);
      } else if (placeholder_) {
        *placeholder_ = T{};
      }
    }
    return *this;
  }
  ~MadList() = default;

  int32_t Size() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }

  T& operator()(int32_t position) { return Empty() ? Placeholder(position) : items_[Slot(position)]; }
  const T& operator()(int32_t position) const { return Empty() ? Placeholder(position) : items_[Slot(position)]; }

  // Back to the placeholder alone, blank again.
  void Clear() {
    std::vector<T, Allocator>().swap(items_);
    if (placeholder_) *placeholder_ = T{};
  }

  // Positions 1..n; the elements at 1..min(n, Size()) keep their content, new
  // ones are blank. n == 0 leaves the placeholder alone.
  void Resize(int32_t n) {
    const std::size_t old = items_.size();
    ResizeForOverwrite(n);
    if constexpr (Allocator::template kPlainBytes<T>) {
      if (items_.size() > old) std::fill(items_.begin() + static_cast<std::ptrdiff_t>(old), items_.end(), T{});
    }
  }

  // Like Resize, but the new elements of a list of plain records (keyframes,
  // channel indices) are left as the memory held them, for the caller to
  // overwrite every one of them (the reader fills them from the file).
  void ResizeForOverwrite(int32_t n) {
    if (n < 0) throw std::length_error("list size " + std::to_string(n) + " is negative");
    if (n == 0) {
      Clear();
      return;
    }
    items_.resize(static_cast<std::size_t>(n));
  }

  void Reserve(std::size_t n) { items_.reserve(n); }

  // Appends an element at position Size() + 1; on an empty list the
  // placeholder goes and the list becomes the single position 1.
  T& Append(T value) {
    items_.push_back(std::move(value));
    return items_.back();
  }

  // Puts an element at `position` (1..Size() + 1); the element there and
  // later ones move up by one.
  T& Insert(int32_t position, T value) {
    if (position < 1 || position > Size() + 1) OutOfRange(position);
    return *items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position - 1), std::move(value));
  }

  // Removes the element at `position` (1..Size()); later ones move down by one.
  void Remove(int32_t position) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Slot(position)));
    if (items_.empty()) Clear();
  }

  // Removes the elements at `positions` (ascending, distinct, each
  // 1..Size()) in one pass: the others keep their order and close up.
  void RemoveAscending(std::span<const int32_t> positions) {
    if (positions.empty()) return;
    CheckAscending(positions, Size());
    std::size_t to = static_cast<std::size_t>(positions.front() - 1);
    std::size_t next = 0;  // the next position to remove, in `positions`
    for (std::size_t from = to; from < items_.size(); ++from) {
      if (next < positions.size() && from == static_cast<std::size_t>(positions[next] - 1)) {
        ++next;
        continue;
      }
      items_[to++] = std::move(items_[from]);
    }
    items_.resize(to);
    if (items_.empty()) Clear();
  }

  // Puts values[i] at positions[i], a position in the list as it is after
  // the insertion (ascending, distinct, from 1 to Size() + values.size()), in
  // one pass from the end: the elements there before keep their order.
  void InsertAscending(std::span<const int32_t> positions, std::span<const T> values) {
    if (positions.size() != values.size())
      throw std::invalid_argument("insertion of " + std::to_string(values.size()) + " elements at " +
                                  std::to_string(positions.size()) + " positions");
    if (positions.empty()) return;
    const std::size_t old = items_.size();
    if (old + values.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
      throw std::length_error("list size " + std::to_string(old + values.size()) + " is too large");
    const auto size = static_cast<int32_t>(old + values.size());
    CheckAscending(positions, size);
    items_.resize(static_cast<std::size_t>(size));  // plain records: left for the loop to fill
    std::size_t from = old;                         // one past the next element to move up
    std::size_t next = positions.size();            // one past the next value to put
    for (std::size_t to = items_.size(); next > 0; --to) {
      if (to == static_cast<std::size_t>(positions[next - 1])) {
        items_[to - 1] = values[--next];
      } else {
        items_[to - 1] = std::move(items_[--from]);
      }
    }
  }

  // The elements only; the placeholder of an empty list is not among them.
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + items_.size(); }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + items_.size(); }
  T* Data() { return items_.data(); }
  const T* Data() const { return items_.data(); }

  friend bool operator==(const MadList& a, const MadList& b) {
    return a.items_ == b.items_ && (!a.Empty() || a.Placeholder(0) == b.Placeholder(0));
  }

 private:
  T& Placeholder(int32_t position) {
    if (position != 0) OutOfRange(position);
    if (!placeholder_) placeholder_ = std::make_unique<T>();
    return *placeholder_;
  }
  const T& Placeholder(int32_t position) const {
    if (position != 0) OutOfRange(position);
    if (placeholder_) return *placeholder_;
    static const T blank{};
    return blank;
  }

  std::size_t Slot(int32_t position) const {
    if (position < 1 || position > Size()) OutOfRange(position);
    return static_cast<std::size_t>(position - 1);
  }

  // Positions ascending and distinct, within 1..size.
  static void CheckAscending(std::span<const int32_t> positions, int32_t size) {
    int32_t last = 0;
    for (const int32_t position : positions) {
      if (position <= last || position > size)
        throw std::out_of_range("list position " + std::to_string(position) + " is not ascending within 1.." +
                                std::to_string(size));
      last = position;
    }
  }

  [[noreturn]] void OutOfRange(int32_t position) const {
    throw std::out_of_range("list position " + std::to_string(position) + " is outside " +
                            (Empty() ? std::string("0 (empty list)") : "1.." + std::to_string(Size())));
  }

  using Allocator = detail::ListAllocator<T>;
  std::vector<T, Allocator> items_;
  std::unique_ptr<T> placeholder_;  // made on the first write through position 0
};

}  // namespace orbel
