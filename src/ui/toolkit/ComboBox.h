#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ListBatch.h"
#include "TextList.h"

class QAbstractItemView;
class QComboBox;
class QCompleter;
class QModelIndex;
class QWidget;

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
//
// A list that finds by typing (FindByTyping) takes text: what the user types
// selects nothing and runs nothing by itself; a popup offers the entries that
// contain the text, and picking one of them is a pick of that entry.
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
  // Selects nothing and runs nothing, as clearing the list and filling it
  // again with the same entries does, at no cost per entry.
  void Unselect();
  // How many times the entries were changed (cleared, appended to, removed
  // from, replaced): equal counts mean equal entries.
  std::uint64_t EntryEdits() const { return entryEdits_; }
  // The selected entry's text, or empty with no selection.
  std::string Text() const;

  // Lets the user find an entry by typing a piece of its text, in any letter
  // case: the box takes text, and a popup of at most kCompletionRows rows
  // lists the entries that contain it. Picking one (a click, or Return on the
  // highlighted one, or on the first when none is) selects that very entry,
  // also among entries of the same text, and runs the click handler as any
  // pick from the list does. The box shows the selected entry's text again
  // when it loses the focus, or on Escape or Return, without a pick. A click
  // into the box selects its text, so that typing replaces it.
  void FindByTyping();
  static constexpr int kCompletionRows = 20;
  // The completer of a list that finds by typing, or null.
  QCompleter* Completer() const;

  QComboBox* Widget() const { return widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RaiseClick();
  // The entries, for a change the widget is shown at the end of the batch.
  ListEntries& Edit();
  void ShowPending() override;
  // The entry a completion (an index of the completer's completion model)
  // stands for, picked as the user picks from the list.
  void PickCompletion(const QModelIndex& completion);
  // The keyboard focus went from `old` to `now`.
  void FocusMoved(QWidget* old, QWidget* now);
  // The box's text back to the selected entry's.
  void ShowSelectedText();
  // A key pressed on the open popup of completions.
  void CompletionKey(QEvent* event);
  // False once the widget is being destroyed: it still sends focus events then.
  bool WidgetAlive() const;

  QComboBox* widget_;
  QPointer<QCompleter> completer_;     // owned by the widget
  QPointer<QAbstractItemView> popup_;  // the completer's
  QPointer<QObject> popupObject_;      // the same, for the events it gets
  ListModel* model_;                   // owned by the widget
  int selected_ = -1;
  std::uint64_t entryEdits_ = 0;
  bool resetting_ = false;        // the model is between the begin and the end of a reset
  bool selectOnRelease_ = false;  // the box got the focus by a click still held
};

}  // namespace orbel::ui
