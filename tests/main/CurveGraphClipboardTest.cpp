// Copy, cut and paste of keyframes in the curve graph, through the system
// clipboard as a user does it: Ctrl+C, Ctrl+X and Ctrl+V on the graph, the
// context menu's Paste Here, between two windows, and text that other
// programs put on the clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUndoStack>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CurveGraphWindow.h"
#include "KeyframeText.h"
#include "SavedBytes.h"

namespace orbel::ui {
namespace {

using test::AddCurve;
using test::Key;
using test::SameBits;
using Numbers = std::vector<int>;

// Pick counts these curves from 0, while Keys and doc_.Curves count from 1, so "Other" is Pick(1)
// but Keys(2). Values such as -1.1, 0.1 and 1.0 / 3.0 have no exact binary form, so a clipboard
// text that rounds them fails the bit comparisons.
MadDocument Curves() {
  MadDocument doc;
  doc.FramesPerSecond = 30;
  AddCurve(doc, "Leg_TranslateY",
           {Key(0.0, 1.0), Key(0.5, -1.1, 0.6f, 0.8f, 0.8f, -0.6f), Key(1.0, 0.1, 0.28f, 0.96f, 0.96f, -0.28f),
            Key(1.5, 1.0 / 3.0), Key(2.0, 2.0)});
  AddCurve(doc, "Other", {Key(0, 0), Key(1, 1), Key(2, 0)});
  AddCurve(doc, "Hip_RotateX", {Key(0, 0.25), Key(0.5, 0.7853982), Key(1, 0)});
  AddCurve(doc, "Hip_RotateY", {Key(0, 0), Key(3, 0)});
  return doc;
}

// Takes the keyframe by value, so the caller's stays as it was. Value and tangents keep their bits
// and only the time differs, which is what a copy or paste may change.
MadKeyframe TimedAt(MadKeyframe key, double time) {
  key.Time = time;
  return key;
}

class CurveGraphClipboardTest : public test::CurveGraphWindow {
 public:
  // The snapshot comes last, after the curve and slider are set, so a later difference from
  // opened_ is due to the test's own steps. Each call takes it anew for the document it opens.
  void Open(MadDocument doc) {
    OpenOnTab(std::move(doc), 2, QSize(900, 760));
    Settle();
    Pick(0);
    test::SlideTo(Slider(), 1);
    Settle();
    opened_ = test::SavedBytes(doc_);
  }
  // Sets plain text alone, without the application/json format that the graph's own copy also
  // offers.
  static void PutText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    Settle();
  }
  // The bytes doc_ would save as at the end of Open. Equality with them shows that a copy, a
  // refusal or an undo left no trace anywhere in the document, not just in the curve at hand.
  std::vector<std::uint8_t> opened_;
};

TEST_F(CurveGraphClipboardTest, CopyPutsJsonAndATableWithRelativeTimesAndPasteReplacesKeyframesOfTheSameTime) {
  Open(Curves());
  // Keyframe numbers start at 1 and this vector at 0, so the selected keyframes 2 and 3 are
  // source[1] and source[2].
  const std::vector<MadKeyframe> source = Keys(1);
  Select({2, 3});
  Press(Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasFormat(QStringLiteral("application/json")));
  const QByteArray json = data->data(QStringLiteral("application/json"));
  EXPECT_TRUE(json.contains("\"curve\": \"Leg_TranslateY\"")) << json.toStdString();
  const KeyframeTextRead fromJson = ReadKeyframeText(json.toStdString());
  ASSERT_TRUE(fromJson.ok()) << fromJson.error;
  ASSERT_EQ(fromJson.keys.size(), 2u);
  // Times count from the first copied keyframe: 0.5 s and 1.0 s become 0.0 and 0.5.
  EXPECT_TRUE(SameBits(fromJson.keys[0], TimedAt(source[1], 0.0)));
  EXPECT_TRUE(SameBits(fromJson.keys[1], TimedAt(source[2], 0.5)));
  // The same reader takes both formats, and the table must give the same bits as the JSON.
  const KeyframeTextRead fromTable = ReadKeyframeText(data->text().toStdString());
  ASSERT_TRUE(fromTable.ok()) << fromTable.error;
  EXPECT_TRUE(data->text().startsWith(QStringLiteral("Time\tValue\t")));
  ASSERT_EQ(fromTable.keys.size(), 2u);
  EXPECT_TRUE(SameBits(fromTable.keys[1], fromJson.keys[1]));
  EXPECT_EQ(test::SavedBytes(doc_), opened_) << "a copy changes nothing";
  EXPECT_FALSE(window_->History().canUndo());

  // Into "Other" (0, 1, 2 s) at its second keyframe's time: the first copied
  // keyframe replaces the one at 1 s, the second goes in at 1.5 s.
  Pick(1);
  test::SlideTo(Slider(), 2);
  Settle();
  const std::vector<MadKeyframe> other = Keys(2);
  Press(Qt::Key_V, Qt::ControlModifier);
  const std::vector<MadKeyframe> pasted = Keys(2);
  // Three keyframes plus two pasted, less the one replaced at 1 s.
  ASSERT_EQ(pasted.size(), 4u);
  EXPECT_EQ(doc_.Curves(2).KeyframeCount, 4);
  EXPECT_TRUE(SameBits(pasted[0], other[0]));
  EXPECT_TRUE(SameBits(pasted[1], TimedAt(source[1], 1.0)));
  EXPECT_TRUE(SameBits(pasted[2], TimedAt(source[2], 1.5)));
  EXPECT_TRUE(SameBits(pasted[3], other[2]));
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{2, 3})) << "the pasted keyframes are selected";
  EXPECT_EQ(Slider()->value(), 2);
  EXPECT_EQ(Slider()->maximum(), 4);
  EXPECT_TRUE(SameBits(Keys(1)[0], source[0])) << "the source curve is untouched";
  QUndoStack& history = window_->History();
  ASSERT_EQ(history.count(), 1);
  EXPECT_EQ(history.undoText(), QStringLiteral("Paste Keyframes"));
  history.undo();
  Settle();
  EXPECT_EQ(test::SavedBytes(doc_), opened_);
}

