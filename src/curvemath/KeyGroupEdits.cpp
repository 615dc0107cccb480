/*
 * Limits how far a selected group of keyframes can move or scale in time, and builds the scaled
 * keyframes. Each limit function runs a bisection over the matching order check, starting from the
 * change that does nothing: offset 0 or factor 1. ScaledInTime and ScaledInValue apply the factor
 * they are given without checking order, so a time factor has to be limited beforehand.
 */
#include "KeyGroupEdits.h"

#include <cmath>

#include "HermiteCurve.h"
#include "Tangents.h"

namespace orbel {

namespace {

// Whether the times `newTime` gives the group keep their order with their
// neighbours (see the header).
template <typename NewTime>
bool KeepsOrder(const MadKeyframe* keys, int count, const std::vector<int>& selected, NewTime newTime) {
  // Each pair (i, i + 1) with i or i + 1 selected, once.
  for (std::size_t s = 0; s < selected.size(); ++s) {
    const int k = selected[s];
    // With 2 and 3 selected, the pairs (1, 2), (2, 3) and (3, 4) are tested; (2, 3) is handled at
    // k = 2 and skipped at k = 3. This relies on `selected` being ascending.
    const bool beforeSelected = s > 0 && selected[s - 1] == k - 1;
    const bool afterSelected = s + 1 < selected.size() && selected[s + 1] == k + 1;
    for (const int i : {k - 1, k}) {
      if (i < 0 || i + 1 >= count) continue;
      if (i == k - 1 && beforeSelected) continue;  // checked with the keyframe before
      const double a = keys[i].Time;
      const double b = keys[i + 1].Time;
      if (!(a <= b)) continue;  // already back, or not finite
      const bool firstMoves = i == k;
      const bool secondMoves = i + 1 == k || afterSelected;
      const double na = firstMoves ? newTime(a) : a;
      const double nb = secondMoves ? newTime(b) : b;
      if (!std::isfinite(na) || !std::isfinite(nb)) return false;
      // Comparing the rounded results also catches times that merge: 0 and 1e-9 moved by 1e9
      // become equal, which is refused.
      if (a < b ? !(na < nb) : !(na <= nb)) return false;
    }
  }
  return true;
}

// The value nearest to `target`, from `from` toward it, for which `keeps` holds,
// given that it holds at `from`.
template <typename Keeps>
double Nearest(double from, double target, Keeps keeps) {
  // Trying the whole target first returns an allowed change exactly, without rounding it through a
  // fraction.
  if (keeps(target)) return target;
  double good = 0.0;  // fractions of the way from `from` to `target`
  double bad = 1.0;
  for (int step = 0; step < 64; ++step) {
    const double middle = (good + bad) / 2.0;
    if (middle == good || middle == bad) break;
    // `good` always holds and `bad` always fails. With times 0 and 1, the first selected and an
    // offset of 4, the fractions 0.5 and 0.25 fail and 0.125 holds, so the result closes in on 1
    // from below.
    if (keeps(from + (target - from) * middle)) {
      good = middle;
    } else {
      bad = middle;
    }
  }
  return from + (target - from) * good;
}

}  // namespace

bool OffsetKeepsOrder(const MadKeyframe* keys, int count, const std::vector<int>& selected, double offset) {
  // Needed for the search's starting point to hold: a selected infinite time would otherwise fail
  // even an offset of 0.
  if (offset == 0.0) return true;
  return KeepsOrder(keys, count, selected, [offset](double t) { return t + offset; });
}

double LimitTimeOffset(const MadKeyframe* keys, int count, const std::vector<int>& selected, double offset) {
  if (!std::isfinite(offset)) return 0.0;
  return Nearest(0.0, offset, [&](double o) { return OffsetKeepsOrder(keys, count, selected, o); });
}

double ScaledTime(double time, double anchor, double factor) { return anchor + (time - anchor) * factor; }

bool ScaleKeepsOrder(const MadKeyframe* keys, int count, const std::vector<int>& selected, double anchor,
                     double factor) {
  if (factor == 1.0) return true;
  // A factor of 0 would merge all times and a negative one would reverse them.
  if (!(factor > 0.0) || !std::isfinite(factor)) return false;
  return KeepsOrder(keys, count, selected, [=](double t) { return ScaledTime(t, anchor, factor); });
}

double LimitTimeScale(const MadKeyframe* keys, int count, const std::vector<int>& selected, double anchor,
                      double factor) {
  if (!std::isfinite(factor) || !std::isfinite(anchor)) return 1.0;
  return Nearest(1.0, factor, [&](double f) { return ScaleKeepsOrder(keys, count, selected, anchor, f); });
}

// A slope of 1 with times scaled by 2 becomes 0.5, the vector (0.894, 0.447).
void ScaleTangentTime(float& x, float& y, double factor) { SlopeTangent(PlottedSlope(x, y, false) / factor, x, y); }

void ScaleTangentValue(float& x, float& y, double factor) { SlopeTangent(PlottedSlope(x, y, false) * factor, x, y); }

MadKeyframe ScaledInTime(const MadKeyframe& key, double anchor, double factor) {
  MadKeyframe scaled = key;
  // Returning early avoids rebuilding the tangents, which could change their bits.
  if (factor == 1.0) return scaled;
  scaled.Time = ScaledTime(key.Time, anchor, factor);
  ScaleTangentTime(scaled.InTangentX, scaled.InTangentY, factor);
  ScaleTangentTime(scaled.OutTangentX, scaled.OutTangentY, factor);
  return scaled;
}

MadKeyframe ScaledInValue(const MadKeyframe& key, double anchor, double factor, bool rotation) {
  MadKeyframe scaled = key;
  if (factor == 1.0) return scaled;
  // The anchor is in plotted units: 180 degrees scaled by 0.5 about 90 becomes 135, then goes back
  // to radians.
  scaled.Value = StoredValue(anchor + (PlottedValue(key.Value, rotation) - anchor) * factor, rotation);
  ScaleTangentValue(scaled.InTangentX, scaled.InTangentY, factor);
  ScaleTangentValue(scaled.OutTangentX, scaled.OutTangentY, factor);
  return scaled;
}

}  // namespace orbel
