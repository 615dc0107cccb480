#pragma once

#include <string_view>

namespace orbel::ui {

// A rotation curve holds radians and is plotted in degrees: its name, as the
// curve list shows it, contains "rotate" in any letter case.
bool IsRotationCurveName(std::string_view shownName);

// The axis letter a curve name ends in (X, Y or Z, in either case), or 0.
char AxisLetter(std::string_view name);

// True when two names differ only in their final axis letter, as
// Hip_RotateX, Hip_RotateY and Hip_RotateZ do.
bool AreAxisSiblings(std::string_view a, std::string_view b);

}  // namespace orbel::ui
