#include "ComboBox.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStringList>

#include "ScreenText.h"

namespace orbel::ui {

ComboBox::ComboBox(QComboBox* widget) : widget_(widget) {
  widget_->setEditable(false);
  // Measuring every entry to size the box costs a pass over all texts on every
  // fill; the box is sized by the layout instead.
  widget_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  widget_->setMinimumContentsLength(16);
  // `activated` comes only from the user, and also when the user picks the
  // entry that is already selected.
  connect(widget_, &QComboBox::activated, this, [this](int) { RaiseClick(); });
  widget_->installEventFilter(this);
}

void ComboBox::RaiseClick() {
  if (onClick) onClick();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::KeyPress && onKeyDown) {
    auto* key = static_cast<QKeyEvent*>(event);
    onKeyDown(key->key(), key->modifiers());
  }
  return QObject::eventFilter(watched, event);
}

void ComboBox::Clear() {
  const QSignalBlocker quiet(widget_);
  widget_->clear();
}

void ComboBox::AddItem(std::string_view text) {
  const QSignalBlocker quiet(widget_);
  const int selected = widget_->currentIndex();
  widget_->addItem(ToScreenText(text));
  // Qt selects the first entry put into an empty list; appending selects nothing here.
  if (widget_->currentIndex() != selected) widget_->setCurrentIndex(selected);
}

void ComboBox::AddItems(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& text : texts) list.append(ToScreenText(text));
  const QSignalBlocker quiet(widget_);
  const int selected = widget_->currentIndex();
  widget_->addItems(list);
  if (widget_->currentIndex() != selected) widget_->setCurrentIndex(selected);
}

void ComboBox::RemoveItem(int position) {
  const QSignalBlocker quiet(widget_);
  widget_->removeItem(position);
}

std::string ComboBox::List(int position) const { return FromScreenText(widget_->itemText(position)); }

void ComboBox::SetList(int position, std::string_view text) {
  const QSignalBlocker quiet(widget_);
  widget_->setItemText(position, ToScreenText(text));
}

int ComboBox::ListCount() const { return widget_->count(); }

int ComboBox::ListIndex() const { return widget_->currentIndex(); }

void ComboBox::SetListIndex(int position) {
  {
    const QSignalBlocker quiet(widget_);
    widget_->setCurrentIndex(position);
  }
  RaiseClick();
}

std::string ComboBox::Text() const {
  return widget_->currentIndex() < 0 ? std::string() : FromScreenText(widget_->currentText());
}

}  // namespace orbel::ui
