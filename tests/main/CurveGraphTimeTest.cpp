// Time in the curve graph as a user meets it: the time axis in frames, the
// playhead set on the axis and moved by the keys or the slider, the Snap to
// frames toggle with Ctrl inverting it, keyframes between frames drawn
// hollow, and the marker strip, whose bars stay apart and pick their marker.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QToolButton>
#include <QUndoStack>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CurveGraphWindow.h"
#include "SavedBytes.h"
#include "SessionSettings.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

using test::AddCurve;
using test::Key;

MadDocument Walk(int rate) {
  MadDocument doc;
  doc.FramesPerSecond = rate;
  // Keyframes 1, 2 and 4 on frames of 24 per second; 3 between them.
  AddCurve(doc, "Leg_TranslateY", {Key(0.0, 0.0), Key(0.5, 1.0), Key(1.01, -1.0), Key(1.5, 0.5), Key(2.0, 0.0)});
  // Two markers that touch, and one over both.
  test::SampleDocuments::AddMarker(doc, "Step_Left", 0.0f, 1.0f);
  test::SampleDocuments::AddMarker(doc, "Step_Right", 1.0f, 2.0f);
  test::SampleDocuments::AddMarker(doc, "Walk", 0.0f, 2.0f);
  return doc;
}

class CurveGraphTimeTest : public test::CurveGraphWindow {
 public:
  void Open(MadDocument doc) {
    OpenOnTab(std::move(doc), 2, QSize(900, 760));
    Settle();
    Pick(0);
    saved_ = test::SavedBytes(doc_);
  }
  QToolButton* SnapButton() { return Graph().findChild<QToolButton*>(QStringLiteral("cmdCURVGraphSnap")); }
  // A point on the time axis below the plot, at `time`.
  QPointF OnAxis(double time) { return {Graph().ToPixel({time, 0.0}).x(), Graph().TimeAxisRect().center().y()}; }
  void ExpectDocumentUntouched() {
    EXPECT_EQ(test::SavedBytes(doc_), saved_);
    EXPECT_FALSE(window_->History().canUndo());
  }
  std::vector<std::uint8_t> saved_;
};

TEST_F(CurveGraphTimeTest, TheTimeAxisCountsFramesWhenTheDocumentHasARate) {
  Open(Walk(24));
  const std::vector<QString>& frames = Graph().LastPicture().timeLabels;
  ASSERT_GE(frames.size(), 3u);
  for (const QString& label : frames) {
    bool whole = false;
    const int frame = label.toInt(&whole);
    EXPECT_TRUE(whole) << label.toStdString();
    EXPECT_EQ(frame % 5, 0) << "at a step of 1, 2 or 5 frames times a power of ten";
  }
  EXPECT_TRUE(std::find(frames.begin(), frames.end(), QStringLiteral("40")) != frames.end()) << "2 s is frame 48";
  // Without a rate: seconds.
  Open(Walk(0));
  const std::vector<QString>& seconds = Graph().LastPicture().timeLabels;
  EXPECT_TRUE(std::find(seconds.begin(), seconds.end(), QStringLiteral("2")) != seconds.end());
  EXPECT_TRUE(std::find(seconds.begin(), seconds.end(), QStringLiteral("40")) == seconds.end());
}

