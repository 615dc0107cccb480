/*
 * Builds keyframes with new tangents, as copies that leave the caller's list unchanged.
 * WithTangentTool takes its directions from lines between neighbours through LineTangent, or from
 * the in-tangent already there. KeyframeOnCurve samples the curve's value and slope instead and
 * makes a unit vector of the slope with SlopeTangent.
 */
#include "TangentTools.h"

#include <algorithm>
#include <cmath>

#include "HermiteCurve.h"
#include "Tangents.h"

namespace orbel {

namespace {

void SetIn(MadKeyframe& key, float x, float y) {
  key.InTangentX = x;
  key.InTangentY = y;
}
void SetOut(MadKeyframe& key, float x, float y) {
  key.OutTangentX = x;
  key.OutTangentY = y;
}

}  // namespace

MadKeyframe WithTangentTool(const MadKeyframe* keys, int count, int index, TangentTool tool) {
  // `index` must lie in 0 to count - 1, as it is used at once.
  MadKeyframe key = keys[index];
  const MadKeyframe* before = index > 0 ? &keys[index - 1] : nullptr;
  const MadKeyframe* after = index + 1 < count ? &keys[index + 1] : nullptr;
  float x = 1.0f;
  float y = 0.0f;
  switch (tool) {
    case TangentTool::Flat:
      SetIn(key, 1.0f, 0.0f);
      SetOut(key, 1.0f, 0.0f);
      break;
    case TangentTool::Linear: {
      const MadKeyframe& inFrom = before != nullptr ? *before : key;
      const MadKeyframe& inTo = before != nullptr ? key : (after != nullptr ? *after : key);
      const MadKeyframe& outFrom = after != nullptr ? key : (before != nullptr ? *before : key);
      const MadKeyframe& outTo = after != nullptr ? *after : key;
      // A lone keyframe would give a line from itself to itself, whose zero time step means a
      // vertical tangent, so it is made flat instead.
      if (before == nullptr && after == nullptr) {
        SetIn(key, 1.0f, 0.0f);
        SetOut(key, 1.0f, 0.0f);
        break;
      }
      // These references may point to `key` itself; setting its in-tangent does not disturb the
      // second line, which depends on times and values only.
      if (LineTangent(inFrom, inTo, x, y)) SetIn(key, x, y);
      if (LineTangent(outFrom, outTo, x, y)) SetOut(key, x, y);
      break;
    }
    case TangentTool::Smooth: {
      if (before == nullptr && after == nullptr) {
        SetIn(key, 1.0f, 0.0f);
        SetOut(key, 1.0f, 0.0f);
        break;
      }
      const MadKeyframe& from = before != nullptr ? *before : key;
      const MadKeyframe& to = after != nullptr ? *after : key;
      // The keyframe's own value plays no part between two neighbours: for (0, 0), (1, 5), (2, 2)
      // the slope is 1.
      if (LineTangent(from, to, x, y)) {
        SetIn(key, x, y);
        SetOut(key, x, y);
      }
      break;
    }
    case TangentTool::Align: {
      const double ix = key.InTangentX;
      const double iy = key.InTangentY;
      const double length = std::hypot(ix, iy);
      // Dividing by the length gives a unit vector: (3, 4) becomes (0.6, 0.8).
      if (length > 0.0 && std::isfinite(length))
        SetOut(key, static_cast<float>(ix / length), static_cast<float>(iy / length));
      break;
    }
  }
  return key;
}

std::optional<MadKeyframe> KeyframeOnCurve(const MadKeyframe* keys, int count, double time) {
  if (count <= 0 || !std::isfinite(time) || !TimesNeverGoBack(keys, count)) return std::nullopt;
  const MadKeyframe* at =
      std::lower_bound(keys, keys + count, time, [](const MadKeyframe& key, double t) { return key.Time < t; });
  // lower_bound gives the first keyframe not before `time`, so this one comparison finds any
  // keyframe already there.
  if (at != keys + count && at->Time == time) return std::nullopt;
  // In stored units: the graph's plotted curve is this one scaled.
  const double value = CurveValueAt(keys, count, time, false);
  // No keyframe lies at `time`, so the slopes from left and right agree, and outside the keyframes
  // the slope is 0.
  const double slope = CurveSlopeAt(keys, count, time, false, false);
  if (!std::isfinite(value)) return std::nullopt;
  MadKeyframe key;
  key.Time = time;
  key.Value = value;
  float x = 1.0f;
  float y = 0.0f;
  // Without a finite slope the tangents stay flat at (1, 0).
  if (std::isfinite(slope)) SlopeTangent(slope, x, y);
  SetIn(key, x, y);
  SetOut(key, x, y);
  return key;
}

}  // namespace orbel
