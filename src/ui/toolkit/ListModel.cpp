/*
 * Stores list entries either as a count of consecutive numbers or as texts, and serves them to
 * Qt's views on request. Edits keep the count where they can; the first that does not fit it calls
 * WriteOutNumbers, and the list then stays texts until Clear. ListModel reads through Count and
 * ScreenText, so it need not know which form is in use.
 */
#include "ListModel.h"

#include <array>
#include <charconv>

#include "ScreenText.h"

namespace orbel::ui {

namespace {

// A number as decimal digits, the way the channel numbers are written.
struct Digits {
  // The longest int, -2147483648, takes 11 characters, so the 12 here suffice and to_chars cannot
  // run out of room.
  explicit Digits(int number) {
    length = static_cast<std::size_t>(std::to_chars(text.data(), text.data() + text.size(), number).ptr - text.data());
  }
  std::string_view View() const { return std::string_view(text.data(), length); }
  std::array<char, 12> text{};
  std::size_t length = 0;
};

}  // namespace

QString ListEntries::ScreenText(int position) const {
  if (numbered_) return ToScreenText(Digits(position + 1).View());
  return ToScreenText(texts_.At(position));
}

void ListEntries::Clear() {
  numbered_ = true;
  numbers_ = 0;
  texts_.Clear();
}

void ListEntries::WriteOutNumbers() {
  if (!numbered_) return;
  texts_.Clear();
  texts_.Reserve(static_cast<std::size_t>(numbers_), static_cast<std::size_t>(numbers_) * 5);
  for (int k = 1; k <= numbers_; ++k) texts_.Append(Digits(k).View());
  numbered_ = false;
  numbers_ = 0;
}

void ListEntries::Append(std::string_view text) {
  if (numbered_) {
    // With numbers_ at 3, only "4" extends the count; "5" or "04" turns the list into texts.
    if (text == Digits(numbers_ + 1).View()) {
      ++numbers_;
      return;
    }
    WriteOutNumbers();
  }
  texts_.Append(text);
}

void ListEntries::Append(const TextList& texts) {
  // Adding nothing must not cost the list its count form.
  if (texts.Empty()) return;
  WriteOutNumbers();
  texts_.Append(texts);
}

void ListEntries::Remove(int position) {
  // Without its last number the list is still 1 to n - 1; a gap anywhere else breaks the
  // numbering.
  if (numbered_ && position == numbers_ - 1) {
    --numbers_;
    return;
  }
  WriteOutNumbers();
  texts_.Remove(position);
}

void ListEntries::Replace(int position, std::string_view text) {
  if (numbered_ && text == Digits(position + 1).View()) return;
  WriteOutNumbers();
  texts_.Replace(position, text);
}

void ListModel::RowChanged(int row) {
  const QModelIndex at = index(row);
  emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : entries_.Count(); }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.Count()) return QVariant();
  if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
  return entries_.ScreenText(index.row());
}

}  // namespace orbel::ui
