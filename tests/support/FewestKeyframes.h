#pragma once

// The fewest keyframes a simplified curve can keep, found by trying every
// choice of kept keyframes: the yardstick for how close simplify comes to
// it. A dynamic program over the original keyframes: each segment from one
// of them to a later one either holds under the rule of the tangents (given
// the kept keyframes next to it, where the rule looks at them) or not, and
// the fewest keyframes are those of the shortest chain of segments that hold
// from the first keyframe to the last one, through every fixed keyframe.
//
// Cost: the segments of every pair of keyframes for the rules that look at
// neither neighbour, of every three for kForward and of every four for
// kSmooth (each segment measured over the keyframes it spans), so the latter
// two suit short curves only.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "MadSimplify.h"

namespace orbel::test {

inline int FewestKeyframes(const tool::SimplifySegments& segments) {
  const int n = segments.Count();
  constexpr int kNone = std::numeric_limits<int>::max() / 2;
  MadKeyframe from;
  MadKeyframe to;
  // The keyframes a segment ending at b may start from: back to the fixed
  // keyframe before b, not past it.
  std::vector<int> floor(static_cast<std::size_t>(n), 0);
  for (int b = 1; b < n; ++b) floor[static_cast<std::size_t>(b)] = segments.Fixed(b - 1) ? b - 1 : floor[b - 1];
  const auto floorOf = [&](int b) { return floor[static_cast<std::size_t>(b)]; };

  if (!segments.LooksBefore() && !segments.LooksAfter()) {
    // fewest[b]: keyframes kept from the first one to b, b kept.
    std::vector<int> fewest(static_cast<std::size_t>(n), kNone);
    fewest[0] = 1;
    for (int b = 1; b < n; ++b) {
      for (int a = b - 1; a >= floorOf(b); --a) {
        if (fewest[static_cast<std::size_t>(a)] + 1 < fewest[static_cast<std::size_t>(b)] &&
            segments.Segment(-1, a, b, -1, from, to))
          fewest[static_cast<std::size_t>(b)] = fewest[static_cast<std::size_t>(a)] + 1;
      }
    }
    return fewest[static_cast<std::size_t>(n - 1)];
  }

  const auto at = [n](int a, int b) { return static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + b; };
  if (!segments.LooksBefore()) {
    // rest[a, b]: keyframes kept from a to the last one, a and b kept next
    // to each other and every segment from a on holding.
    std::vector<int> rest(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kNone);
    for (int b = n - 1; b > 0; --b) {
      for (int a = b - 1; a >= floorOf(b); --a) {
        int best = kNone;
        if (b == n - 1) {
          if (segments.Segment(-1, a, b, -1, from, to)) best = 2;
        } else {
          for (int c = b + 1; c < n && floorOf(c) <= b; ++c) {
            if (rest[at(b, c)] + 1 < best && segments.Segment(-1, a, b, c, from, to)) best = rest[at(b, c)] + 1;
          }
        }
        rest[at(a, b)] = best;
      }
    }
    int best = kNone;
    for (int b = 1; b < n && floorOf(b) == 0; ++b) best = std::min(best, rest[at(0, b)]);
    return best;
  }

  // kSmooth: rest[h, a, b] as above with h the kept keyframe before a (h = a
  // for none), kept in a map of the triples that can occur.
  const auto at3 = [n](int h, int a, int b) {
    return (static_cast<std::size_t>(h) * static_cast<std::size_t>(n) + a) * static_cast<std::size_t>(n) + b;
  };
  std::vector<int> rest(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kNone);
  for (int b = n - 1; b > 0; --b) {
    for (int a = b - 1; a >= floorOf(b); --a) {
      for (int h = a; h >= (a == 0 ? 0 : floorOf(a)); --h) {
        if (h == a && a != 0) continue;
        const int before = h == a ? -1 : h;
        int best = kNone;
        if (b == n - 1) {
          if (segments.Segment(before, a, b, -1, from, to)) best = 2;
        } else {
          for (int c = b + 1; c < n && floorOf(c) <= b; ++c) {
            if (rest[at3(a, b, c)] + 1 < best && segments.Segment(before, a, b, c, from, to))
              best = rest[at3(a, b, c)] + 1;
          }
        }
        rest[at3(h, a, b)] = best;
      }
    }
  }
  int best = kNone;
  for (int b = 1; b < n && floorOf(b) == 0; ++b) best = std::min(best, rest[at3(0, 0, b)]);
  return best;
}

}  // namespace orbel::test
