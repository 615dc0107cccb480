#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <string_view>

class QLineEdit;

namespace orbel::ui {

// A one-line text box as the handlers use it. Setting its text from code runs
// the change handler before the call returns, also when the text stays the
// same (the widget is then left as it is); every edit by the user
// (keystroke, paste, cut) runs it too.
class TextBox : public QObject {
 public:
  explicit TextBox(QLineEdit* widget);

  std::function<void()> onChange;
  // The control's spare flag: the write-back flag of its handlers, true by default.
  bool tag = true;

  std::string Text() const;
  void SetText(std::string_view text);

  QLineEdit* Widget() const { return widget_; }

 private:
  void RaiseChange();

  QLineEdit* widget_;
};

}  // namespace orbel::ui
