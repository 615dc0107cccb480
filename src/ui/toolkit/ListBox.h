#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ListBatch.h"
#include "TextList.h"

class QListWidget;

namespace orbel::ui {

// A plain list of texts: filled by the program, nothing to handle.
//
// The entries live in the control; the widget shows them when the current
// batch of list work ends (ListBatch.h). The widget's items are then brought
// up to date row by row, so refilling the list with what it already shows
// (every tab change does) touches no item, and a list that changed as a whole
// is rebuilt in one go. The widget is taken over empty.
class ListBox final : private DeferredList {
 public:
  explicit ListBox(QListWidget* widget) : widget_(widget) {}

  void Clear();
  void AddItem(std::string_view text);
  void AddItems(const std::vector<std::string>& texts);
  void AddItems(const TextList& texts);
  int ListCount() const;
  std::string List(int position) const;
  // How many times the entries were changed (cleared, appended to): equal
  // counts mean equal entries.
  std::uint64_t EntryEdits() const { return entryEdits_; }

  QListWidget* Widget() const { return widget_; }

 private:
  void ShowPending() override;

  QListWidget* widget_;
  TextList entries_;
  TextList shown_;  // what the widget's items hold
  std::uint64_t entryEdits_ = 0;
};

}  // namespace orbel::ui
