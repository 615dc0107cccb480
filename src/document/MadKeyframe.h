#pragma once

namespace orbel {

// One key of a curve. The fields are in file order and the record has exactly
// the 32-byte layout of a keyframe in the CURV chunk, so that whole keyframe
// lists can be moved to and from the file in one copy on little-endian hosts.
struct MadKeyframe {
  double Time = 0.0;
  double Value = 0.0;  // radians for rotation curves
  float InTangentX = 0.0f;
  float InTangentY = 0.0f;
  float OutTangentX = 0.0f;
  float OutTangentY = 0.0f;

  bool operator==(const MadKeyframe&) const = default;
};

static_assert(sizeof(MadKeyframe) == 32, "MadKeyframe must match the 32-byte file record");

}  // namespace orbel
