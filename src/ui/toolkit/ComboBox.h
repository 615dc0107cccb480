#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

namespace orbel::ui {

// A drop-down list as the handlers use it. Setting the selected position from
// code, also to -1 or to the position it already has, runs the click handler
// before the call returns; a pick by the user (mouse, keyboard, wheel) runs it
// too. Clearing, appending, removing and replacing entries run nothing.
class ComboBox : public QObject {
 public:
  explicit ComboBox(QComboBox* widget);

  std::function<void()> onClick;
  // A key pressed while the list has the focus: the key code and the modifiers.
  std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKeyDown;
  // The control's spare flag: the write-back flag of its handlers, true by default.
  bool tag = true;

  void Clear();
  void AddItem(std::string_view text);
  // Appends many entries at once, without work per entry.
  void AddItems(const std::vector<std::string>& texts);
  void RemoveItem(int position);
  std::string List(int position) const;
  void SetList(int position, std::string_view text);
  int ListCount() const;
  int ListIndex() const;
  void SetListIndex(int position);
  // The selected entry's text, or empty with no selection.
  std::string Text() const;

  QComboBox* Widget() const { return widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RaiseClick();

  QComboBox* widget_;
};

}  // namespace orbel::ui