TEST_F(CurveGraphClipboardTest, PasteHereTakesThePointersTimeAndARotationCurveKeepsItsRadians) {
  Open(Curves());
  Pick(2);
  const std::vector<MadKeyframe> source = Keys(3);
  Select({1, 2});
  Press(Qt::Key_C, Qt::ControlModifier);
  Pick(3);
  // Halfway between keyframes at 0 s and 3 s, so near 1.5 s. toPoint rounds to a whole pixel, so
  // the expected time is read back from that pixel rather than taken as 1.5.
  const QPoint at = ((At(1) + At(2)) / 2.0).toPoint();
  const double time = Graph().FromPixel(at).time;
  // Queued before the event is sent, because a menu that runs its own event loop would hold
  // sendEvent until something closes it. A failed ASSERT_NE leaves only this lambda, not the test.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Paste Here")) action->trigger();
    }
    // Closes the menu even if no entry matched, so the test fails on its checks instead of
    // waiting.
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, Graph().mapToGlobal(at));
  QApplication::sendEvent(&Graph(), &event);
  Settle();
  const std::vector<MadKeyframe> pasted = Keys(4);
  // Two keyframes plus two: the pasted times, near 1.5 s and 2 s, meet neither 0 s nor 3 s, so
  // nothing is replaced.
  ASSERT_EQ(pasted.size(), 4u);
  EXPECT_EQ(pasted[1].Time, time);
  EXPECT_EQ(pasted[2].Time, time + 0.5);
  // The stored radians, bit for bit.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(pasted[1].Value), std::bit_cast<std::uint64_t>(source[0].Value));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(pasted[2].Value), std::bit_cast<std::uint64_t>(source[1].Value));
}

TEST_F(CurveGraphClipboardTest, KeyframesCopiedInOneWindowPasteIntoAnother) {
  Open(Curves());
  Select({3, 4});
  const std::vector<MadKeyframe> source = Keys(1);
  Press(Qt::Key_C, Qt::ControlModifier);

  // A second editor window on a document of its own.
  MadDocument second;
  AddCurve(second, "Arm_TranslateZ", {Key(0, 5), Key(10, 6)});
  ScriptedDialogs otherDialogs;
  // Declared after its document and dialogs, so the window is destroyed before them.
  auto other = std::make_unique<frmMain>(second, otherDialogs);
  other->PopulateControls();
  other->resize(900, 760);
  other->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
  other->sstMain->setCurrentIndex(2);
  test::PickEntry(other->curvesTab->cboCURVName, 0);
  Settle();
  QTest::keyClick(other->curvesTab->picCURVGraph, Qt::Key_V, Qt::ControlModifier);
  Settle();
  // The copied times 1.0 s and 1.5 s become 0 and 0.5. The first replaces the keyframe at 0 s, so
  // two plus two gives three.
  ASSERT_EQ(second.Curves(1).KeyframeCount, 3);
  EXPECT_TRUE(SameBits(second.Curves(1).Keyframes(1), TimedAt(source[2], 0.0))) << "replaced the keyframe at 0 s";
  EXPECT_TRUE(SameBits(second.Curves(1).Keyframes(2), TimedAt(source[3], 0.5)));
  EXPECT_TRUE(other->HasUnsavedChanges());
  EXPECT_TRUE(otherDialogs.messages.empty());
  EXPECT_EQ(test::SavedBytes(doc_), opened_);
}

