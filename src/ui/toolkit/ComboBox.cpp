#include "ComboBox.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>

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

void ComboBox::FindByTyping() {
  if (completer_ != nullptr) return;
  {
    const QSignalBlocker quiet(widget_);
    widget_->setEditable(true);
  }
  // The box is of another height with its text box. Qt tells the layouts
  // around a box of that only while it is shown, and they may have measured
  // it already, hidden in a tab not shown yet: the box and the widgets around
  // it forget their sizes, and every layout of the window measures again.
  for (QWidget* around = widget_; around != nullptr; around = around->parentWidget()) around->updateGeometry();
  for (QLayout* layout : widget_->window()->findChildren<QLayout*>()) layout->invalidate();
  // Typed text never becomes an entry.
  widget_->setInsertPolicy(QComboBox::NoInsert);
  widget_->setMaxVisibleItems(kCompletionRows);
  QLineEdit* line = widget_->lineEdit();
  line->setMaxLength(std::numeric_limits<int>::max());
  line->setPlaceholderText(QStringLiteral("Type to find"));

  auto* completer = new QCompleter(model_, widget_);
  completer->setFilterMode(Qt::MatchContains);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  completer->setMaxVisibleItems(kCompletionRows);
  widget_->setCompleter(completer);  // in place of the box's own
  completer_ = completer;

  // QComboBox picks by the typed text on its own: the first entry of that
  // text, on Return or when the editing ends, and on a completion the entry
  // it looks up. Every pick here is by position, so those reactions go.
  QObject::disconnect(line, SIGNAL(returnPressed()), widget_, nullptr);
  QObject::disconnect(line, SIGNAL(editingFinished()), widget_, nullptr);
  QObject::disconnect(completer, SIGNAL(activated(QModelIndex)), widget_, nullptr);
  connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
          [this](const QModelIndex& completion) { PickCompletion(completion); });
  line->installEventFilter(this);
  // Text typed and left without a pick: the box shows the selection again.
  // The completer keeps the focus-out event from the box while its popup is
  // open, so the change of focus itself is watched.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { FocusMoved(old, now); });
  }
  popup_ = completer->popup();
  popupObject_ = popup_.data();
  popup_->installEventFilter(this);  // ahead of the completer's own filter
}

QCompleter* ComboBox::Completer() const { return completer_.data(); }

bool ComboBox::WidgetAlive() const {
  // A widget being destroyed is no longer of its own class.
  return qobject_cast<const QComboBox*>(static_cast<const QObject*>(widget_)) != nullptr;
}

void ComboBox::PickCompletion(const QModelIndex& completion) {
  if (completer_ == nullptr) return;
  const auto* proxy = qobject_cast<const QAbstractProxyModel*>(completer_->completionModel());
  if (proxy == nullptr || completion.model() != proxy) return;
  const QModelIndex entry = proxy->mapToSource(completion);
  if (!entry.isValid() || entry.model() != model_) return;
  const ListBatch batch;
  selected_ = entry.row();
  MarkPending();
  RaiseClick();
}

void ComboBox::FocusMoved(QWidget* old, QWidget* now) {
  if (!WidgetAlive()) return;
  const auto inBox = [this](const QWidget* widget) {
    return widget != nullptr && (widget == widget_ || widget == widget_->lineEdit());
  };
  // A popup (this list's own or its completions) keeps the typing going.
  const bool toPopup = now != nullptr && now->window()->windowType() == Qt::Popup;
  if (inBox(old) && !inBox(now) && !toPopup) ShowSelectedText();
}

void ComboBox::ShowSelectedText() {
  QLineEdit* line = WidgetAlive() ? widget_->lineEdit() : nullptr;
  if (line == nullptr) return;
  const QString shown = selected_ >= 0 && selected_ < ListCount() ? model_->Entries().ScreenText(selected_) : QString();
  if (line->text() != shown) line->setText(shown);
}

void ComboBox::CompletionKey(QEvent* event) {
  const int key = static_cast<QKeyEvent*>(event)->key();
  if ((key != Qt::Key_Return && key != Qt::Key_Enter) || completer_ == nullptr) return;
  // Return with no completion highlighted takes the first: the completer
  // goes on to pick the one current here.
  QAbstractItemModel* completions = completer_->completionModel();
  if (!popup_->currentIndex().isValid() && completions->rowCount() > 0) {
    popup_->setCurrentIndex(completions->index(0, 0));
  }
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Compared as an object: the popup's own events come also while it is
  // destroyed, when it is no longer an item view.
  if (popupObject_ != nullptr && watched == popupObject_.data()) {
    if (type == QEvent::KeyPress) CompletionKey(event);
    return QObject::eventFilter(watched, event);
  }
  if (watched == widget_) {
    if (type == QEvent::Paint) {
      ShowNow();  // painted in the middle of a batch, under a message box
    } else if (type == QEvent::KeyPress && onKeyDown) {
      auto* key = static_cast<QKeyEvent*>(event);
      onKeyDown(key->key(), key->modifiers());
    }
  }
  if (completer_ != nullptr && WidgetAlive() && (watched == widget_ || watched == widget_->lineEdit())) {
    QLineEdit* line = widget_->lineEdit();
    if (type == QEvent::KeyPress) {
      // Escape or Return with no completion open: the text typed goes.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) ShowSelectedText();
    } else if (type == QEvent::FocusIn) {
      // A click into the box selects its text once the click is done, as a
      // search box does, so that typing replaces the name shown.
      selectOnRelease_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
    } else if (type == QEvent::MouseButtonRelease && watched == line && selectOnRelease_) {
      selectOnRelease_ = false;
      if (!line->hasSelectedText()) line->selectAll();  // unless the click dragged a selection of its own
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
  ++entryEdits_;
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
  ShowSelectedText();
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

void ComboBox::Unselect() {
  const ListBatch batch;
  selected_ = -1;
  MarkPending();
}

std::string ComboBox::Text() const { return List(selected_); }

}  // namespace orbel::ui
