#pragma once

#include <cstdint>
#include <string>

#include "MadJointMap.h"
#include "MadList.h"

namespace orbel {

// One animation marker: a named time range with a loop range and its joint maps.
struct MadMarker {
  std::string Name;
  float StartTime = 0.0f;
  float EndTime = 0.0f;
  float LoopStartTime = 0.0f;
  float LoopEndTime = 0.0f;
  int32_t JointCount = 0;
  MadList<MadJointMap> JointMaps;

  bool operator==(const MadMarker&) const = default;
};

}  // namespace orbel
