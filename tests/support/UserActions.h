#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace orbel::test {

// What the widget tests do as a user would, through mouse and keyboard events.

// Replaces the text of a box: select all, delete, then type keystroke by keystroke.
inline void TypeInto(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, text);
}

// Picks entry `index` from the open list with the mouse.
inline void PickEntry(QComboBox* list, int index) {
  list->showPopup();
  QAbstractItemView* view = list->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QModelIndex entry = view->model()->index(index, 0);
  view->scrollTo(entry);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
  ASSERT_EQ(list->currentIndex(), index);
}

// Where a key pressed now goes: to the open popup, if one is open, or else to
// the widget with the keyboard focus (`fallback` when none has it).
inline QWidget* KeyTarget(QWidget* fallback) {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return fallback;
}

// Presses a key where the keyboard sends it.
inline void PressKey(QWidget* fallback, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(KeyTarget(fallback), key, modifiers);
}

// Types `text` into a list that finds by typing, in place of what it shows,
// keystroke by keystroke where the keyboard sends each.
inline void TypeToFind(QComboBox* list, const QString& text) {
  list->setFocus(Qt::OtherFocusReason);
  list->lineEdit()->selectAll();
  PressKey(list, Qt::Key_Backspace);
  for (const QChar c : text) {
    QTest::keyClicks(KeyTarget(list), QString(c));
    QApplication::processEvents();  // the time between two keystrokes
  }
}

// Moves the slider to `value` with the keyboard.
inline void SlideTo(QSlider* slider, int value) {
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Home);
  for (int v = slider->minimum(); v < value; ++v) QTest::keyClick(slider, Qt::Key_Right);
  ASSERT_EQ(slider->value(), value);
}

}  // namespace orbel::test
