/*
 * Keeps a list's texts in entries_ and brings the Qt model level with them only when pending list
 * work is shown. An edit opens a batch, raises the edit count and marks the list pending; the end
 * of the outermost batch then leads to ShowPending. There entries_ is compared with shown_, the
 * copy of what the model holds, and the view is told of the difference.
 */
#include "ListBox.h"

#include <QListView>
#include <algorithm>

#include "ListModel.h"
#include "ScreenText.h"

namespace orbel::ui {

ListBox::ListBox(QListView* widget) : widget_(widget), model_(new ListModel(widget)) { widget_->setModel(model_); }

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

// A position outside 0 to ListCount() - 1 gives the empty text.
std::string ListBox::List(int position) const {
  if (position < 0 || position >= entries_.Size()) return std::string();
  return FromScreenText(ToScreenText(entries_.At(position)));
}

void ListBox::ShowPending() {
  if (entries_ == shown_) return;
  const int count = entries_.Size();
  const int before = shown_.Size();
  const int kept = std::min(count, before);
  int changed = 0;
  for (int i = 0; i < kept; ++i) changed += entries_.At(i) != shown_.At(i) ? 1 : 0;

  ListEntries& rows = model_->EditEntries();
  // With 10 rows kept, 6 changed ones reset the model, while 5 are updated singly. With none kept
  // the test is 0 > 0, so filling an empty list goes through the insert below.
  if (changed > kept / 2) {
    // Mostly new: shown anew as a whole.
    model_->beginResetModel();
    rows.Clear();
    rows.Append(entries_);
    model_->endResetModel();
  } else {
    for (int i = 0; changed > 0 && i < kept; ++i) {
      if (entries_.At(i) == shown_.At(i)) continue;
      rows.Replace(i, entries_.At(i));
      model_->RowChanged(i);
      --changed;
    }
    if (before > count) {
      model_->beginRemoveRows(QModelIndex(), count, before - 1);
      // Backwards from the end, so that a numbered list stays a count.
      for (int i = before - 1; i >= count; --i) rows.Remove(i);
      model_->endRemoveRows();
    }
    if (count > kept) {
      model_->beginInsertRows(QModelIndex(), kept, count - 1);
      for (int i = kept; i < count; ++i) rows.Append(entries_.At(i));
      model_->endInsertRows();
    }
  }
  shown_ = entries_;
}

}  // namespace orbel::ui
