#pragma once

#include <vector>

#include "MadKeyframe.h"
#include "PlotMapping.h"

namespace orbel::ui {

// Framing all leaves this share of the span free at each end.
inline constexpr double kFramePadding = 0.08;

// The range that shows the whole drawn curve of the first `count` keyframes:
// every keyframe with a finite time and value, and the highest and lowest
// points of the segments between them (a segment can overshoot its ends),
// padded at both ends. Segments with a steep (vertical) end tangent are
// framed by their ends only. A single time or a flat curve gets a span of its own;
// without any finite keyframe the result is the default range.
CurveRange FramedRange(const MadKeyframe* keys, int count, bool rotation);

// The range that shows keyframes `indices` (0-based, of the first `count`)
// padded as FramedRange pads: their points only, not the segments between
// them. Indices out of range and keyframes without a finite time and value
// are left out; with none left the result is the default range.
CurveRange FramedKeyframes(const MadKeyframe* keys, int count, const std::vector<int>& indices, bool rotation);

// The same range, kept up to date as keyframes change: a tree of what each
// keyframe and the segment after it add to the range, so that a change of a
// few keyframes costs a few steps up the tree. Range() is always exactly
// FramedRange of the keyframes last given.
class FramingTree {
 public:
  void Build(const MadKeyframe* keys, int count, bool rotation);
  // Keyframes first..last (0-based) of the same `count` changed.
  void Update(const MadKeyframe* keys, int count, bool rotation, int first, int last);
  CurveRange Range() const;

  // The extent keyframe i and the segment after it add: empty (lo > hi) for
  // a keyframe without a finite time and value.
  struct Extent {
    double timeLo, timeHi, valueLo, valueHi;
  };

 private:
  int count_ = 0;
  std::vector<Extent> tree_;  // leaves at count_ + i
};

}  // namespace orbel::ui
