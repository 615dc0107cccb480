/*
 * Moves one keyframe and recomputes just the tangents derived from it. The order matters: the
 * affected keyframes are copied first, then the new time and value are written, then the tangents
 * are computed from them, and last the before and after states are recorded.
 */
#include "KeyframeEdits.h"

#include <algorithm>
#include <array>

#include "Tangents.h"

namespace orbel {

void MoveKeyframe(MadDocument& doc, int32_t curvePosition, int32_t key, double time, double value,
                  MadChangeSet* changes) {
  if (curvePosition < 1 || curvePosition > doc.Curves.Size()) return;
  MadCurve& curve = doc.Curves(curvePosition);
  const int32_t n = std::min(curve.KeyframeCount, curve.Keyframes.Size());
  std::array<int32_t, 3> dependent{};
  // Positions here are 1-based: in a curve of 5, moving keyframe 4 affects 3, 4 and 5.
  const int count = TangentsDependingOn(n, key, dependent);
  if (count == 0) return;
  MadKeyframe* data = curve.Keyframes.Data();
  // The moved keyframe is always among those whose tangents depend on it.
  std::array<MadKeyframe, 3> before{};
  for (int i = 0; i < count; ++i)
    before[static_cast<std::size_t>(i)] = data[dependent[static_cast<std::size_t>(i)] - 1];
  data[key - 1].Time = time;
  data[key - 1].Value = value;
  for (int i = 0; i < count; ++i) RecomputeTangentAt(curve, dependent[static_cast<std::size_t>(i)]);
  if (changes == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int32_t k = dependent[static_cast<std::size_t>(i)];
    changes->Keyframe(curvePosition, k, before[static_cast<std::size_t>(i)], data[k - 1]);
  }
}

}  // namespace orbel
