#pragma once

#include <vector>

#include "MadKeyframe.h"

namespace orbel {

// Moving and scaling a group of keyframes of a curve together, as the curve
// graph does with its selection. `selected` are 0-based positions among the
// first `count` of `keys`, ascending, none twice.
//
// Keyframes keep their order: for every pair of neighbours in list order of
// which at least one is in the group and whose times were in order (the
// first not later than the second), the times stay in that order, and
// neighbours that were strictly in order stay strictly in order. A pair
// whose times already went back is not held.

// The group's times moved by `offset`: whether they keep their order.
bool OffsetKeepsOrder(const MadKeyframe* keys, int count, const std::vector<int>& selected, double offset);
// The offset nearest to `offset`, between 0 and it, by which the group's
// times can move and keep their order: `offset` itself when it keeps it,
// else the move stops just before a keyframe would reach a neighbour's time.
double LimitTimeOffset(const MadKeyframe* keys, int count, const std::vector<int>& selected, double offset);

// A time scaled by `factor` about `anchor`: anchor + (time - anchor) * factor.
double ScaledTime(double time, double anchor, double factor);
// The group's times scaled so: whether they keep their order.
bool ScaleKeepsOrder(const MadKeyframe* keys, int count, const std::vector<int>& selected, double anchor,
                     double factor);
// The factor nearest to `factor`, between 1 and it, by which the group's
// times can be scaled about `anchor` and keep their order; never 0 or below.
double LimitTimeScale(const MadKeyframe* keys, int count, const std::vector<int>& selected, double anchor,
                      double factor);

// A tangent turned with its curve when the times are scaled by `factor` (its
// drawn slope divided by it) or the values (multiplied by it); a unit vector
// in single precision again, as SlopeTangent makes it.
void ScaleTangentTime(float& x, float& y, double factor);
void ScaleTangentValue(float& x, float& y, double factor);

// A keyframe of the group with its time scaled about `anchor`, or its value
// scaled about `anchor` in plotted units (degrees on a rotation curve), and
// both tangents turned with it, so that the scaled curve is the original
// curve scaled. A factor of exactly 1 gives the keyframe bit for bit.
MadKeyframe ScaledInTime(const MadKeyframe& key, double anchor, double factor);
MadKeyframe ScaledInValue(const MadKeyframe& key, double anchor, double factor, bool rotation);

}  // namespace orbel
