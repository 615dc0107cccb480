#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ListBatch.h"
#include "TextList.h"

class QComboBox;

namespace orbel::ui {

class ListEntries;
class ListModel;

// A drop-down list as the handlers use it. Setting the selected position from
// code, also to -1 or to the position it already has, runs the click handler
// before the call returns; a pick by the user (mouse, keyboard, wheel) runs it
// too. Clearing, appending, removing and replacing entries run nothing.
//
// The entries live in a list model of the control's own, and the control's
// entries and selection are what the handlers read; the widget shows them when
// the current batch of list work ends (ListBatch.h). The widget is taken over
// empty.
class ComboBox : public QObject, private DeferredList {
 public:
  explicit ComboBox(QComboBox* widget);
  ~ComboBox() override;

  std::function<void()> onClick;
  // A key pressed while the list has the focus: the key code and the modifiers.
  std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKeyDown;
  // The control's spare flag: the write-back flag of its handlers, true by default.
  bool tag = true;

  void Clear();
  void AddItem(std::string_view text);
  // Appends many entries at once, without work per entry.
  void AddItems(const std::vector<std::string>& texts);
  void AddItems(const TextList& texts);
  void RemoveItem(int position);
  std::string List(int position) const;
  void SetList(int position, std::string_view text);
  int ListCount() const;
  int ListIndex() const { return selected_; }
  void SetListIndex(int position);
  // The selected entry's text, or empty with no selection.
  std::string Text() const;

  QComboBox* Widget() const { return widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RaiseClick();
  // The entries, for a change the widget is shown at the end of the batch.
  ListEntries& Edit();
  void ShowPending() override;

  QComboBox* widget_;
  ListModel* model_;  // owned by the widget
  int selected_ = -1;
  bool resetting_ = false;  // the model is between the begin and the end of a reset
};

}  // namespace orbel::ui
