#include "ComboBox.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "ListModel.h"
#include "ScreenText.h"

namespace orbel::ui {

ComboBox::ComboBox(QComboBox* widget) : widget_(widget), model_(new ListModel(widget)) {
  widget_->setEditable(false);
  {
    const QSignalBlocker quiet(widget_);
    widget_->setModel(model_);
    widget_->setCurrentIndex(-1);
  }
  // Measuring every entry to size the box costs a pass over all texts on every
  // fill; the box is sized by the layout instead.
  widget_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  widget_->setMinimumContentsLength(16);
  // `activated` comes only from the user, and also when the user picks the
  // entry that is already selected. Every change of the widget's selection
  // made here is silenced, so a change it reports came from the user.
  connect(widget_, &QComboBox::currentIndexChanged, this, [this](int index) { selected_ = index; });
  connect(widget_, &QComboBox::activated, this, [this](int index) {
    selected_ = index;
    RaiseClick();
  });
  widget_->installEventFilter(this);
}

ComboBox::~ComboBox() = default;

void ComboBox::RaiseClick() {
  // The whole cascade of handlers is one batch of list work.
  const ListBatch batch;
  if (onClick) onClick();
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    if (event->type() == QEvent::Paint) {
      ShowNow();  // painted in the middle of a batch, under a message box
    } else if (event->type() == QEvent::KeyPress && onKeyDown) {
      auto* key = static_cast<QKeyEvent*>(event);
      onKeyDown(key->key(), key->modifiers());
    }
  }
  return QObject::eventFilter(watched, event);
}

ListEntries& ComboBox::Edit() {
  if (!resetting_) {
    const QSignalBlocker quiet(widget_);
    model_->beginResetModel();
    resetting_ = true;
  }
  MarkPending();
  return model_->EditEntries();
}

void ComboBox::ShowPending() {
  const QSignalBlocker quiet(widget_);
  if (resetting_) {
    resetting_ = false;
    model_->endResetModel();  // the widget selects its first entry here
  }
  if (widget_->currentIndex() != selected_) widget_->setCurrentIndex(selected_);
}

void ComboBox::Clear() {
  const ListBatch batch;
  Edit().Clear();
  selected_ = -1;
}

// Appending selects nothing, also in an empty list.
void ComboBox::AddItem(std::string_view text) {
  const ListBatch batch;
  Edit().Append(text);
}

void ComboBox::AddItems(const std::vector<std::string>& texts) {
  const ListBatch batch;
  ListEntries& entries = Edit();
  for (const std::string& text : texts) entries.Append(text);
}

void ComboBox::AddItems(const TextList& texts) {
  const ListBatch batch;
  Edit().Append(texts);
}

void ComboBox::RemoveItem(int position) {
  const int count = ListCount();
  if (position < 0 || position >= count) return;
  const ListBatch batch;
  Edit().Remove(position);
  // The selection stays on its entry; a removed selected entry passes it to
  // the entry that takes its place, or to the new last one.
  if (position < selected_) {
    --selected_;
  } else if (position == selected_) {
    selected_ = std::min(selected_, count - 2);
  }
}

std::string ComboBox::List(int position) const {
  if (position < 0 || position >= ListCount()) return std::string();
  return FromScreenText(model_->Entries().ScreenText(position));
}

void ComboBox::SetList(int position, std::string_view text) {
  if (position < 0 || position >= ListCount()) return;
  const ListBatch batch;
  Edit().Replace(position, text);
}

int ComboBox::ListCount() const { return model_->Entries().Count(); }

void ComboBox::SetListIndex(int position) {
  const ListBatch batch;
  // A position the list does not hold selects nothing.
  selected_ = position >= 0 && position < ListCount() ? position : -1;
  MarkPending();
  RaiseClick();
}

std::string ComboBox::Text() const { return List(selected_); }

}  // namespace orbel::ui