TEST_F(CurveGraphTimeTest, APressOnTheTimeAxisSetsThePlayheadWhichTheArrowsAndTheSliderMove) {
  Open(Walk(24));
  // A click lands on the nearest frame, a drag follows the pointer.
  Click(OnAxis(0.73));
  EXPECT_EQ(window_->CurrentTime(), 18.0 / 24.0);
  ASSERT_TRUE(Graph().LastPicture().playheadX.has_value());
  EXPECT_NEAR(*Graph().LastPicture().playheadX, Graph().ToPixel({18.0 / 24.0, 0.0}).x(), 0.5);
  Drag(OnAxis(0.73), OnAxis(1.26));
  EXPECT_EQ(window_->CurrentTime(), 30.0 / 24.0);
  // Ctrl: between the frames.
  Click(OnAxis(1.26), Qt::ControlModifier);
  EXPECT_NEAR(window_->CurrentTime(), 1.26, 0.01);
  EXPECT_NE(window_->CurrentTime() * 24.0, std::round(window_->CurrentTime() * 24.0));
  // After a press on the axis the arrows move the playhead a frame at a time.
  Click(OnAxis(1.0));
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  EXPECT_EQ(window_->CurrentTime(), 26.0 / 24.0);
  Press(Qt::Key_Left);
  EXPECT_EQ(window_->CurrentTime(), 25.0 / 24.0);
  Settle();
  EXPECT_TRUE(Graph().LastPicture().readout.startsWith(QStringLiteral("Playhead: 1.0417 s · frame 25 · ")))
      << Graph().LastPicture().readout.toStdString();
  ExpectDocumentUntouched();
  // The slider: the playhead follows the keyframe shown.
  test::SlideTo(Slider(), 4);
  Settle();
  EXPECT_EQ(window_->CurrentTime(), 1.5);
  // A press in the plot gives the arrows back to the selection.
  Click(At(4));
  Press(Qt::Key_Right);
  EXPECT_EQ(doc_.Curves(1).Keyframes(4).Time, 1.5 + 1.0 / 24.0);
}

