#pragma once

#include <cstdint>
#include <string>

#include "MadKeyframe.h"
#include "MadList.h"

namespace orbel {

// One animation curve. A name that contains "rotate" in any letter case marks
// a rotation curve, whose values are radians.
struct MadCurve {
  std::string Name;
  int32_t KeyframeCount = 0;
  MadList<MadKeyframe> Keyframes;
  int32_t PreInfinity = 0;
  int32_t PostInfinity = 0;

  bool operator==(const MadCurve&) const = default;
};

}  // namespace orbel
