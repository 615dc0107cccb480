// Undo and redo as a user meets them: every kind of action taken back to the
// document's bytes before it and made again to the bytes after it, with
// Ctrl+Z and Ctrl+Y also where a text box has the focus; looking stores
// nothing and leaves no step; keystrokes merge while they stay in one box;
// undo shows where the step was made; a drag is one step; a long history on
// the largest curve comes back whole.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GeneralInfoTab.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "Tangents.h"
#include "UserActions.h"
#include "WindowTesting.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "markers/MarkerTimeline.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

using test::SampleDocuments;

// Comparing the saved bytes covers the whole stored document at once, and it lets a NaN time match
// itself, which a comparison of floats would not.
std::vector<std::uint8_t> Bytes(const MadDocument& doc) { return test::SavedBytes(doc); }

// The sample with more to edit: keyframes with tangents as the editor
// computes them, times that need all their digits, a NaN time.
MadDocument Sample() {
  MadDocument doc = SampleDocuments::Walk();
  MadCurve& rotate = doc.Curves(1);
  // Keyframes count from 1: the first gets 0.1 - 0.25 = -0.15, the third 0.3 - 0.25 = 0.05. A
  // later test reads the third one back from its box.
  for (int32_t k = 1; k <= rotate.KeyframeCount; ++k) rotate.Keyframes(k).Value = 0.1 * k - 0.25;
  // Runs after the values are set, which the tangents depend on, and before the time of keyframe 2
  // changes, so that new time has no part in them.
  RecomputeTangents(rotate);
  // About 0.041666668. A text of a few decimals cannot hold it, so an undo that restored it from
  // the text of a box would fail the comparison of bytes.
  rotate.Keyframes(2).Time = 1.0 / 24.0 + 1e-9;
  doc.Markers(1).EndTime = 1.0f / 24.0f;
  doc.Markers(2).LoopStartTime = std::numeric_limits<float>::quiet_NaN();
  return doc;
}