TEST_F(CurveGraphClipboardTest, ClipboardTextIsPastedWhenItIsKeyframesAndRefusedWithAMessageOtherwise) {
  struct Case {
    const char* what;
    const char* text;
    int keyframesAfter;  // 0: refused
  };
  // Both accepted texts give 6: five keyframes plus two, less the one replaced at 0.5 s. The
  // table's decimal comma makes 0,25 a quarter second, so its second keyframe lands on 0.75 s; the
  // JSON's lands on 1.25 s.
  const Case cases[] = {
      {"a table of times and values from a spreadsheet", "Time\tValue\n0\t5\n0,25\t6,5\n", 6},
      {"a bare JSON list", R"([{"time": 0, "value": 1}, {"time": 0.75, "value": 2}])", 6},
      {"words", "hello world", 0},
      {"JSON that is no keyframes", R"({"name": "walk"})", 0},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for each case, so keyframes pasted by one do not count in the next.
    Open(Curves());
    test::SlideTo(Slider(), 2);  // at 0.5 s
    Settle();
    PutText(QString::fromUtf8(c.text));
    // Leaves only this paste's messages to be counted.
    dialogs_.messages.clear();
    Graph().setFocus();
    Press(Qt::Key_V, Qt::ControlModifier);
    if (c.keyframesAfter == 0) {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QStringLiteral("The clipboard holds no keyframes to paste.")))
          << dialogs_.messages[0].text.toStdString();
      EXPECT_EQ(test::SavedBytes(doc_), opened_);
      EXPECT_FALSE(window_->History().canUndo());
    } else {
      EXPECT_TRUE(dialogs_.messages.empty());
      EXPECT_EQ(doc_.Curves(1).KeyframeCount, c.keyframesAfter);
      // The first lands on 0.5 s and replaces the keyframe there.
      EXPECT_EQ(doc_.Curves(1).Keyframes(2).Time, 0.5);
      // A leading bracket marks the JSON case, whose first value is 1; the table's is 5. Refused
      // cases, the empty text among them, never get here, so front() has a character to read.
      EXPECT_EQ(doc_.Curves(1).Keyframes(2).Value, std::string(c.text).front() == '[' ? 1.0 : 5.0);
    }
  }
}

TEST_F(CurveGraphClipboardTest, CutCopiesAndRemovesAsOneStepAndIsRefusedWhereDeleteIs) {
  Open(Curves());
  const std::vector<MadKeyframe> source = Keys(1);
  // Keyframes with one left standing between them: their times 0.5 s and 1.5 s must come back as 0
  // and 1.0, with the gap kept.
  Select({2, 4});
  Press(Qt::Key_X, Qt::ControlModifier);
  ASSERT_EQ(doc_.Curves(1).KeyframeCount, 3);
  // The old keyframe 3 moves up to second place with its tangents as they were, although both its
  // neighbours are gone.
  EXPECT_TRUE(SameBits(Keys(1)[1], source[2]));
  const KeyframeTextRead cut = ReadKeyframeText(QGuiApplication::clipboard()->text().toStdString());
  ASSERT_TRUE(cut.ok());
  ASSERT_EQ(cut.keys.size(), 2u);
  EXPECT_TRUE(SameBits(cut.keys[1], TimedAt(source[3], 1.0)));
  ASSERT_EQ(window_->History().count(), 1);
  EXPECT_EQ(window_->History().undoText(), QStringLiteral("Cut Keyframes"));
  window_->History().undo();
  Settle();
  EXPECT_EQ(test::SavedBytes(doc_), opened_);

  // Two of "Other"'s three would leave one: refused with the Remove button's message.
  Pick(1);
  Select({1, 2});
  Press(Qt::Key_X, Qt::ControlModifier);
  // The messages were not cleared since Open, so a count of one also shows that the first cut
  // raised none.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Already at <3 keyframes! Can't delete any more keyframes!"));
  EXPECT_EQ(test::SavedBytes(doc_), opened_);
}

}  // namespace
}  // namespace orbel::ui
