#pragma once

#include <array>
#include <cstdint>

#include "MadCurve.h"

namespace orbel {

// Sets the in- and out-tangents of every keyframe of `curve` from the slope to
// its neighbour, overwriting whatever they held.
//
// Keyframe i (in list order, never sorted by time) takes the line to keyframe
// i + 1; the last keyframe takes the line from the one before it. With
// dv and dt the differences of Value and Time along that line, the angle is
// the quarter turn 1.5707963705062866 when dt is exactly 0 (whatever dv), and
// arctan(dv / dt) otherwise, so the tangent points toward later times also
// when the next keyframe lies earlier. Both tangents become
// (cos angle, sin angle), each rounded to a float.
//
// Bounds of the routine:
// - It works on the first KeyframeCount keyframes, and never on more than the
//   list holds. No keyframe: nothing changes.
// - A single keyframe has no neighbour and gets the flat tangent (1, 0).
// - A keyframe whose line involves an infinite or NaN Time or Value keeps its
//   tangents.
// - Differences that overflow the double range are taken on halved values, so
//   the slope of two finite keyframes is always found; a slope beyond the
//   double range gives a vertical tangent of its sign.
void RecomputeTangents(MadCurve& curve);

// The keyframes (1-based, ascending, none twice) whose tangents
// RecomputeTangents derives from keyframe k of a curve of n keyframes: k - 1,
// k, and the last one when k is one of the last two. Their count (0 when k is
// not one of the n).
int TangentsDependingOn(int32_t n, int32_t k, std::array<int32_t, 3>& keys);

// The tangents of keyframe `key` (1-based) alone, set exactly as
// RecomputeTangents sets them; the other keyframes keep theirs.
void RecomputeTangentAt(MadCurve& curve, int32_t key);

// The tangent of the line from `from` to `to` as RecomputeTangents sets it
// (the quarter turn for equal times, arctan of the slope otherwise). False,
// with x and y untouched, when a Time or Value of either is not finite.
bool LineTangent(const MadKeyframe& from, const MadKeyframe& to, float& x, float& y);

// The tangent of the angle arctan(slope): exactly
// (static_cast<float>(std::cos(std::atan(slope))),
//  static_cast<float>(std::sin(std::atan(slope)))), mostly without calling
// the three functions.
void SlopeTangent(double slope, float& x, float& y);

// The part of SlopeTangent that needs no trigonometric function: true, with
// the tangent in x and y, when it can prove that its algebraic result rounds
// to the same floats as the library's cos(atan(slope)) and sin(atan(slope));
// false (x and y unspecified) otherwise: for slopes steeper than 2^20, NaN,
// infinities, tiny slopes of magnitude below 2^-1000 other than zero, and
// results that lie too near the middle between two floats.
bool FastSlopeTangent(double slope, float& x, float& y);

}  // namespace orbel
