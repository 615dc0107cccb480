#pragma once

#include <string_view>

namespace orbel {

// A rotation curve holds radians, which the editor shows in degrees: its name,
// as the curve list shows it, contains "rotate" in any letter case.
bool IsRotationCurveName(std::string_view shownName);

}  // namespace orbel
