/*
 * Packs the texts into one string and finds each by its end offset, its start being the end of the
 * text before it. An edit therefore has to change the bytes and the offsets together. The distinct
 * list puts a hash table over such a list: a slot holds the hash and the position of a text, and
 * the bytes are compared in the list itself. Positions in the slots stay right because that list
 * is only appended to.
 */
#include "TextList.h"

#include <algorithm>
#include <cstring>

namespace orbel::ui {

// The view points into bytes_, so a later edit of the list can leave it dangling. Texts "ab", "",
// "c" have the ends 2, 2, 3, and position 1 gives an empty view at 2.
std::string_view TextList::At(int position) const {
  const std::size_t begin = Begin(position);
  return std::string_view(bytes_).substr(begin, ends_[static_cast<std::size_t>(position)] - begin);
}

void TextList::Reserve(std::size_t texts, std::size_t bytes) {
  ends_.reserve(texts);
  bytes_.reserve(bytes);
}

void TextList::Append(std::string_view text) {
  bytes_.append(text);
  ends_.push_back(bytes_.size());
}

void TextList::Append(const TextList& texts) {
  // Taken before the bytes are appended: a text ending at 1 in the other list ends at 3 behind two
  // bytes here.
  const std::size_t offset = bytes_.size();
  bytes_.append(texts.bytes_);
  ends_.reserve(ends_.size() + texts.ends_.size());
  for (const std::size_t end : texts.ends_) ends_.push_back(offset + end);
}

void TextList::Remove(int position) {
  // Emptying the text first moves the later ends back, so dropping its own end leaves the others
  // right.
  Replace(position, {});
  ends_.erase(ends_.begin() + position);
}

void TextList::Replace(int position, std::string_view text) {
  const std::size_t begin = Begin(position);
  const std::size_t end = ends_[static_cast<std::size_t>(position)];
  bytes_.replace(begin, end - begin, text);
  // The texts behind it move by the difference in length.
  const std::size_t grown = text.size();
  const std::size_t shrunk = end - begin;
  // Starts at the replaced text itself, whose end moves too. With ends 3, 5, a first text cut to
  // one byte gives 1, 3.
  for (std::size_t i = static_cast<std::size_t>(position); i < ends_.size(); ++i) ends_[i] = ends_[i] + grown - shrunk;
}

void TextList::Clear() {
  bytes_.clear();
  ends_.clear();
}

namespace {

// A quick hash of a short name: its bytes read eight at a time and mixed by
// multiplication, then a final mix. Never 0, which marks a free slot.
std::uint64_t HashOf(std::string_view text) {
  const std::size_t length = text.size();
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  // From 8 bytes on, the two words may overlap; below that, last stays 0 and the length tells "a"
  // from "a" with a zero byte behind it.
  if (length >= 8) {
    std::memcpy(&first, text.data(), 8);
    std::memcpy(&last, text.data() + length - 8, 8);
  } else {
    for (std::size_t i = 0; i < length; ++i) first |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  }
  std::uint64_t hash = first * 0x9E3779B97F4A7C15u ^ (last + length) * 0xC2B2AE3D27D4EB4Fu;
  for (std::size_t i = 8; i + 8 < length; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
  }
  // Every bit of the words reaches every bit of the hash.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 33;
  // The lost lowest bit costs the table nothing, since probing starts from the upper half of the
  // hash.
  return hash | 1;
}

}  // namespace

bool DistinctTextList::Add(std::string_view text) {
  // Also makes the first table, as 0 >= 0 holds. At most half the slots are ever taken, so the
  // probe below always meets a free one and ends.
  if (static_cast<std::size_t>(texts_.Size()) * 2 >= slots_.size()) Grow();
  const std::uint64_t hash = HashOf(text);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (hash >> 32) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.hash == 0) {
      slot = Slot{hash, texts_.Size()};
      texts_.Append(text);
      return true;
    }
    if (slot.hash == hash && texts_.At(slot.position) == text) return false;
  }
}

void DistinctTextList::Grow() {
  std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // The texts are known to differ, so each slot moves by its stored hash without any comparison.
  for (const Slot& slot : old) {
    if (slot.hash == 0) continue;
    std::size_t i = (slot.hash >> 32) & mask;
    while (slots_[i].hash != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace orbel::ui
