#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <string>
#include <vector>

#include "ComboBox.h"
#include "ListBox.h"
#include "ScreenText.h"
#include "ScriptedDialogs.h"
#include "Slider.h"
#include "TextBox.h"

namespace orbel::ui {
namespace {

// Records each click with the selection the handler saw.
struct ComboFixture {
  ComboFixture() : widget(new QComboBox), combo(widget) {
    combo.onClick = [this] { clicks.push_back(combo.ListIndex()); };
    combo.AddItems({"Hip", "Knee", "Foot"});
    widget->show();
    widget->activateWindow();
    widget->setFocus();
  }
  ~ComboFixture() { delete widget; }
  QComboBox* widget;
  ComboBox combo;
  std::vector<int> clicks;
};

TEST(ComboBoxRules, SettingTheSelectionFromCodeRunsTheClickHandlerInsideTheCall) {
  ComboFixture f;
  EXPECT_EQ(f.combo.ListIndex(), -1) << "appending selects nothing";
  f.combo.SetListIndex(1);
  EXPECT_EQ(f.clicks, (std::vector<int>{1})) << "ran before the call returned, with the new selection";
  f.combo.SetListIndex(1);  // the same position: Qt itself would stay silent
  f.combo.SetListIndex(-1);
  f.combo.SetListIndex(-1);
  EXPECT_EQ(f.clicks, (std::vector<int>{1, 1, -1, -1}));
  EXPECT_EQ(f.combo.Text(), "");
  f.combo.SetListIndex(2);
  EXPECT_EQ(f.combo.Text(), "Foot");
}

TEST(ComboBoxRules, ChangingTheEntriesRaisesNothing) {
  ComboFixture f;
  f.combo.SetListIndex(0);
  f.clicks.clear();
  f.combo.AddItem("Toe");
  f.combo.SetList(0, "Pelvis");
  f.combo.RemoveItem(0);  // removing the selected entry moves Qt's selection
  f.combo.Clear();
  f.combo.AddItem("Only");  // an empty list that gets an entry selects nothing
  EXPECT_TRUE(f.clicks.empty());
  EXPECT_EQ(f.combo.ListIndex(), -1);
  EXPECT_EQ(f.combo.ListCount(), 1);
  EXPECT_EQ(f.combo.List(0), "Only");
}

TEST(ComboBoxRules, TheUsersPicksRunTheClickHandler) {
  ComboFixture f;
  f.combo.SetListIndex(0);
  f.clicks.clear();

  QTest::keyClick(f.widget, Qt::Key_Down);  // keyboard step on the closed list
  EXPECT_EQ(f.clicks, (std::vector<int>{1}));

  // Picking the entry that is already selected from the open list is a click too.
  f.widget->showPopup();
  QAbstractItemView* view = f.widget->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QRect entry = view->visualRect(view->model()->index(1, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
  EXPECT_EQ(f.clicks, (std::vector<int>{1, 1}));
}

TEST(ComboBoxRules, KeysReachTheKeyDownHandlerWithTheirModifiers) {
  ComboFixture f;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
  f.combo.onKeyDown = [&](int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Shift) keys.emplace_back(key, modifiers);  // the Shift key itself comes too
  };
  QTest::keyClick(f.widget, Qt::Key_F2);
  QTest::keyClick(f.widget, Qt::Key_F2, Qt::ShiftModifier);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, Qt::Key_F2);
  EXPECT_EQ(keys[1].second, Qt::ShiftModifier);
}

TEST(TextBoxRules, SettingTheTextFromCodeOrTypingRunsTheChangeHandler) {
  QLineEdit widget;
  TextBox box(&widget);
  std::vector<std::string> seen;
  box.onChange = [&] { seen.push_back(box.Text()); };

  box.SetText("12");
  box.SetText("12");  // the same text: Qt itself would stay silent
  EXPECT_EQ(seen, (std::vector<std::string>{"12", "12"}));

  seen.clear();
  widget.show();
  widget.setFocus();
  widget.end(false);
  QTest::keyClicks(&widget, "3a");
  QTest::keyClick(&widget, Qt::Key_Backspace);
  EXPECT_EQ(seen, (std::vector<std::string>{"123", "123a", "123"})) << "one run per keystroke";
}

TEST(TextBoxRules, EveryByteValueSurvivesTheWayToTheScreenAndBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  all += '\0';
  QLineEdit widget;
  TextBox box(&widget);
  box.SetText(all);
  EXPECT_EQ(box.Text(), all);
}

TEST(TextBoxRules, BytesAreShownAndTypedThroughTheWesternCodePage) {
  struct Case {
    const char* bytes;
    const char16_t* shown;
  };
  const Case cases[] = {
      {"caf\xE9", u"caf\u00E9"},
      {"\x80 \x85 \x8A \x99 \x9F", u"\u20AC \u2026 \u0160 \u2122 \u0178"},
      {"\x91quoted\x92 \x93twice\x94 \x96 \x97", u"\u2018quoted\u2019 \u201Ctwice\u201D \u2013 \u2014"},
      // The code page leaves these five undefined: they stay their control characters.
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
      {"\xA0\xFF", u"\u00A0\u00FF"},
  };
  for (const Case& c : cases) {
    const QString shown = QString::fromUtf16(c.shown);
    EXPECT_EQ(ToScreenText(c.bytes), shown) << c.bytes;
    EXPECT_EQ(FromScreenText(shown), c.bytes) << c.bytes;
  }
  // A typed character that has no byte is stored as '?', one per character.
  EXPECT_EQ(FromScreenText(QString::fromUtf16(u"\u0080 \u0100 \u4E2D \U0001F600")), "? ? ? ?");
}

TEST(SliderRules, TheSliderClampsItsValueAndOnlyTheUsersMovesRunTheHandler) {
  QSlider widget(Qt::Horizontal);
  Slider slider(&widget);
  int scrolls = 0;
  slider.onScroll = [&] { ++scrolls; };
  slider.SetMin(1);
  slider.SetMax(10);
  widget.show();
  widget.setFocus();
  for (int i = 0; i < 6; ++i) QTest::keyClick(&widget, Qt::Key_Right);
  EXPECT_EQ(slider.Value(), 7);
  EXPECT_EQ(scrolls, 6);

  slider.SetMax(4);  // lowering the maximum below the value moves the value to it
  EXPECT_EQ(slider.Value(), 4);
  slider.SetMin(1);
  EXPECT_EQ(scrolls, 6) << "range changes from code run nothing";
  QTest::keyClick(&widget, Qt::Key_End);
  QTest::keyClick(&widget, Qt::Key_Right);  // already at the maximum: no move
  EXPECT_EQ(slider.Value(), 4);
  EXPECT_EQ(scrolls, 6);
  QTest::keyClick(&widget, Qt::Key_Home);
  EXPECT_EQ(slider.Value(), 1);
  EXPECT_EQ(scrolls, 7);
}

TEST(ListBoxRules, HoldsTheTextsItIsGiven) {
  QListWidget widget;
  ListBox list(&widget);
  list.AddItems({"Hip", "hip"});
  list.AddItem("\xFF");
  EXPECT_EQ(list.ListCount(), 3);
  EXPECT_EQ(list.List(2), "\xFF");
  EXPECT_EQ(list.List(7), "");
  list.Clear();
  EXPECT_EQ(list.ListCount(), 0);
}

TEST(ScriptedDialogsRules, AnswersFromItsQueuesAndRecordsWhatWasNotScripted) {
  ScriptedDialogs dialogs;
  dialogs.fileAnswers.push_back("/tmp/a.MAD");
  EXPECT_EQ(dialogs.ChooseFile(FileDialogForm::Open, "/tmp"), "/tmp/a.MAD");
  EXPECT_EQ(dialogs.ChooseFile(FileDialogForm::Save, ""), "");
  EXPECT_EQ(dialogs.InputBox("New name?"), "");
  dialogs.ShowMessage("Hello", MessageIcon::Exclamation);
  ASSERT_EQ(dialogs.unexpected.size(), 2u);
  EXPECT_EQ(dialogs.unexpected[0], "save dialog");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Exclamation);
}

}  // namespace
}  // namespace orbel::ui
