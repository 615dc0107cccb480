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
// kSmooth (each segment measured over the keyframes it spans), less those
// that no tangents at all could make hold (SimplifySegments::CouldHold) and
// those past the first that holds; kSmooth suits curves of some hundred
// keyframes.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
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
    // to each other and every segment from a on holding. The keyframes c
    // that may follow b are tried from the fewest kept on, so the first
    // segment that holds gives rest[a, b]; a segment that no tangents could
    // make hold is not tried at all.
    std::vector<int> rest(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), kNone);
    std::vector<std::pair<int, int>> next;  // (rest[b, c], c), the fewest first
    for (int b = n - 1; b > 0; --b) {
      next.clear();
      if (b == n - 1) {
        next.emplace_back(1, -1);
      } else {
        for (int c = b + 1; c < n && floorOf(c) <= b; ++c) {
          if (rest[at(b, c)] < kNone) next.emplace_back(rest[at(b, c)], c);
        }
        std::sort(next.begin(), next.end());
      }
      for (int a = b - 1; a >= floorOf(b); --a) {
        if (!segments.CouldHold(a, b)) continue;
        for (const auto& [kept, c] : next) {
          if (segments.Segment(-1, a, b, c, from, to)) {
            rest[at(a, b)] = kept + 1;
            break;
          }
        }
      }
    }
    int best = kNone;
    for (int b = 1; b < n && floorOf(b) == 0; ++b) best = std::min(best, rest[at(0, b)]);
    return best;
  }

  // kSmooth: rest[h, a, b] as above with h the kept keyframe before a, for
  // the pairs (a, b) that some tangents could make hold (and h = a for none
  // before a, at the first keyframe). For each such pair its values by h
  // are kept from the first h whose pair (h, a) could hold on.
  struct Pair {
    int lowest = 0;        // the first h
    std::vector<int> byH;  // rest[h, a, b] at h - lowest
  };
  std::vector<std::vector<Pair>> pairs(static_cast<std::size_t>(n));  // pairs[a][b - a - 1]
  const auto find = [&](int a, int b) -> Pair* {
    auto& row = pairs[static_cast<std::size_t>(a)];
    const auto d = static_cast<std::size_t>(b - a - 1);
    return d < row.size() && !row[d].byH.empty() ? &row[d] : nullptr;
  };
  std::vector<std::pair<int, int>> next;  // (rest[a, b, c], c), the fewest first
  for (int a = n - 2; a >= 0; --a) {
    for (int b = a + 1; b < n && floorOf(b) <= a; ++b) {
      if (!segments.CouldHold(a, b)) continue;
      next.clear();
      if (b == n - 1) {
        next.emplace_back(1, -1);
      } else {
        for (int c = b + 1; c < n && floorOf(c) <= b; ++c) {
          const Pair* later = find(b, c);
          if (later == nullptr || a < later->lowest) continue;
          const int kept = later->byH[static_cast<std::size_t>(a - later->lowest)];
          if (kept < kNone) next.emplace_back(kept, c);
        }
        std::sort(next.begin(), next.end());
      }
      if (next.empty()) continue;
      Pair pair;
      if (a == 0) {
        pair.lowest = 0;
      } else {
        pair.lowest = a - 1;
        for (int h = a - 1; h >= floorOf(a); --h) {
          if (segments.CouldHold(h, a)) pair.lowest = h;
        }
      }
      const int highest = a == 0 ? 0 : a - 1;
      pair.byH.assign(static_cast<std::size_t>(highest - pair.lowest + 1), kNone);
      for (int h = pair.lowest; h <= highest; ++h) {
        const int before = a == 0 ? -1 : h;
        for (const auto& [kept, c] : next) {
          if (segments.Segment(before, a, b, c, from, to)) {
            pair.byH[static_cast<std::size_t>(h - pair.lowest)] = kept + 1;
            break;
          }
        }
      }
      auto& row = pairs[static_cast<std::size_t>(a)];
      if (row.size() <= static_cast<std::size_t>(b - a - 1)) row.resize(static_cast<std::size_t>(b - a));
      row[static_cast<std::size_t>(b - a - 1)] = std::move(pair);
    }
  }
  int best = kNone;
  for (int b = 1; b < n && floorOf(b) == 0; ++b) {
    if (const Pair* first = find(0, b)) best = std::min(best, first->byH[0]);
  }
  return best;
}

}  // namespace orbel::test
