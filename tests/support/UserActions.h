#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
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

// Moves the slider to `value` with the keyboard.
inline void SlideTo(QSlider* slider, int value) {
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Home);
  for (int v = slider->minimum(); v < value; ++v) QTest::keyClick(slider, Qt::Key_Right);
  ASSERT_EQ(slider->value(), value);
}

}  // namespace orbel::test
