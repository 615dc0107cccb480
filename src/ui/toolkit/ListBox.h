#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ListBatch.h"
#include "TextList.h"

class QListView;

namespace orbel::ui {

class ListModel;

// A plain list of texts: filled by the program, nothing to handle.
//
// The entries live in the control; the widget shows them when the current
// batch of list work ends (ListBatch.h), through a list model of the
// control's own that turns only the rows in view into screen texts. The
// model is then brought up to date row by row, so refilling the list with
// what it already shows touches nothing, and a list that changed as a whole
// is shown anew in one go, at no cost per entry. The view is given its model
// here.
class ListBox final : private DeferredList {
 public:
  explicit ListBox(QListView* widget);

  void Clear();
  void AddItem(std::string_view text);
  void AddItems(const std::vector<std::string>& texts);
  void AddItems(const TextList& texts);
  int ListCount() const;
  std::string List(int position) const;
  // How many times the entries were changed (cleared, appended to): equal
  // counts mean equal entries.
  std::uint64_t EntryEdits() const { return entryEdits_; }

  QListView* Widget() const { return widget_; }

 private:
  void ShowPending() override;

  QListView* widget_;
  ListModel* model_;  // owned by the widget
  TextList entries_;
  TextList shown_;  // what the model holds
  std::uint64_t entryEdits_ = 0;
};

}  // namespace orbel::ui
