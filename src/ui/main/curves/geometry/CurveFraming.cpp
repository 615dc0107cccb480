#include "CurveFraming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "HermiteCurve.h"
#include "SegmentTree.h"

namespace orbel::ui {

namespace {

// The extent lo..hi, padded; a single value gets a span of its own.
void PadAxis(double& lo, double& hi) {
  const double mid = lo * 0.5 + hi * 0.5;
  double half = hi * 0.5 - lo * 0.5;
  if (half <= std::abs(mid) * 1e-9) {
    half = std::max(std::abs(mid) * 0.1, 1.0);
  } else {
    half *= 1.0 + 2.0 * kFramePadding;
  }
  lo = mid - half;
  hi = mid + half;
}

FramingTree::Extent ExtentOf(const MadKeyframe* keys, int count, int i, bool rotation) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double time = keys[i].Time;
  const double value = PlottedValue(keys[i].Value, rotation);
  if (!std::isfinite(time) || !std::isfinite(value)) return {kInf, -kInf, kInf, -kInf};
  FramingTree::Extent extent{time, time, value, value};
  if (i + 1 >= count) return extent;
  // The segment to the next keyframe, as it is drawn.
  const MadKeyframe& next = keys[i + 1];
  const double span = next.Time - time;
  const double outSlope = PlottedSlope(keys[i].OutTangentX, keys[i].OutTangentY, rotation);
  const double inSlope = PlottedSlope(next.InTangentX, next.InTangentY, rotation);
  const HermiteSegment segment{value, PlottedValue(next.Value, rotation), span * outSlope, span * inSlope};
  if (!std::isfinite(segment.y1) || !std::isfinite(segment.t0) || !std::isfinite(segment.t1)) return extent;
  // One that leaves or reaches a keyframe steeply shoots as far as the
  // steepest slope drawn takes it, which tells nothing about the curve:
  // only its ends are framed.
  const double steep = PlottedValue(kSteepestSlope, rotation);
  if (std::abs(outSlope) >= steep || std::abs(inSlope) >= steep) return extent;
  if (segment.Monotonic()) return extent;
  std::array<double, 2> turns{};
  const int turning = segment.TurningPoints(turns);
  for (int k = 0; k < turning; ++k) {
    const double extreme = segment.At(turns[static_cast<std::size_t>(k)]);
    if (!std::isfinite(extreme)) continue;
    extent.valueLo = std::min(extent.valueLo, extreme);
    extent.valueHi = std::max(extent.valueHi, extreme);
  }
  return extent;
}

FramingTree::Extent Combined(const FramingTree::Extent& a, const FramingTree::Extent& b) {
  return {std::min(a.timeLo, b.timeLo), std::max(a.timeHi, b.timeHi), std::min(a.valueLo, b.valueLo),
          std::max(a.valueHi, b.valueHi)};
}

// The framed range of the extent of the whole curve. The extents are combined
// by minimum and maximum only, which give the same in any order.
CurveRange RangeOf(FramingTree::Extent all) {
  CurveRange range;
  if (all.timeLo > all.timeHi) return range;  // no finite keyframe
  PadAxis(all.timeLo, all.timeHi);
  PadAxis(all.valueLo, all.valueHi);
  return Normalised({all.timeLo, all.timeHi, all.valueLo, all.valueHi});
}

}  // namespace

CurveRange FramedRange(const MadKeyframe* keys, int count, bool rotation) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  FramingTree::Extent all{kInf, -kInf, kInf, -kInf};
  for (int i = 0; i < count; ++i) all = Combined(all, ExtentOf(keys, count, i, rotation));
  return RangeOf(all);
}

CurveRange FramedKeyframes(const MadKeyframe* keys, int count, const std::vector<int>& indices, bool rotation) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  FramingTree::Extent all{kInf, -kInf, kInf, -kInf};
  for (int i : indices) {
    if (i < 0 || i >= count) continue;
    const double time = keys[i].Time;
    const double value = PlottedValue(keys[i].Value, rotation);
    if (std::isfinite(time) && std::isfinite(value)) all = Combined(all, {time, time, value, value});
  }
  return RangeOf(all);
}

void FramingTree::Build(const MadKeyframe* keys, int count, bool rotation) {
  count_ = std::max(count, 0);
  tree_.resize(2 * static_cast<std::size_t>(count_));
  const auto leaves = static_cast<std::size_t>(count_);
  for (int i = 0; i < count_; ++i) tree_[leaves + static_cast<std::size_t>(i)] = ExtentOf(keys, count, i, rotation);
  for (std::size_t n = leaves; n-- > 1;) tree_[n] = Combined(tree_[2 * n], tree_[2 * n + 1]);
}

void FramingTree::Update(const MadKeyframe* keys, int count, bool rotation, int first, int last) {
  if (count != count_ || first < 0 || last >= count || first > last) {
    Build(keys, count, rotation);
    return;
  }
  // A keyframe's extent takes in the segment after it: the one before the
  // first changed keyframe changes too.
  first = std::max(first - 1, 0);
  const auto leaves = static_cast<std::size_t>(count_);
  for (int i = first; i <= last; ++i) tree_[leaves + static_cast<std::size_t>(i)] = ExtentOf(keys, count, i, rotation);
  RecombineAbove(leaves, static_cast<std::size_t>(first), static_cast<std::size_t>(last),
                 [this](std::size_t n) { tree_[n] = Combined(tree_[2 * n], tree_[2 * n + 1]); });
}

CurveRange FramingTree::Range() const {
  if (count_ == 0) return CurveRange{};
  return RangeOf(tree_[1]);  // the root, or the only leaf
}

}  // namespace orbel::ui