// Works the window through its own widgets, with keys, clicks and mouse events. The helpers that
// act let the event queue settle before they return, so a test can read the document, the history
// and the boxes straight after a call.
class UndoTest : public test::WindowOnTab {
 public:
  // Takes the document by value and hands it on; from then on the tests read it as doc_. Calling
  // it again within a test starts over with a new document and an empty history.
  void Open(MadDocument doc, int tab) {
    OpenOnTab(std::move(doc), tab, QSize(1000, 760));
    Settle();
  }
  static void Settle() {
    // Several passes, because handling one event may post the next.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  GeneralInfoTab& General() { return *window_->generalTab; }
  MarkersTab& Markers() { return *window_->markersTab; }
  CurvesTab& Curves() { return *window_->curvesTab; }
  CurveGraph& Graph() { return *Curves().picCURVGraph; }

  // The keys go where the keyboard focus is, as they would for the user.
  QWidget* Focus() {
    QWidget* focus = QApplication::focusWidget();
    // With no widget in focus the keys go to the window itself, so the shortcuts can still be
    // tried.
    return focus != nullptr ? focus : window_.get();
  }
  // Sends the shortcut and does not call the history, so the way from the focused widget to the
  // document's undo is tested too. A text box has an undo of its own that could take the key
  // first.
  void Undo() {
    QTest::keyClick(Focus(), Qt::Key_Z, Qt::ControlModifier);
    Settle();
  }
  // Redo answers to two shortcuts, Ctrl+Y and Ctrl+Shift+Z; the flag chooses the second.
  void Redo(bool shiftZ = false) {
    if (shiftZ) {
      QTest::keyClick(Focus(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
      QTest::keyClick(Focus(), Qt::Key_Y, Qt::ControlModifier);
    }
    Settle();
  }
  // The ampersand marks the access key in a menu text and is taken out, so that the rest can be
  // compared with the plain name of a step.
  QString UndoText() { return window_->mnuEditUndo->text().remove(QLatin1Char('&')); }
  QString RedoText() { return window_->mnuEditRedo->text().remove(QLatin1Char('&')); }

  void Pick(QComboBox* list, int index) {
    test::PickEntry(list, index);
    Settle();
  }
  void Press(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }
  void F2(QComboBox* list, const char* answer) {
    // The answer is queued before the key is sent, because the rename asks for it while the key is
    // being handled.
    dialogs_.inputAnswers.push_back(QString::fromLatin1(answer));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    Settle();
  }
  // Each key reaches the program by itself, so "12.5" passes through "1", "12" and "12." on the
  // way, and all of these have to end up in one step.
  void Type(QLineEdit* box, const char* text) {
    test::TypeInto(box, QString::fromLatin1(text));
    Settle();
  }
  void SlideTo(int value) {
    test::SlideTo(Curves().sldCURVKeyframes, value);
    Settle();
  }
  // Sends one mouse event to the graph, with the point in the graph's own coordinates. Presses and
  // releases name the left button; a move names none and reports it as held, which is how a drag
  // differs from plain hovering.
  void Mouse(QEvent::Type type, QPointF at) {
    const bool move = type == QEvent::MouseMove;
    QMouseEvent event(type, at, Graph().mapToGlobal(at), move ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Graph(), &event);
    Settle();
  }
  // A drag in the graph from `from` by `by`, in four moves.
  void Drag(QPointF from, QPointF by) {
    Mouse(QEvent::MouseButtonPress, from);
    // Quarters of the way: a drag by (12, -20) passes (3, -5), (6, -10) and (9, -15) and ends at
    // the full offset, so the release at the same point adds no further movement.
    for (int step = 1; step <= 4; ++step) Mouse(QEvent::MouseMove, from + by * (step / 4.0));
    Mouse(QEvent::MouseButtonRelease, from + by);
  }
};

TEST_F(UndoTest, EveryKindOfActionIsUndoneToTheBytesBeforeItAndRedoneToTheBytesAfter) {
  struct Case {
    const char* step;  // as the Edit menu names it
    int tab;
    // Runs after Open, so General(), Markers() and Curves() find the window of that round, though
    // the table is built before it exists. An action may pick entries first, but it has to make
    // exactly one change.
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"Typing in MAD Name", 0, [&] { Type(General().txtMADHEAD[0], "99999999999 run"); }},
      {"Typing in MAD Version", 0, [&] { Type(General().txtMADHEAD[1], "300"); }},
      {"Typing in Frames per second", 0, [&] { Type(General().txtMADINFO[0], "60"); }},
      {"Typing in Start time", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Type(Markers().txtMARKTimes[0], "0.5");
       }},
      {"Typing in End time", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Type(Markers().txtMARKTimes[1], "3");
       }},
      {"Typing in Loop start time", 1,
       [&] {
         Pick(Markers().cboMARKName, 1);
         Type(Markers().txtMARKTimes[2], "1");
       }},
      {"Typing in Loop end time", 1,
       [&] {
         Pick(Markers().cboMARKName, 1);
         Type(Markers().txtMARKTimes[3], "2.5");
       }},
      {"Rename Marker", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         F2(Markers().cboMARKName, "Run");
       }},
      {"Add Marker", 1, [&] { Press(Markers().cmdMARKAdd); }},
      {"Remove Marker", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Press(Markers().cmdMARKRemove);
       }},
      {"Add Joint", 1,
       [&] {
         Pick(Markers().cboMARKName, 1);
         Press(Markers().cmdMARKKEYFAdd);
       }},
      {"Remove Joint", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Pick(Markers().cboMARKJointName, 2);
         Press(Markers().cmdMARKKEYFRemove);
       }},
      {"Rename Joint", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         F2(Markers().cboMARKJointName, "Hand");
       }},
      {"Add Channel Index", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Press(Markers().cmdMARKChannelAdd);
       }},
      {"Remove Channel Index", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Pick(Markers().cboMARKJointName, 2);
         Pick(Markers().cboMARKJointChannelNo, 1);
         Press(Markers().cmdMARKChannelRemove);
       }},
      {"Choice of Channel Used", 1,
       [&] {
         Pick(Markers().cboMARKName, 0);
         Pick(Markers().cboMARKJointChannelNo, 1);
         Pick(Markers().cboMARKJointChannelUsed, 1);
       }},
      {"Add Curve", 2, [&] { Press(Curves().cmdCURVAdd); }},
      {"Remove Curve", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         // Dropped so that the count below holds just the messages of this removal.
         dialogs_.messages.clear();
         Press(Curves().cmdCURVRemove);
         EXPECT_EQ(dialogs_.messages.size(), 1u) << "the links that pointed at it";
       }},
      {"Rename Curve", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         F2(Curves().cboCURVName, "Wing");
       }},
      {"Add Keyframe", 2,
       [&] {
         Pick(Curves().cboCURVName, 2);
         Press(Curves().cmdCURVKEYFAdd);
       }},
      {"Remove Keyframe", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         SlideTo(2);
         Press(Curves().cmdCURVKEYFRemove);
       }},
      {"Typing in Time", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         SlideTo(2);
         Type(Curves().txtCURV_Data[0], "0.3");
       }},
      {"Typing in Value", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         SlideTo(3);
         Type(Curves().txtCURV_Data[1], "-30");
       }},
      {"Typing in In-Tangent X", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         // There is no slider move here: the tangent belongs to the keyframe that is current after
         // the pick.
         Type(Curves().txtCURV_Tangents[0], "0.5");
       }},
      {"Typing in In-Tangent Y", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         SlideTo(5);
         Type(Curves().txtCURV_Tangents[1], "0.25");
       }},
      {"Typing in Out-Tangent X", 2,
       [&] {
         Pick(Curves().cboCURVName, 2);
         Type(Curves().txtCURV_Tangents[2], "0.75");
       }},
      {"Typing in Out-Tangent Y", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         Type(Curves().txtCURV_Tangents[3], "-2");
       }},
      {"Typing in Pre-Infinity", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         Type(Curves().txtCURV_Infinity[0], "12");
       }},
      {"Typing in Post-Infinity", 2,
       [&] {
         Pick(Curves().cboCURVName, 2);
         Type(Curves().txtCURV_Infinity[1], "-4");
       }},
      {"Drag of Keyframe 2", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         // Counts from 1, as the name of the step does. The result is dereferenced, so the
         // keyframe has to have a place in the picture.
         Drag(*Graph().KeyframePixel(2), QPointF(12, -20));
       }},
      {"Drag of Out-Tangent of Keyframe 3", 2,
       [&] {
         Pick(Curves().cboCURVName, 0);
         // The handle and the pixel read below belong to the current keyframe, so the slider has
         // to move first.
         SlideTo(3);
         const QPointF key = *Graph().LastPicture().currentPixel;
         // The offset cancels the handle's own position, so the drag ends 10 pixels right of the
         // keyframe and 25 above it, however long the handle was. With the key at (200, 100) and
         // the handle at (240, 90) the offset is (-30, -15) and the end (210, 75).
         Drag(*Graph().LastPicture().outHandleEnd, QPointF(10, -25) + key - *Graph().LastPicture().outHandleEnd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // A new sample for each case, so that no step or change of the case before is counted.
    Open(Sample(), c.tab);
    const std::vector<std::uint8_t> before = Bytes(doc_);
    ASSERT_FALSE(window_->History().canUndo());
    c.act();
    const std::vector<std::uint8_t> after = Bytes(doc_);
    // Without a change the comparisons below would hold even if undo and redo did nothing.
    ASSERT_NE(after, before) << "the action changed the document";
    EXPECT_EQ(window_->History().count(), 1) << "one action, one step";
    EXPECT_EQ(UndoText(), QStringLiteral("Undo ") + QString::fromLatin1(c.step));
    EXPECT_TRUE(window_->mnuEditUndo->isEnabled());
    EXPECT_FALSE(window_->mnuEditRedo->isEnabled());
    // The second round shows that a redone step can be undone again, and it redoes with the other
    // shortcut.
    for (int round = 0; round < 2; ++round) {
      Undo();
      EXPECT_EQ(Bytes(doc_), before) << "undone, round " << round;
      EXPECT_EQ(RedoText(), QStringLiteral("Redo ") + QString::fromLatin1(c.step));
      EXPECT_FALSE(window_->mnuEditUndo->isEnabled());
      // With nothing left to undo, the menu entry drops the name of the step.
      EXPECT_EQ(UndoText(), "Undo");
      Redo(round == 1);
      EXPECT_EQ(Bytes(doc_), after) << "redone, round " << round;
    }
    EXPECT_EQ(window_->sstMain->currentIndex(), c.tab) << "undo and redo show the tab of the step";
  }
}

TEST_F(UndoTest, LookingAroundStoresNothingAndLeavesNoStep) {
  Open(Sample(), 1);
  const std::vector<std::uint8_t> before = Bytes(doc_);
  // Compares with the bytes taken once at the start, so a change made by any earlier look would
  // still show in a later check. The history and the unsaved mark are checked as well, since
  // either could change while the bytes stay the same.
  const auto expectNothing = [&](const char* what) {
    EXPECT_EQ(Bytes(doc_), before) << what;
    EXPECT_FALSE(window_->History().canUndo()) << what;
    EXPECT_FALSE(window_->HasUnsavedChanges()) << what;
  };
  Pick(Markers().cboMARKName, 1);
  Pick(Markers().cboMARKName, 0);
  Pick(Markers().cboMARKJointName, 2);
  Pick(Markers().cboMARKJointChannelNo, 2);
  expectNothing("picks on the markers tab");
  MarkerTimeline& timeline = *Markers().picMARKTimeline;
  // Rows count from 0, as the list does, so row 1 is entry 1.
  QTest::mouseClick(&timeline, Qt::LeftButton, {}, timeline.RowRect(1).center().toPoint());
  Settle();
  EXPECT_EQ(window_->cboMARKName->ListIndex(), 1) << "the click picked the marker";
  expectNothing("a click on the timeline");

  QTabBar* tabs = window_->sstMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  Settle();
  Pick(Curves().cboCURVName, 0);
  SlideTo(4);
  // A press and a release with no move between them: this picks the keyframe and must not end as a
  // drag that leaves a step.
  Mouse(QEvent::MouseButtonPress, *Graph().KeyframePixel(2));
  Mouse(QEvent::MouseButtonRelease, *Graph().KeyframePixel(2));
  EXPECT_EQ(Curves().sldCURVKeyframes->value(), 2) << "the click picked the keyframe";
  const QPointF centre = Graph().PlotRect().center();
  // 120 is one notch of a usual mouse wheel in Qt's units, eighths of a degree.
  QWheelEvent wheel(centre, Graph().mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(&Graph(), &wheel);
  Settle();
  Drag(centre + QPointF(0, 60), QPointF(30, 10));  // the background: a selection box
  expectNothing("picks, slider moves, zoom and a selection box on the curves tab");
  Undo();
  expectNothing("Ctrl+Z with nothing to take back");
}

TEST_F(UndoTest, KeystrokesInOneBoxMergeUntilTheBoxLosesFocusOrAnotherBoxIsTypedIn) {
  Open(Sample(), 2);
  Pick(Curves().cboCURVName, 0);
  SlideTo(3);
  QLineEdit* value = Curves().txtCURV_Data[1];
  QLineEdit* time = Curves().txtCURV_Data[0];
  const std::vector<std::uint8_t> original = Bytes(doc_);
  Type(value, "12.5");  // select all, Backspace, then four keys: one step
  EXPECT_EQ(window_->History().count(), 1);
  const std::vector<std::uint8_t> typedValue = Bytes(doc_);
  Type(time, "0.15");  // another box
  EXPECT_EQ(window_->History().count(), 2);
  // The text goes from 0.15 to 0.157. The box has kept the focus, so the key joins the step begun
  // by the typing before it.
  QTest::keyClick(time, Qt::Key_7);  // still in the Time box: the same step
  Settle();
  EXPECT_EQ(window_->History().count(), 2);
  const std::vector<std::uint8_t> typedTime = Bytes(doc_);
  // The box loses the focus and gets it back: a new step.
  value->setFocus();
  // Both boxes take the focus in turn, which ends the run of keys in each; the next key cannot
  // join a step made before.
  time->setFocus();
  value->setFocus();
  // Puts the cursor at the end without selecting, so the next key is added to the text and does
  // not replace it.
  value->end(false);
  QTest::keyClick(value, Qt::Key_5);
  Settle();
  EXPECT_EQ(window_->History().count(), 3);

  // Ctrl+Z where a box has the focus is the document's undo: it brings back
  // the tangents, and the box shows the value the document holds again.
  ASSERT_EQ(QApplication::focusWidget(), value);
  Undo();
  EXPECT_EQ(Bytes(doc_), typedTime);
  // The box is filled from the document with three decimals, and so does not read 12.5 as it was
  // typed.
  EXPECT_EQ(value->text(), "12.500");
  // Takes back 0.15 and the 7 added later together, as they are one step.
  Undo();
  EXPECT_EQ(Bytes(doc_), typedValue);
  Undo();
  EXPECT_EQ(Bytes(doc_), original);
  // Two of the three steps are made again. The third stays available for redo until new typing
  // drops it, which is checked further down.
  Redo();
  Redo();
  EXPECT_EQ(Bytes(doc_), typedTime);

  // A run typed back to where it began leaves no step.
  Undo();
  Undo();
  ASSERT_FALSE(window_->History().canUndo());
  QLineEdit* pre = Curves().txtCURV_Infinity[0];  // whole numbers: the text holds the value exactly
  pre->setFocus();
  pre->end(false);
  QTest::keyClick(pre, Qt::Key_9);
  // Removes the 9 again, so the run ends with the value it started from, and its step has to
  // disappear from the history.
  QTest::keyClick(pre, Qt::Key_Backspace);
  Settle();
  EXPECT_EQ(Bytes(doc_), original);
  EXPECT_FALSE(window_->History().canUndo());
  EXPECT_FALSE(window_->HasUnsavedChanges());
  Redo();  // the redo steps went with the new typing
  EXPECT_EQ(Bytes(doc_), original);

  // Typing after an undo starts a step of its own; the undone one is gone.
  value->setFocus();
  value->end(false);
  QTest::keyClick(value, Qt::Key_1);
  Settle();
  ASSERT_EQ(window_->History().count(), 1);
  Undo();
  EXPECT_TRUE(window_->History().canRedo());
  // The same box still has the focus, yet this key must not join the step just undone. It replaces
  // that step, so the count stays at 1 and nothing is left to redo.
  QTest::keyClick(value, Qt::Key_2);
  Settle();
  EXPECT_EQ(window_->History().count(), 1);
  EXPECT_FALSE(window_->History().canRedo());
}

TEST_F(UndoTest, UndoAndRedoShowWhereTheStepWasMade) {
  Open(Sample(), 2);
  // Lists count from 0 and the document from 1: entry 0 is Curves(1), while slider value 3 is
  // Keyframes(3).
  Pick(Curves().cboCURVName, 0);
  SlideTo(3);
  Type(Curves().txtCURV_Data[1], "45");
  // Read back from the document and not worked out from the typed 45, so the check after the redo
  // can ask for exactly the same number.
  const double typed = doc_.Curves(1).Keyframes(3).Value;
  // A second sample gives the value from before the typing, 0.05, without keeping a copy of the
  // document.
  const double stored = Sample().Curves(1).Keyframes(3).Value;
  // Somewhere else: another curve, another keyframe, another tab.
  Pick(Curves().cboCURVName, 2);
  SlideTo(1);
  QTabBar* tabs = window_->sstMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  Settle();
  Undo();
  EXPECT_EQ(doc_.Curves(1).Keyframes(3).Value, stored);
  EXPECT_EQ(window_->sstMain->currentIndex(), 2);
  EXPECT_EQ(Curves().cboCURVName->currentIndex(), 0);
  EXPECT_EQ(Curves().sldCURVKeyframes->value(), 3);
  // The document holds 0.05 and the box shows degrees: 0.05 * 180 / pi is 2.8648, rounded to three
  // decimals.
  EXPECT_EQ(Curves().txtCURV_Data[1]->text().toStdString(), "2.865") << "the keyframe shown as it is again";
  // The graph is checked by what it last drew, so a picture that was not refreshed would be
  // noticed.
  EXPECT_EQ(Graph().LastPicture().current, 3);
  // Redo from elsewhere goes back there too.
  Pick(Curves().cboCURVName, 2);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  Settle();
  Redo();
  EXPECT_EQ(doc_.Curves(1).Keyframes(3).Value, typed);
  EXPECT_EQ(window_->sstMain->currentIndex(), 2);
  EXPECT_EQ(Curves().cboCURVName->currentIndex(), 0);
  EXPECT_EQ(Curves().sldCURVKeyframes->value(), 3);
  EXPECT_EQ(Curves().txtCURV_Data[1]->text(), "45.000");

  // A marker's time: the tab, the marker and its box.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  Settle();
  Pick(Markers().cboMARKName, 1);
  Type(Markers().txtMARKTimes[1], "9");
  // Leaves the marker just edited, and the next click leaves its tab, so undo has to bring back
  // both.
  Pick(Markers().cboMARKName, 0);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  Settle();
  Undo();
  EXPECT_EQ(window_->sstMain->currentIndex(), 1);
  EXPECT_EQ(Markers().cboMARKName->currentIndex(), 1);
  EXPECT_EQ(Markers().txtMARKTimes[1]->text(), "0.001");
  Redo();
  EXPECT_EQ(Markers().txtMARKTimes[1]->text(), "9");
  EXPECT_EQ(doc_.Markers(2).EndTime, 9.0f);
}

TEST_F(UndoTest, ADragIsOneStepOfOneActionPerMoveAndEscapeLeavesNoStep) {
  Open(Sample(), 2);
  Pick(Curves().cboCURVName, 0);
  const std::vector<std::uint8_t> before = Bytes(doc_);
  const QPointF start = *Graph().KeyframePixel(3);
  Mouse(QEvent::MouseButtonPress, start);
  for (int step = 1; step <= 6; ++step) {
    // Both counters are read again before each move, so the checks below measure that single move.
    // A second action or refresh in the same move would fail them.
    const int actions = window_->ActionsRun();
    const int refreshes = window_->ViewRefreshes();
    Mouse(QEvent::MouseMove, start + QPointF(4.0 * step, -3.0 * step));
    EXPECT_EQ(window_->ActionsRun(), actions + 1) << "move " << step;
    EXPECT_EQ(window_->ViewRefreshes(), refreshes + 1) << "move " << step;
  }
  EXPECT_FALSE(window_->History().canUndo()) << "the step comes when the drag ends";
  // The last move was to (4 * 6, -3 * 6) = (24, -18), the same point, so the release only ends the
  // drag.
  Mouse(QEvent::MouseButtonRelease, start + QPointF(24, -18));
  EXPECT_EQ(window_->History().count(), 1);
  EXPECT_EQ(UndoText(), "Undo Drag of Keyframe 3");
  const std::vector<std::uint8_t> dragged = Bytes(doc_);
  Undo();
  EXPECT_EQ(Bytes(doc_), before);
  Redo();
  EXPECT_EQ(Bytes(doc_), dragged);

  // Escape: the drag taken back, no step.
  const QPointF second = *Graph().KeyframePixel(2);
  Mouse(QEvent::MouseButtonPress, second);
  Mouse(QEvent::MouseMove, second + QPointF(10, 10));
  Mouse(QEvent::MouseMove, second + QPointF(20, 30));
  // Makes sure that the drag has changed something before Escape; otherwise the comparison after
  // it would prove nothing.
  ASSERT_NE(Bytes(doc_), dragged);
  QTest::keyClick(&Graph(), Qt::Key_Escape);
  Settle();
  // The button comes up after the drag was given up. This release must neither move the keyframe
  // nor leave a step.
  Mouse(QEvent::MouseButtonRelease, second + QPointF(20, 30));
  EXPECT_EQ(Bytes(doc_), dragged);
  EXPECT_EQ(window_->History().count(), 1);
  EXPECT_EQ(UndoText(), "Undo Drag of Keyframe 3");

  // A click on the timeline is one action with one refresh too.
  QTabBar* tabs = window_->sstMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  Settle();
  MarkerTimeline& timeline = *Markers().picMARKTimeline;
  // Read after the queue has settled, so the refreshes of the change of tab are not counted with
  // the click.
  const int actions = window_->ActionsRun();
  const int refreshes = window_->ViewRefreshes();
  QTest::mouseClick(&timeline, Qt::LeftButton, {}, timeline.RowRect(0).center().toPoint());
  EXPECT_EQ(window_->ActionsRun(), actions + 2) << "the press and the release";
  EXPECT_EQ(window_->ViewRefreshes(), refreshes + 2);
  EXPECT_EQ(Markers().cboMARKName->currentIndex(), 0);
}

TEST_F(UndoTest, AThousandKeystrokesOnTheLargestCurveAreTakenBackOneByOne) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Spine_TranslateY", 0);
  // Thirty keyframes a second, the last at 32766 / 30 = 1092.2. The values climb from 0 to 0.96
  // and start again every 97 keyframes, so that neighbours differ.
  for (int k = 0; k < 32767; ++k) curve.Keyframes.Append(SampleDocuments::Key(k / 30.0, (k % 97) * 0.01));
  // Has to agree with the number of keyframes appended, and is set before the tangents are
  // computed.
  curve.KeyframeCount = 32767;
  RecomputeTangents(curve);
  Open(std::move(doc), 2);
  Pick(Curves().cboCURVName, 0);
  for (int i = 0; i < 16; ++i) QTest::keyClick(Curves().sldCURVKeyframes, Qt::Key_PageDown);
  Settle();
  const std::vector<std::uint8_t> original = Bytes(doc_);
  // Keystrokes in alternating boxes, so that none merge.
  QLineEdit* boxes[] = {Curves().txtCURV_Data[1], Curves().txtCURV_Tangents[1]};
  for (int i = 0; i < 1000; ++i) {
    QLineEdit* box = boxes[i % 2];
    box->setFocus();
    box->end(false);
    // Goes in rounds of four: a 3 in the first box, a 3 in the second, then a Backspace in each.
    // The box changes with every key, so a 3 and the Backspace that removes it are not one run and
    // do not cancel out.
    QTest::keyClick(box, i % 4 < 2 ? Qt::Key_3 : Qt::Key_Backspace);
  }
  Settle();
  // Stops the test if any keys merged, as the loops below take exactly 1000 steps back and forth.
  ASSERT_EQ(window_->History().count(), 1000);
  const std::vector<std::uint8_t> typed = Bytes(doc_);
  ASSERT_NE(typed, original);
  // Triggers the menu entry itself, with no pass of the event queue between steps. A disabled
  // action ignores a trigger, so the entry has to stay enabled until the last step is taken back.
  for (int i = 0; i < 1000; ++i) window_->mnuEditUndo->trigger();
  Settle();
  EXPECT_EQ(Bytes(doc_), original);
  EXPECT_FALSE(window_->History().canUndo());
  EXPECT_FALSE(window_->HasUnsavedChanges());
  for (int i = 0; i < 1000; ++i) window_->mnuEditRedo->trigger();
  Settle();
  // The bytes after all steps are compared, so one step redone wrongly or out of order would show
  // here.
  EXPECT_EQ(Bytes(doc_), typed);
}

}  // namespace
}  // namespace orbel::ui
