#include "ListBox.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>

#include "ScreenText.h"

namespace orbel::ui {

void ListBox::Clear() {
  const QSignalBlocker quiet(widget_);
  widget_->clear();
}

void ListBox::AddItem(std::string_view text) {
  const QSignalBlocker quiet(widget_);
  widget_->addItem(ToScreenText(text));
}

void ListBox::AddItems(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string& text : texts) list.append(ToScreenText(text));
  const QSignalBlocker quiet(widget_);
  widget_->addItems(list);
}

int ListBox::ListCount() const { return widget_->count(); }

std::string ListBox::List(int position) const {
  const QListWidgetItem* item = widget_->item(position);
  return item == nullptr ? std::string() : FromScreenText(item->text());
}

}  // namespace orbel::ui
