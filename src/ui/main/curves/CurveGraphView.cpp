// The graph's view: the copy of what its picture shows and the comparison
// with the document, the visible range, the layout of the plot and the
// mapping between the curve's plane and pixels, and the picture of the plot
// drawn anew, whole or in a band.

#include <QFontMetricsF>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "AxisTicks.h"
#include "CurveFraming.h"
#include "CurveGraphView.h"
#include "CurveNames.h"
#include "FrameTicks.h"
#include "HermiteCurve.h"
#include "ScreenText.h"

namespace orbel::ui {

namespace graph {

// Gives nothing when the time, the value or the mapped pixel is not finite. The in handle lies
// against its direction and the out handle along it, so equal tangents put the two on one straight
// line through the keyframe.
std::optional<Handles> HandlesOf(const MadKeyframe& key, bool rotation, const PlotMapping& mapping) {
  const CurvePoint point{key.Time, PlottedValue(key.Value, rotation)};
  if (!Finite(point.time) || !Finite(point.value)) return std::nullopt;
  const QPointF p = ToQt(mapping.Map(point.time, point.value));
  if (!Finite(p)) return std::nullopt;
  // The handles point along the tangents as they look on screen.
  const double pixelsPerTime = mapping.PixelsPerTime();
  const double pixelsPerValue = mapping.PixelsPerValue();
  const auto direction = [&](float x, float y) {
    // Pixel y grows downwards, hence the minus. Scaling by the pixels of each axis gives the angle
    // on screen: a slope of 1 with 100 pixels per unit on both axes is -45 degrees, to the right
    // and up. The angle alone is used, so every handle has the same length.
    const double angle = std::atan2(-PlottedSlope(x, y, rotation) * pixelsPerValue, pixelsPerTime);
    return QPointF(std::cos(angle), std::sin(angle)) * CurveGraph::kHandleLength;
  };
  return Handles{point, p, p - direction(key.InTangentX, key.InTangentY),
                 p + direction(key.OutTangentX, key.OutTangentY)};
}

}  // namespace graph

using namespace graph;

namespace {

// Any letter but x and y, in either case, gets the third colour.
QRgb AxisColour(char letter) {
  switch (letter) {
    case 'x':
    case 'X':
      return CurveGraph::kAxisColours[0];
    case 'y':
    case 'Y':
      return CurveGraph::kAxisColours[1];
    default:
      return CurveGraph::kAxisColours[2];
  }
}

}  // namespace

// Compares the identity of the curve, the rotation flag and then the bytes of the keyframes. By
// bytes, a NaN that stays the same counts as unchanged, which a comparison of floats would not
// give.
bool CurveGraph::CurveCopy::Matches(const MadCurve* other, bool otherRotation) const {
  if (other != curve || otherRotation != rotation) return false;
  if (other == nullptr) return true;
  // The smaller of the stated count and the list's size, and not below 0, so that neither a count
  // too large nor a negative one reads outside the list. Take and TakeChanged bound it alike, so
  // the sizes can be compared.
  const int n = std::max(0, std::min(other->KeyframeCount, other->Keyframes.Size()));
  if (static_cast<std::size_t>(n) != keys.size()) return false;
  return n == 0 || std::memcmp(keys.data(), other->Keyframes.Data(), keys.size() * sizeof(MadKeyframe)) == 0;
}

void CurveGraph::CurveCopy::Take(const MadCurve* other, bool otherRotation) {
  curve = other;
  rotation = otherRotation;
  keys.clear();
  if (other == nullptr) return;
  const int n = std::max(0, std::min(other->KeyframeCount, other->Keyframes.Size()));
  keys.assign(other->Keyframes.Data(), other->Keyframes.Data() + n);
}

// Brings the copy up to date in place when only the contents of keyframes changed. False leaves
// the copy untouched and means that it can't be done this way: no curve, another curve, another
// rotation flag or another count. True gives the changed keyframes as the 0-based, inclusive
// stretch first to last, empty (first above last) when nothing differs.
bool CurveGraph::CurveCopy::TakeChanged(const MadCurve* other, bool otherRotation, int& first, int& last) {
  if (other == nullptr || other != curve || otherRotation != rotation) return false;
  const int n = std::max(0, std::min(other->KeyframeCount, other->Keyframes.Size()));
  if (static_cast<std::size_t>(n) != keys.size()) return false;
  const MadKeyframe* now = other->Keyframes.Data();
  const auto same = [&](int from, int count) {
    return count <= 0 ||
           std::memcmp(keys.data() + from, now + from, static_cast<std::size_t>(count) * sizeof(MadKeyframe)) == 0;
  };
  // Blocks of keyframes from either end, then keyframe by keyframe.
  constexpr int kBlock = 64;
  // With 200 keyframes and only index 70 changed, one block takes first to 64 and single steps
  // take it to 70. From the other end two blocks take last from 199 to 71 and one step takes it to
  // 70.
  first = 0;
  while (first + kBlock <= n && same(first, kBlock)) first += kBlock;
  while (first < n && same(first, 1)) ++first;
  last = n - 1;
  // All keyframes are the same, or there are none: with n at 0, first is 0 and last is -1.
  if (first > last) return true;
  while (last - kBlock >= first && same(last - kBlock + 1, kBlock)) last -= kBlock;
  while (last > first && same(last, 1)) --last;
  // Keyframes between two changed ones are copied too, whether or not they differ.
  std::memcpy(keys.data() + first, now + first, static_cast<std::size_t>(last - first + 1) * sizeof(MadKeyframe));
  return true;
}

// Looks for the sibling curves of the other axes. The result is kept for the pair of list index
// and shown name, so the same pair is searched again only once relatedKnown_ has been unset.
void CurveGraph::FindRelated(const CurveGraphInput& input) const {
  if (relatedKnown_ && relatedFor_ == input.listIndex && relatedName_ == input.shownName) return;
  relatedKnown_ = true;
  relatedFor_ = input.listIndex;
  relatedName_ = input.shownName;
  std::vector<Related> found;
  // Without a document, a curve or an axis letter the list found stays empty, which also drops the
  // siblings of the curve shown before.
  if (input.document != nullptr && input.curve != nullptr && AxisLetter(input.shownName) != 0) {
    const MadList<MadCurve>& curves = input.document->Curves;
    const int count = std::min(input.document->CurveCount, curves.Size());
    for (int i = 0; i < count && static_cast<int>(found.size()) < kMostRelated; ++i) {
      if (i == input.listIndex) continue;
      // List indices count from 0, while the list's call operator counts from 1.
      const std::string& name = curves(i + 1).Name;
      if (!AreAxisSiblings(input.shownName, name)) continue;
      found.push_back({i, ToScreenText(name), AxisColour(AxisLetter(name)), {}});
    }
  }
  const bool same = found.size() == related_.size() &&
                    std::equal(found.begin(), found.end(), related_.begin(), [](const Related& a, const Related& b) {
                      return a.listIndex == b.listIndex && a.name == b.name;
                    });
  if (same) return;
  related_ = std::move(found);
  // The copies go by position in related_, so they can't outlive the old list. Sync puts empty
  // ones in their place and fills them.
  relatedShown_.clear();
  sceneValid_ = false;
}

// Compares the document with the copies and takes over what changed: first the shown curve, then
// its siblings, then the markers. Changed keyframes of the same curve are only noted as a range,
// for UpdateScene to redraw a band; other changes unset sceneValid_, which calls for a whole new
// picture.
void CurveGraph::Sync(const CurveGraphInput& input) const {
  int first = 0;
  int last = -1;
  // TakeChanged has already updated the copy when it returns true, so the extremes and the framing
  // are updated from the new keyframes. It also returns false for no curve at all; Matches below
  // then keeps a graph that stays without one from being rebuilt each time.
  if (shown_.TakeChanged(input.curve, input.rotation, first, last)) {
    if (first <= last) {
      const int n = static_cast<int>(shown_.keys.size());
      extremes_.Update(shown_.keys.data(), n, shown_.rotation, first, last);
      framing_.Update(shown_.keys.data(), n, shown_.rotation, first, last);
      framed_ = framing_.Range();
      // Several changes may come before the next picture, so the range grows to hold them all: 5
      // to 7 followed by 2 to 3 gives 2 to 7.
      changedFrom_ = keysChanged_ ? std::min(changedFrom_, first) : first;
      changedTo_ = keysChanged_ ? std::max(changedTo_, last) : last;
      keysChanged_ = true;
    }
  } else if (!shown_.Matches(input.curve, input.rotation)) {
    shown_.Take(input.curve, input.rotation);
    const int n = static_cast<int>(shown_.keys.size());
    extremes_.Build(shown_.keys.data(), n, shown_.rotation);
    framing_.Build(shown_.keys.data(), n, shown_.rotation);
    framed_ = framing_.Range();
    sceneValid_ = false;
  }
  FindRelated(input);
  // The related curves as the picture shows them.
  if (relatedShown_.size() != related_.size()) {
    relatedShown_.assign(related_.size(), CurveCopy{});
    sceneValid_ = false;
  }
  for (std::size_t r = 0; r < related_.size(); ++r) {
    // The siblings found may be older than the document's present list, so an index past its end
    // counts as no curve and leaves an empty copy.
    const MadCurve* curve = input.document != nullptr && related_[r].listIndex < input.document->Curves.Size()
                                ? &input.document->Curves(related_[r].listIndex + 1)
                                : nullptr;
    const bool rotation = curve != nullptr && IsRotationCurveName(curve->Name);
    if (!relatedShown_[r].Matches(curve, rotation)) {
      relatedShown_[r].Take(curve, rotation);
      sceneValid_ = false;
    }
  }
  // The markers of the strip.
  const MadMarker* markers = nullptr;
  std::size_t markerCount = 0;
  if (input.document != nullptr) {
    markers = input.document->Markers.Data();
    markerCount =
        static_cast<std::size_t>(std::max(0, std::min(input.document->MarkerCount, input.document->Markers.Size())));
  }
  bool sameMarkers = markerCount == markersShown_.size();
  for (std::size_t m = 0; m < markerCount && sameMarkers; ++m) {
    const MadMarker& marker = markers[m];
    const MarkerCopy& copy = markersShown_[m];
    // The times are compared by their bytes: a NaN would differ from itself under == and make the
    // picture invalid at every call.
    sameMarkers = std::memcmp(&copy.start, &marker.StartTime, sizeof(float)) == 0 &&
                  std::memcmp(&copy.end, &marker.EndTime, sizeof(float)) == 0 &&
                  std::memcmp(&copy.loopStart, &marker.LoopStartTime, sizeof(float)) == 0 &&
                  std::memcmp(&copy.loopEnd, &marker.LoopEndTime, sizeof(float)) == 0 && copy.name == marker.Name;
  }
  if (!sameMarkers) {
    markersShown_.resize(markerCount);
    // Lanes in list order: a marker goes into the first lane where it neither
    // overlaps nor touches the one before, or into the last lane (where each
    // bar is drawn with a gap before it).
    std::vector<double> laneEnds;
    for (std::size_t m = 0; m < markerCount; ++m) {
      const MadMarker& marker = markers[m];
      // A marker whose end lies before its start takes up the same room as one the right way
      // round.
      const double lo = std::min(marker.StartTime, marker.EndTime);
      const double hi = std::max(marker.StartTime, marker.EndTime);
      // Markers 0 to 10, 5 to 15 and 12 to 20 go into lanes 0, 1 and 0. One starting at exactly 10
      // would not fit in lane 0 after the first, since touching counts as overlapping.
      std::size_t lane = 0;
      while (lane < laneEnds.size() && laneEnds[lane] >= lo) ++lane;
      if (lane == laneEnds.size() && laneEnds.size() < static_cast<std::size_t>(kMostLanes)) laneEnds.push_back(hi);
      if (lane >= laneEnds.size()) lane = laneEnds.size() - 1;
      // In the crowded last lane a short marker may end before an earlier one, so the later end is
      // kept.
      laneEnds[lane] = std::max(laneEnds[lane], hi);
      markersShown_[m] = {marker.StartTime,   marker.EndTime, marker.LoopStartTime,
                          marker.LoopEndTime, marker.Name,    static_cast<int>(lane)};
    }
    // The height of the strip follows from this count, so Sync has to run before LayoutFor.
    markerLanes_ = static_cast<int>(laneEnds.size());
    sceneValid_ = false;
  }
}

// A zoom holds only for the curve, list place and name it was set for. For another curve it is
// passed over but not discarded here, so it applies again when that curve comes back.
bool CurveGraph::ZoomApplies(const CurveGraphInput& input) const {
  return zoom_ && zoom_->listIndex == input.listIndex && zoom_->curve == input.curve &&
         zoom_->shownName == input.shownName;
}

CurveRange CurveGraph::RangeFor(const CurveGraphInput& input) const {
  if (ZoomApplies(input)) return zoom_->range;
  // The framing is built by Sync, which therefore has to come first.
  if (!framed_) framed_ = framing_.Range();
  return *framed_;
}

// Gives the kept layout while size, range, lanes, text font, frame rate and whether a curve is
// shown all stay the same, else works out a new one. The reference given is good only until the
// next rebuild, which replaces the object.
const CurveGraph::Layout& CurveGraph::LayoutFor(const CurveGraphInput& input) const {
  const CurveRange range = RangeFor(input);
  const bool shown = DrawnCount(input) >= 2;
  const QString fontKey = font().key();
  const int rate = input.document != nullptr ? std::max(input.document->FramesPerSecond, 0) : 0;
  if (layout_ && layout_->size == size() && layout_->range == range && layout_->lanes == markerLanes_ &&
      layout_->shown == shown && layout_->fontKey == fontKey && layout_->rate == rate) {
    return *layout_;
  }
  auto layout = std::make_unique<Layout>();
  layout->size = size();
  layout->fontKey = fontKey;
  layout->range = range;
  layout->lanes = markerLanes_;
  layout->shown = shown;
  layout->rate = rate;
  const QFontMetricsF metrics(font());
  // With text 16 high, a button 24 high and two lanes, the header is 30, a lane 20 and the strip
  // 44, so the plot starts at 76. In a widget 300 high it ends at 274.
  const double header = std::max(metrics.height(), static_cast<double>(frameButton_->sizeHint().height())) + 6.0;
  layout->laneHeight = std::ceil(metrics.height() + 4.0);
  const double stripHeight = markerLanes_ > 0 ? markerLanes_ * layout->laneHeight + 4.0 : 0.0;
  const double top = header + 2.0 + stripHeight;
  const double bottom = height() - (metrics.height() + 10.0);
  // A widget too small for its margins still gets a plot of one pixel, so the mapping never has a
  // zero or negative extent to work with. The width is held the same way.
  const double plotHeight = std::max(bottom - top, 1.0);
  if (shown)
    layout->valueTicks = Ticks(range.valueMin, range.valueMax, plotHeight, std::max(metrics.height() * 2.2, 24.0));
  for (const AxisTick& tick : layout->valueTicks) layout->valueLabels.push_back(QString::fromStdString(tick.label));
  // Room for the value labels; at least that of a typical one, so that the
  // plot area keeps its place while the view moves.
  double labelWidth = metrics.horizontalAdvance(QStringLiteral("-000.00"));
  for (const QString& label : layout->valueLabels) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
  // The width left for the plot depends on the value labels, so the value ticks have to be worked
  // out before the time ticks.
  const double left = labelWidth + 14.0;
  const double plotWidth = std::max(width() - 16.0 - left, 1.0);
  if (shown) {
    // In frames when the document has a rate, else in seconds.
    layout->timeTicks = FrameTicks(range.timeMin, range.timeMax, plotWidth, kTimeTickSpacing, rate);
    double widest = 0.0;
    for (const AxisTick& tick : layout->timeTicks) {
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    }
    // The labels' width is known only once there are ticks. If the widest doesn't fit the usual
    // spacing with a gap of 20, the ticks are chosen again further apart: a label 80 wide asks for
    // 100.
    if (widest + 20.0 > kTimeTickSpacing)
      layout->timeTicks = FrameTicks(range.timeMin, range.timeMax, plotWidth, widest + 20.0, rate);
  }
  for (const AxisTick& tick : layout->timeTicks) layout->timeLabels.push_back(QString::fromStdString(tick.label));
  layout->plot = QRectF(left, top, plotWidth, plotHeight);
  layout->strip = stripHeight > 0.0 ? QRectF(left, header + 2.0, plotWidth, stripHeight - 2.0) : QRectF();
  layout->mapping = PlotMapping(ui::PlotRect{left, top, plotWidth, plotHeight}, range);
  layout_ = std::move(layout);
  // The old picture was drawn with the old mapping, so no band of it can be kept.
  sceneValid_ = false;
  return *layout_;
}

const CurveGraph::Layout& CurveGraph::SyncedLayout(const CurveGraphInput& input) const {
  Sync(input);
  return LayoutFor(input);
}

CurveRange CurveGraph::VisibleRange() const {
  const CurveGraphInput input = Input();
  Sync(input);
  return RangeFor(input);
}

// The range is normalised before it is stored, together with what ZoomApplies compares. The layout
// is not touched here: LayoutFor notices the new range when it is next asked.
void CurveGraph::SetZoom(const CurveGraphInput& input, const CurveRange& range) {
  zoom_ = Zoom{Normalised(range), input.listIndex, input.curve, input.shownName};
  update();
}

void CurveGraph::SetVisibleRange(const CurveRange& range) { SetZoom(Input(), range); }

void CurveGraph::FrameAll() {
  zoom_.reset();
  update();
}

// Also true while a zoom set for another curve is still held.
bool CurveGraph::IsFramed() const { return !ZoomApplies(Input()); }

QRectF CurveGraph::PlotRect() const { return SyncedLayout(Input()).plot; }

QRectF CurveGraph::MarkerStripRect() const { return SyncedLayout(Input()).strip; }

QPointF CurveGraph::ToPixel(CurvePoint point) const { return SyncedLayout(Input()).Map(point.time, point.value); }

CurvePoint CurveGraph::FromPixel(QPointF pixel) const { return SyncedLayout(Input()).Unmap(pixel); }

// Takes the 1-based number of a keyframe. Gives nothing when fewer than two keyframes are drawn,
// the number is out of range or the keyframe is not finite; a pixel outside the plot is still
// given.
std::optional<QPointF> CurveGraph::KeyframePixel(int number) const {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (n < 2 || number < 1 || number > n) return std::nullopt;
  const MadKeyframe& key = input.curve->Keyframes.Data()[number - 1];
  const double value = PlottedValue(key.Value, input.rotation);
  if (!Finite(key.Time) || !Finite(value)) return std::nullopt;
  return SyncedLayout(input).Map(key.Time, value);
}

// Gives the 1-based number of the keyframe nearest to the pixel within kPickRadius, or 0 for none.
int CurveGraph::KeyframeAt(QPointF pixel) const {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (n < 2) return 0;
  const Layout& layout = SyncedLayout(input);
  // The margin lets a keyframe on the plot's edge be picked from just outside it.
  if (!layout.plot.adjusted(-kPickRadius, -kPickRadius, kPickRadius, kPickRadius).contains(pixel)) return 0;
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  int nearest = 0;
  double nearestDistance = kPickRadius * kPickRadius;
  for (int i = 0; i < n; ++i) {
    const QPointF p = layout.Map(keys[i].Time, PlottedValue(keys[i].Value, input.rotation));
    if (!Finite(p)) continue;
    const double dx = p.x() - pixel.x();
    const double dy = p.y() - pixel.y();
    const double distance = dx * dx + dy * dy;
    // Distances are squared, so no root is needed. The first hit may lie exactly on the radius;
    // after that only a strictly nearer one counts, so of keyframes at the same place the lowest
    // number wins.
    if (distance <= nearestDistance && (nearest == 0 || distance < nearestDistance)) {
      nearest = i + 1;
      nearestDistance = distance;
    }
  }
  return nearest;
}

// Draws the whole picture from the copies, which Sync has to have brought up to date.
void CurveGraph::BuildScene(const CurveGraphInput& input, double deviceScale) {
  // Has to come before sceneValid_ is set below, because a rebuilt layout unsets it.
  const Layout& layout = LayoutFor(input);
  // The pixmap is sized in device pixels: a widget of 400 by 300 at a scale of 2 needs 800 by 600.
  const QSize pixels = size() * deviceScale;
  if (scene_.size() != pixels) scene_ = QPixmap(pixels);  // else drawn over
  scene_.setDevicePixelRatio(deviceScale);
  sceneScale_ = deviceScale;
  sceneValid_ = true;
  // The whole picture shows every change noted so far, so the range starts afresh.
  keysChanged_ = false;
  ++picture_.sceneBuilds;
  if (DrawnCount(input) >= 2) PrepareCurve(layout, deviceScale);
  PaintScene(input, deviceScale, nullptr);
}

// Builds the polyline whole, but the marks only from the keyframe given on, continuing what
// marks_, markKeys_ and markCells_ hold from the last call.
void CurveGraph::PrepareCurve(const Layout& layout, double deviceScale, int from) {
  BuildCurvePolyline(shown_.keys.data(), static_cast<int>(shown_.keys.size()), shown_.rotation, layout.mapping,
                     deviceScale, polyline_, &extremes_);
  // The length is judged in device pixels: 5000 at a scale of 2 counts as 10000.
  widePen_ = polyline_.Length() * deviceScale <= kWidePenLength;
  SpacedMarks(shown_.keys.data(), static_cast<int>(shown_.keys.size()), shown_.rotation, layout.mapping, 3.0,
              kMarkSpacing, marks_, markKeys_, markCells_, from);
}

// Redraws only the upright band in which the changed keyframes alter the picture, and returns the
// area of the widget to repaint: all of it, the band, or nothing when no visible pixel changed. It
// relies on changedFrom_ as Sync left it.
QRect CurveGraph::UpdateScene(const CurveGraphInput& input) {
  keysChanged_ = false;
  const Layout& layout = LayoutFor(input);  // a new view has drawn the picture anew
  const double deviceScale = sceneScale_;
  if (!sceneValid_ || DrawnCount(input) < 2 || !layout.shown) {
    // No band can be drawn here, so the picture is left marked as invalid.
    sceneValid_ = false;
    return rect();
  }
  // The old polyline is only compared with, so it can be swapped away. The marks are copied
  // instead, because PrepareCurve goes on from those still in marks_.
  std::swap(oldPolyline_, polyline_);
  oldMarks_ = marks_;
  const bool wasWide = widePen_;
  // The layout and the count are those of the picture: the marks before the
  // first changed keyframe stay.
  PrepareCurve(layout, deviceScale, changedFrom_);
  // Where the new polyline and marks differ from the old: the lines to the
  // points that differ, and the marks that differ.
  const std::vector<PlotPoint>& before = oldPolyline_.points;
  const std::vector<PlotPoint>& after = polyline_.points;
  const auto same = [](PlotPoint a, PlotPoint b) { return std::memcmp(&a, &b, sizeof(PlotPoint)) == 0; };
  // A wide line is stroked in pieces of a fixed number of points from the
  // start of each polyline: the pieces after a change of the count move.
  // Marks are drawn small where they crowd: a change of their size shows everywhere.
  const auto crowded = [&](std::size_t marks) { return static_cast<double>(marks) > layout.plot.width() / 2.0; };
  // In these cases pixels far from the changed keyframes may differ too, so a band is not enough.
  // Marks count as crowded above one for every two pixels: more than 300 on a plot 600 wide.
  if (wasWide != widePen_ || oldPolyline_.runStarts != polyline_.runStarts ||
      (widePen_ && before.size() != after.size()) || crowded(oldMarks_.size()) != crowded(marks_.size())) {
    BuildScene(input, deviceScale);
    return rect();
  }
  // An empty span, with left above right, which any first point replaces on both sides.
  double left = std::numeric_limits<double>::infinity();
  double right = -left;
  const auto take = [&](double x) {
    left = std::min(left, x);
    right = std::max(right, x);
  };
  // Finds what two lists share at the head and at the tail, and takes in the x of what lies
  // between, in both the old and the new list: the old place has to be cleared and the new one
  // drawn.
  const auto differences = [&](const std::vector<PlotPoint>& a, const std::vector<PlotPoint>& b, int reach) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && same(a[head], b[head])) ++head;
    // The tail may not run into the head. From A B C to A B B C the head is 2 and the tail 1,
    // which leaves nothing between in the first list and one B in the second.
    std::size_t tail = 0;
    while (tail < a.size() - std::min(head, a.size()) && tail < b.size() - std::min(head, b.size()) &&
           same(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
      ++tail;
    }
    for (const std::vector<PlotPoint>* list : {&a, &b}) {
      const std::size_t size = list->size();
      // Lists of equal length with nothing between are the same. With unequal lengths even the
      // list without a point between goes on, since the line that joined its neighbours is
      // replaced.
      if (head + tail >= size && a.size() == b.size()) continue;
      // The changed points and, for lines, the points joined to them.
      const std::size_t from = head >= static_cast<std::size_t>(reach) ? head - static_cast<std::size_t>(reach) : 0;
      const std::size_t to = std::min(size, size - tail + static_cast<std::size_t>(reach));
      for (std::size_t i = from; i < to; ++i) take((*list)[i].x);
    }
  };
  differences(before, after, 1);
  // The stroke reaches beyond its points, so the band is widened by more than the pen's width.
  const double linePad = widePen_ ? kCurveWidth + 2.0 : 2.0;
  double lineLeft = left - linePad;
  double lineRight = right + linePad;
  // The span starts empty again because marks need other margins than the line.
  left = std::numeric_limits<double>::infinity();
  right = -left;
  differences(oldMarks_, marks_, 0);
  // Marks are drawn from their pixel to kMarkerSize + 2 wide around it.
  lineLeft = std::min(lineLeft, left - kMarkerSize);
  lineRight = std::max(lineRight, right + kMarkerSize + 1.0);
  // If only the line or only the marks changed, the infinite ends of the other fall out in min and
  // max. If neither did, left stays above right.
  if (!(lineLeft <= lineRight)) return {};  // nothing that shows changed
  const QRectF& plot = layout.plot;
  // Only x is tracked, so the band takes the plot's full height. It is rounded outwards to whole
  // pixels and then cut to the plot.
  const QRect band = QRectF(lineLeft, plot.top(), lineRight - lineLeft, plot.height())
                         .toAlignedRect()
                         .intersected(plot.toAlignedRect());
  // The change lies wholly to the left or right of the visible range.
  if (band.isEmpty()) return {};
  // A band counts as a build of the picture as well as a band.
  ++picture_.sceneBuilds;
  ++picture_.bandBuilds;
  PaintScene(input, deviceScale, &band);
  return band;
}

}  // namespace orbel::ui