TEST_F(CurveGraphTimeTest, SnapToFramesLandsDragsOnFramesCtrlInvertsItAndTheChoiceIsKeptForTheSession) {
  Open(Walk(24));
  QToolButton* snap = SnapButton();
  ASSERT_NE(snap, nullptr);
  EXPECT_TRUE(snap->isEnabled());
  EXPECT_TRUE(snap->isChecked()) << "on by default with a rate";
  const QPointF by(23.0, 0.0);
  Drag(At(2), At(2) + by);
  const double snapped = doc_.Curves(1).Keyframes(2).Time;
  EXPECT_EQ(snapped * 24.0, std::round(snapped * 24.0)) << snapped;
  EXPECT_GT(snapped, 0.5);
  window_->History().undo();
  Settle();
  Drag(At(2), At(2) + by, Qt::LeftButton, Qt::ControlModifier);
  const double free = doc_.Curves(1).Keyframes(2).Time;
  EXPECT_NEAR(free, Graph().FromPixel(At(2)).time, 1e-9);
  EXPECT_NE(free * 24.0, std::round(free * 24.0)) << "Ctrl: where the pointer is";
  window_->History().undo();
  Settle();

  // The toggle off: the other way round, also for a window opened later.
  QTest::mouseClick(snap, Qt::LeftButton);
  Settle();
  EXPECT_FALSE(snap->isChecked());
  EXPECT_EQ(Session().snapToFrames, false);
  Drag(At(2), At(2) + by);
  const double off = doc_.Curves(1).Keyframes(2).Time;
  EXPECT_NE(off * 24.0, std::round(off * 24.0));
  window_->History().undo();
  Settle();
  Drag(At(2), At(2) + by, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(doc_.Curves(1).Keyframes(2).Time * 24.0, std::round(doc_.Curves(1).Keyframes(2).Time * 24.0));

  ScriptedDialogs otherDialogs;
  MadDocument other = Walk(24);
  frmMain second(other, otherDialogs);
  second.PopulateControls();
  second.RefreshViews();
  EXPECT_FALSE(
      second.curvesTab->picCURVGraph->findChild<QToolButton*>(QStringLiteral("cmdCURVGraphSnap"))->isChecked());

  // Without a rate there are no frames to land on.
  Open(Walk(0));
  EXPECT_FALSE(SnapButton()->isEnabled());
  EXPECT_FALSE(SnapButton()->isChecked());
}

TEST_F(CurveGraphTimeTest, AKeyframeBetweenFramesIsDrawnHollow) {
  Open(Walk(24));
  test::SlideTo(Slider(), 5);
  Settle();
  const QImage shot = Shot();
  const qreal scale = shot.devicePixelRatio();
  const auto centre = [&](int number) {
    const QPointF p = At(number) * scale;
    return shot.pixel(static_cast<int>(p.x()), static_cast<int>(p.y()));
  };
  EXPECT_EQ(centre(2), CurveGraph::kKeyframeColour) << "on frame 12";
  EXPECT_EQ(centre(3), Graph().palette().color(QPalette::Base).rgb()) << "between frames 24 and 25";
  EXPECT_GT(test::CountColour(shot, QRectF((At(3) - QPointF(3, 3)) * scale, QSizeF(7, 7) * scale).toAlignedRect(),
                              CurveGraph::kKeyframeColour, 10),
            4)
      << "with its rim";
}

TEST_F(CurveGraphTimeTest, TouchingMarkersHaveBarsApartAndAClickOnABarPicksItsMarker) {
  Open(Walk(24));
  const CurveGraph::Picture& picture = Graph().LastPicture();
  const std::vector<CurveGraph::MarkerBar>& bars = picture.markerBars;
  ASSERT_EQ(bars.size(), 3u);
  // Step_Right starts where Step_Left ends: not one bar.
  const QRectF left = bars[0].Bar();
  const QRectF right = bars[1].Bar();
  EXPECT_FALSE(left.intersects(right));
  EXPECT_TRUE(left.top() != right.top() || right.left() > left.right()) << "a row of their own, or a gap";
  EXPECT_EQ(picture.NameOf(bars[0]), QStringLiteral("Step_Left"));
  EXPECT_EQ(picture.NameOf(bars[1]), QStringLiteral("Step_Right"));
  // A click on a bar picks that marker in the Markers tab's list.
  Click(right.center());
  EXPECT_EQ(window_->markersTab->cboMARKName->currentIndex(), 1);
  Click(bars[2].Bar().center());
  EXPECT_EQ(window_->markersTab->cboMARKName->currentIndex(), 2);
  ExpectDocumentUntouched();
}

TEST_F(CurveGraphTimeTest, TheStripsBarsAreShapedByDraggingAsOnTheTimeline) {
  Open(Walk(24));
  const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
  const MadMarker before = doc_.Markers(1);
  const QRectF bar = Graph().LastPicture().markerBars[0].Bar();
  const QPointF end(bar.right() - 1.0, bar.top() + 3.0);
  // The end edge: EndTime alone, onto a frame.
  Drag(end, end + QPointF(37.0, 0.0));
  const MadMarker& marker = doc_.Markers(1);
  EXPECT_GT(marker.EndTime, 1.0f);
  EXPECT_EQ(std::round(marker.EndTime * 24.0), marker.EndTime * 24.0f);
  EXPECT_EQ(bits(marker.StartTime), bits(before.StartTime));
  EXPECT_EQ(bits(marker.LoopStartTime), bits(before.LoopStartTime));
  EXPECT_EQ(bits(marker.LoopEndTime), bits(before.LoopEndTime));
  ASSERT_EQ(window_->History().count(), 1);
  EXPECT_EQ(window_->History().undoText(), QStringLiteral("Drag of End Time"));
  EXPECT_EQ(window_->markersTab->cboMARKName->currentIndex(), 0) << "the marker is picked";
  window_->History().undo();
  Settle();
  EXPECT_EQ(test::SavedBytes(doc_), saved_);
  // The body: all four times by whole frames; Escape puts every bit back.
  const QPointF body(Graph().LastPicture().markerBars[0].Bar().center().x(), bar.top() + 3.0);
  Mouse(QEvent::MouseButtonPress, body, Qt::LeftButton);
  Mouse(QEvent::MouseMove, body + QPointF(20.0, 0.0), Qt::LeftButton);
  Mouse(QEvent::MouseMove, body + QPointF(40.0, 0.0), Qt::LeftButton);
  const float shift = doc_.Markers(1).StartTime - before.StartTime;
  EXPECT_GT(shift, 0.0f);
  EXPECT_EQ(std::round(shift * 24.0f), shift * 24.0f);
  EXPECT_EQ(doc_.Markers(1).EndTime, before.EndTime + shift);
  Press(Qt::Key_Escape);
  Mouse(QEvent::MouseButtonRelease, body + QPointF(40.0, 0.0), Qt::LeftButton);
  EXPECT_EQ(test::SavedBytes(doc_), saved_);
  EXPECT_FALSE(window_->History().canUndo());
}

}  // namespace
}  // namespace orbel::ui
