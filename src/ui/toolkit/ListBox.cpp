#include "ListBox.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>

#include "ScreenText.h"

namespace orbel::ui {

void ListBox::Clear() {
  const ListBatch batch;
  ++entryEdits_;
  entries_.Clear();
  MarkPending();
}

void ListBox::AddItem(std::string_view text) {
  const ListBatch batch;
  ++entryEdits_;
  entries_.Append(text);
  MarkPending();
}

void ListBox::AddItems(const std::vector<std::string>& texts) {
  const ListBatch batch;
  ++entryEdits_;
  for (const std::string& text : texts) entries_.Append(text);
  MarkPending();
}

void ListBox::AddItems(const TextList& texts) {
  const ListBatch batch;
  ++entryEdits_;
  entries_.Append(texts);
  MarkPending();
}

int ListBox::ListCount() const { return entries_.Size(); }

std::string ListBox::List(int position) const {
  if (position < 0 || position >= entries_.Size()) return std::string();
  return FromScreenText(ToScreenText(entries_.At(position)));
}

void ListBox::ShowPending() {
  if (entries_ == shown_) return;
  const QSignalBlocker quiet(widget_);
  const int count = entries_.Size();
  const int kept = std::min(count, shown_.Size());
  int changed = 0;
  for (int i = 0; i < kept; ++i) changed += entries_.At(i) != shown_.At(i) ? 1 : 0;

  if (changed > kept / 2) {
    // Mostly new: one removal and one insertion of all rows.
    widget_->clear();
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) texts.append(ToScreenText(entries_.At(i)));
    widget_->addItems(texts);
  } else {
    for (int i = 0; changed > 0 && i < kept; ++i) {
      if (entries_.At(i) == shown_.At(i)) continue;
      widget_->item(i)->setText(ToScreenText(entries_.At(i)));
      --changed;
    }
    if (shown_.Size() > count) widget_->model()->removeRows(count, shown_.Size() - count);
    if (count > kept) {
      QStringList texts;
      texts.reserve(count - kept);
      for (int i = kept; i < count; ++i) texts.append(ToScreenText(entries_.At(i)));
      widget_->addItems(texts);
    }
  }
  shown_ = entries_;
}

}  // namespace orbel::ui
