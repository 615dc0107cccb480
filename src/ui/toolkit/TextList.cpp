#include "TextList.h"

namespace orbel::ui {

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
  const std::size_t offset = bytes_.size();
  bytes_.append(texts.bytes_);
  ends_.reserve(ends_.size() + texts.ends_.size());
  for (const std::size_t end : texts.ends_) ends_.push_back(offset + end);
}

void TextList::Remove(int position) {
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
  for (std::size_t i = static_cast<std::size_t>(position); i < ends_.size(); ++i) ends_[i] = ends_[i] + grown - shrunk;
}

void TextList::Clear() {
  bytes_.clear();
  ends_.clear();
}

}  // namespace orbel::ui
