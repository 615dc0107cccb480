#include "TextBox.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <limits>

#include "ScreenText.h"

namespace orbel::ui {

TextBox::TextBox(QLineEdit* widget) : widget_(widget) {
  // A box holds a text of any length the document holds: Qt's default limit of
  // 32767 characters would cut a longer name on its first edit.
  widget_->setMaxLength(std::numeric_limits<int>::max());
  // `textEdited` comes only from the user's own edits.
  connect(widget_, &QLineEdit::textEdited, this, [this](const QString&) { RaiseChange(); });
}

void TextBox::RaiseChange() {
  if (onChange) onChange();
}

std::string TextBox::Text() const { return FromScreenText(widget_->text()); }

void TextBox::SetText(std::string_view text) {
  const QString shown = ToScreenText(text);
  // A box that shows the text already keeps it, its cursor and its picture.
  if (widget_->text() != shown) {
    const QSignalBlocker quiet(widget_);
    widget_->setText(shown);
  }
  RaiseChange();
}

}  // namespace orbel::ui
