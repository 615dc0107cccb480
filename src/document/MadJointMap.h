#pragma once

#include <cstdint>
#include <string>

#include "MadList.h"

namespace orbel {

// One joint of a marker: a joint name and the channel indices that tie it to
// curves (index k stands for the curve at position k + 1).
struct MadJointMap {
  std::string Name;
  int32_t IndexCount = 0;
  MadList<int32_t> ChannelIndices;

  bool operator==(const MadJointMap&) const = default;
};

}  // namespace orbel
