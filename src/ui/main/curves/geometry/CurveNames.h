#pragma once

#include <string_view>

#include "RotationCurves.h"

namespace orbel::ui {

// Rotation curves are plotted in degrees (IsRotationCurveName).
using orbel::IsRotationCurveName;

// The axis letter a curve name ends in (X, Y or Z, in either case), or 0.
char AxisLetter(std::string_view name);

// True when two names differ only in their final axis letter, as
// Hip_RotateX, Hip_RotateY and Hip_RotateZ do.
bool AreAxisSiblings(std::string_view a, std::string_view b);

}  // namespace orbel::ui
