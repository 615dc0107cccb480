/*
 * Checks on real Qt widgets how the control wrappers behave: when their handlers run, which text
 * and selection they report, and how a combo box finds entries by typing. A test wraps a widget,
 * hooks up a handler that records, acts through the wrapper or by simulated input, and compares
 * the record with the expected one. Selecting an entry or setting a text from code runs the
 * handler; changing a list's entries or a slider's range does not. Tests that check clicks after
 * selecting a starting entry clear the record first, because that selection counts as a click too.
 * The scripted dialogs at the end need no widget.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComboBox.h"
#include "ListBox.h"
#include "ScreenText.h"
#include "ScriptedDialogs.h"
#include "Slider.h"
#include "TextBox.h"
#include "UserActions.h"

namespace orbel::ui {
namespace {

// Records each click with the selection the handler saw.
struct ComboFixture {
  // Members are initialized in the order they are declared, so widget must stay declared before
  // combo, which takes the pointer. The handler is set before the entries are added, so a click
  // raised by adding would show up in clicks.
  ComboFixture() : widget(new QComboBox), combo(widget) {
    combo.onClick = [this] { clicks.push_back(combo.ListIndex()); };
    combo.AddItems({"Hip", "Knee", "Foot"});
    widget->show();
    widget->activateWindow();
    widget->setFocus();
  }
  // The widget goes here, before the member combo is destroyed, so tests on this fixture also end
  // a ComboBox whose widget is already gone.
  ~ComboFixture() { delete widget; }
  QComboBox* widget;
  ComboBox combo;
  std::vector<int> clicks;
};

TEST(ComboBoxRules, SettingTheSelectionFromCodeRunsTheClickHandlerInsideTheCall) {
  ComboFixture f;
  EXPECT_EQ(f.combo.ListIndex(), -1) << "appending selects nothing";
  // The expected record grows by one click per call: 1, then 1 again for the same position, then
  // -1 twice. Clearing the selection therefore counts as a click, even when nothing was selected
  // before.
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

// Starts with entry 0 selected, so that renaming, removing and clearing all touch the selected
// entry. Qt moves its own current index in some of these steps, and the wrapper must keep those
// moves from reaching onClick.
TEST(ComboBoxRules, ChangingTheEntriesRaisesNothing) {
  ComboFixture f;
  f.combo.SetListIndex(0);
  f.clicks.clear();
  f.combo.AddItem("Toe");
  f.combo.SetList(0, "Pelvis");
  f.combo.RemoveItem(0);  // removing the selected entry moves Qt's selection
  f.combo.Clear();
  // Qt by itself makes the first entry added to an empty, non-editable combo box the current one,
  // so the -1 expected below holds only if the wrapper undoes that.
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
  // The entry's rectangle and the click on it depend on the popup being laid out on the screen, so
  // the test stops here if the popup never appears.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  // Row 1 is already current after the Down key, so Qt reports no change of index for this pick;
  // the second 1 in clicks has to come from the pick itself. The rectangle is in viewport
  // coordinates, which is why the click goes to the viewport and not to the view.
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
  // Three key presses arrive, F2, Shift and F2 with Shift, and the handler drops the middle one.
  // The size is asserted because the next lines index into keys.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].first, Qt::Key_F2);
  EXPECT_EQ(keys[1].second, Qt::ShiftModifier);
}

// A list that finds by typing, in a window with a text box to move the focus
// to, recording each click with the selection the handler saw.
struct FindingFixture {
  // The layout makes both widgets children of window, so deleting window deletes them too. The
  // click handler is set before the entries go in, so a click raised by adding them would be
  // recorded.
  explicit FindingFixture(const std::vector<std::string>& texts)
      : window(new QWidget), widget(new QComboBox), other(new QLineEdit) {
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(widget);
    layout->addWidget(other);
    combo = std::make_unique<ComboBox>(widget);
    combo->onClick = [this] { clicks.push_back(combo->ListIndex()); };
    combo->FindByTyping();
    combo->AddItems(texts);
    window->show();
    window->activateWindow();
    // Focus and key handling depend on an active window. An ASSERT cannot be used in a
    // constructor, since it returns from the function, so a failure here is recorded and the test
    // carries on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  ~FindingFixture() {
    // The wrapper goes before its widget here, the opposite order to ComboFixture. Both orders
    // have to work.
    combo.reset();
    delete window;
  }
  // The completions the popup offers.
  QStringList Completions() const {
    QStringList texts;
    // The completion model holds only the rows that match the typed text, in popup order, so its
    // row numbers are not positions in the combo box.
    const QAbstractItemModel* model = combo->Completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, 0).data().toString();
    return texts;
  }
  QAbstractItemView* Popup() const { return combo->Completer()->popup(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->ListCount(); ++i) texts.push_back(combo->List(i));
    return texts;
  }
  void Press(Qt::Key key) { test::PressKey(widget, key); }
  // Qt gives a combo box a line edit only while it is editable, so this relies on FindByTyping()
  // having run. During typing the text here differs from the selected entry's.
  QString Shown() const { return widget->lineEdit()->text(); }

  QWidget* window;
  QComboBox* widget;
  QLineEdit* other;
  std::unique_ptr<ComboBox> combo;
  std::vector<int> clicks;
};

TEST(ComboBoxRules, TypingOffersTheEntriesThatContainTheTextInAnyLetterCaseAndChangesNothing) {
  const std::vector<std::string> entries = {"Hip_RotateX", "Knee_RotateX", "hip_TranslateY", "Foot"};
  struct Case {
    const char* typed;
    QStringList offered;
  };
  // Matches may start anywhere and the underscore is an ordinary character: "E_r" finds only
  // Knee_RotateX, through its "e_R", while "ate" finds both Rotate names and Translate. "hipx" is
  // in no entry, so the popup has to stay closed.
  const Case cases[] = {{"rotate", {"Hip_RotateX", "Knee_RotateX"}},
                        {"HIP", {"Hip_RotateX", "hip_TranslateY"}},
                        {"ate", {"Hip_RotateX", "Knee_RotateX", "hip_TranslateY"}},
                        {"E_r", {"Knee_RotateX"}},
                        {"oot", {"Foot"}},
                        {"hipx", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FindingFixture f(entries);
    // Foot is selected first, which lets the checks below tell an untouched selection from one
    // moved to a match or cleared.
    f.combo->SetListIndex(3);
    f.clicks.clear();
    test::TypeToFind(f.widget, QString::fromLatin1(c.typed));
    EXPECT_EQ(f.Shown(), QString::fromLatin1(c.typed));
    EXPECT_EQ(f.Completions(), c.offered);
    EXPECT_EQ(f.Popup()->isVisible(), !c.offered.isEmpty());
    EXPECT_TRUE(f.clicks.empty()) << "typing picks nothing";
    // The wrapper's index and Qt's own are checked separately, since they must not drift apart
    // while text is typed.
    EXPECT_EQ(f.combo->ListIndex(), 3);
    EXPECT_EQ(f.widget->currentIndex(), 3);
    EXPECT_EQ(f.Entries(), entries) << "the list keeps its entries, in their order";
  }
}

TEST(ComboBoxRules, PickingACompletionSelectsTheEntryItCameFromAmongEqualTexts) {
  // Two entries of one text: a completion picks its own, never the first of that text.
  const std::vector<std::string> entries = {"Same", "Other", "Same", "same_2"};
  struct Case {
    const char* how;
    const char* typed;
    int downs;  // Down presses on the open popup before Return; -1 for a click
    int row;    // the completion clicked
    // Position in the whole list, not in the popup. Typing "same" offers entries 0, 2 and 3, so
    // two Down presses reach popup row 1, which is entry 2.
    int picked;
  };
  const Case cases[] = {{"the second of two equal texts, by keyboard", "same", 2, 0, 2},
                        {"the first of them, by keyboard", "SAME", 1, 0, 0},
                        {"Return alone takes the first offered", "ame", 0, 0, 0},
                        {"the second of two equal texts, by mouse", "sam", -1, 1, 2},
                        {"the last, by mouse", "sam", -1, 2, 3},
                        {"the entry that is selected already", "th", 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FindingFixture f(entries);
    f.combo->SetListIndex(1);
    f.clicks.clear();
    test::TypeToFind(f.widget, QString::fromLatin1(c.typed));
    ASSERT_TRUE(f.Popup()->isVisible());
    if (c.downs >= 0) {
      for (int i = 0; i < c.downs; ++i) f.Press(Qt::Key_Down);
      f.Press(Qt::Key_Return);
    } else {
      const QRect row = f.Popup()->visualRect(f.Popup()->model()->index(c.row, 0));
      QTest::mouseClick(f.Popup()->viewport(), Qt::LeftButton, {}, row.center());
    }
    // Comparing the whole record also catches a pick reported twice, for example once for the pick
    // and once for the change of index. In the last case entry 1 was selected already and still
    // gives its one click.
    EXPECT_EQ(f.clicks, (std::vector<int>{c.picked})) << "one click, with the entry picked";
    EXPECT_EQ(f.combo->ListIndex(), c.picked);
    EXPECT_EQ(f.widget->currentIndex(), c.picked);
    EXPECT_EQ(f.Shown(), QString::fromStdString(entries[static_cast<std::size_t>(c.picked)]));
    EXPECT_FALSE(f.Popup()->isVisible());
    EXPECT_EQ(f.Entries(), entries);
  }
}

TEST(ComboBoxRules, TheCompletionsShowAtMostTwentyRowsAndScrollThroughTheRest) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 50; ++i) entries.push_back("Curve_" + std::to_string(i));
  entries.push_back("Other");
  struct Case {
    const char* typed;
    int offered;
    int shown;
  };
  // "Curve_4" is in Curve_4 and Curve_40 to Curve_49.
  const Case cases[] = {{"curve", 50, 20}, {"Curve_4", 11, 11}, {"e_", 50, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FindingFixture f(entries);
    test::TypeToFind(f.widget, QString::fromLatin1(c.typed));
    QAbstractItemView* popup = f.Popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(f.Completions().size(), c.offered);
    int shown = 0;
    for (int row = 0; row < c.offered; ++row) {
      // A row counts only if its whole rectangle lies in the viewport, so one cut off at the lower
      // edge does not raise the number.
      if (popup->viewport()->rect().contains(popup->visualRect(popup->model()->index(row, 0)))) ++shown;
    }
    EXPECT_EQ(shown, c.shown) << "whole rows in view";
    // The scroll bar belongs there only when rows are left over: 50 offered against 20 shown needs
    // one, 11 against 11 does not.
    EXPECT_EQ(popup->verticalScrollBar()->isVisible(), c.offered > c.shown);
    // The last completion is reached by scrolling.
    popup->scrollToBottom();
    const QModelIndex last = popup->model()->index(c.offered - 1, 0);
    EXPECT_TRUE(popup->viewport()->rect().contains(popup->visualRect(last)));
    EXPECT_EQ(f.combo->ListCount(), 51);
  }
}

TEST(ComboBoxRules, TextLeftWithoutAPickShowsTheSelectedEntryAgain) {
  struct Case {
    const char* how;
    const char* typed;
    // Leaves the typed text in the way the case names. Except for the selection from code, these
    // ways must not run the click handler.
    std::function<void(FindingFixture&)> leave;
    std::vector<int> clicks;
  };
  const Case cases[] = {
      {"Tab on the open popup moves the focus on", "o", [](FindingFixture& f) { f.Press(Qt::Key_Tab); }, {}},
      {"a click into another box",
       "fo",
       [](FindingFixture& f) {
         f.Press(Qt::Key_Escape);  // the popup closes first
         QTest::mouseClick(f.other, Qt::LeftButton);
         EXPECT_TRUE(f.other->hasFocus());
       },
       {}},
      {"Escape closes the popup, then restores",
       "fo",
       [](FindingFixture& f) {
         f.Press(Qt::Key_Escape);
         EXPECT_FALSE(f.Popup()->isVisible());
         EXPECT_EQ(f.Shown(), "fo") << "the first Escape only closes the popup";
         f.Press(Qt::Key_Escape);
       },
       {}},
      {"Return when nothing is found", "xyz", [](FindingFixture& f) { f.Press(Qt::Key_Return); }, {}},
      {"the same entry selected from code", "fo", [](FindingFixture& f) { f.combo->SetListIndex(1); }, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FindingFixture f({"Hip", "Knee", "Foot"});
    f.combo->SetListIndex(1);
    f.clicks.clear();
    test::TypeToFind(f.widget, QString::fromLatin1(c.typed));
    ASSERT_EQ(f.Shown(), QString::fromLatin1(c.typed));
    c.leave(f);
    // "o" and "fo" both offer Foot, so Knee here shows that the offered match was not taken and
    // that the typed text is gone.
    EXPECT_EQ(f.Shown(), "Knee");
    EXPECT_EQ(f.combo->ListIndex(), 1);
    EXPECT_EQ(f.widget->currentIndex(), 1);
    EXPECT_EQ(f.clicks, c.clicks);
  }
}

TEST(ComboBoxRules, AClickIntoTheBoxSelectsItsTextSoThatTypingReplacesIt) {
  FindingFixture f({"Hip", "Knee", "Foot"});
  f.combo->SetListIndex(0);
  // Moves the focus away first, because only a click that brings the focus into the box selects
  // its text.
  f.other->setFocus(Qt::OtherFocusReason);
  QLineEdit* line = f.widget->lineEdit();
  QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
  ASSERT_TRUE(f.widget->hasFocus());
  EXPECT_EQ(line->selectedText(), "Hip");
  // With "Hip" selected the keys replace it; without the selection they would be inserted into it
  // and "kn" would not stand alone.
  QTest::keyClicks(test::KeyTarget(f.widget), QStringLiteral("kn"));
  EXPECT_EQ(f.Shown(), "kn");
  EXPECT_EQ(f.Completions(), QStringList{"Knee"});
  // A second click, with the focus there already, puts the cursor where it is.
  f.Press(Qt::Key_Escape);
  QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
  EXPECT_FALSE(line->hasSelectedText());
}

TEST(ComboBoxRules, AListThatFindsByTypingMayGoBeforeItsControl) {
  // The widget goes first, with the focus in its text and its popup open.
  auto* widget = new QComboBox;
  ComboBox combo(widget);
  combo.FindByTyping();
  combo.AddItems({"Hip", "Knee"});
  combo.SetListIndex(0);
  widget->show();
  widget->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
  test::TypeToFind(widget, QStringLiteral("kn"));
  ASSERT_TRUE(combo.Completer()->popup()->isVisible());
  delete widget;
  // Typing "kn" picked nothing, so the index is still 0, and it must be answered without touching
  // the deleted widget. The completer is gone as well, so callers have to expect a null pointer
  // after that.
  EXPECT_EQ(combo.ListIndex(), 0);
  EXPECT_EQ(combo.Completer(), nullptr);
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
  // Puts the cursor behind "12" without selecting anything, so that the keys append and the record
  // reads 123, 123a, 123.
  widget.end(false);
  QTest::keyClicks(&widget, "3a");
  QTest::keyClick(&widget, Qt::Key_Backspace);
  EXPECT_EQ(seen, (std::vector<std::string>{"123", "123a", "123"})) << "one run per keystroke";
}

TEST(TextBoxRules, EveryByteValueSurvivesTheWayToTheScreenAndBack) {
  std::string all;
  // The counter is an int because an unsigned char could never reach 256 and end the loop. The
  // zero byte comes last, where code that treats the text as a C string would drop it.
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
  // A hex escape runs on as long as hex digits follow, so a new case with a letter from a to f or
  // a digit right after one must split the literal. The bytes are read up to the first zero, so a
  // case cannot contain one.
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

// The handler is set before the range, and raising the minimum to 1 lifts the value from Qt's
// initial 0 without a call. Six steps right then give 7 and six calls. Home later moves from 4 to
// 1 in one go and adds just one call.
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
  QListView widget;
  ListBox list(&widget);
  list.AddItems({"Hip", "hip"});
  list.AddItem("\xFF");
  EXPECT_EQ(list.ListCount(), 3);
  EXPECT_EQ(list.List(2), "\xFF");
  // An index past the end gives an empty text and no failure.
  EXPECT_EQ(list.List(7), "");
  list.Clear();
  EXPECT_EQ(list.ListCount(), 0);
}

// One file answer is queued, so the open dialog takes it and the save dialog finds the queue
// empty. An unscripted question returns an empty text and is noted in unexpected, here the save
// dialog and then the input box. Messages need no script and go to their own record.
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
