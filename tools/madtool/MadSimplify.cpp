// simplify IN OUT --tolerance E [--degrees] [--curve NAME]...
//   [--forward-tangents | --smooth-tangents | --keep-tangents] [--verbose]

#include "MadSimplify.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AngleConversion.h"
#include "CurveConstants.h"
#include "CurveJobs.h"
#include "HermiteCurve.h"
#include "MadDocument.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "NameCheck.h"
#include "NumberText.h"
#include "Progress.h"
#include "RotationCurves.h"
#include "Tangents.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// What makes a keyframe fixed: being one of the two ends, or sharing its
// time with a neighbour.
constexpr char kEnd = 1;
constexpr char kJump = 2;

void SetOutTangent(MadKeyframe& key, float x, float y) {
  key.OutTangentX = x;
  key.OutTangentY = y;
}

void SetInTangent(MadKeyframe& key, float x, float y) {
  key.InTangentX = x;
  key.InTangentY = y;
}

// Fits of segments up to this many steps long take their sums from those
// the segments ending at the same keyframe share; longer ones add them up.
constexpr int kSummedSpan = 4096;

// The keyframes tried as the start of a segment besides the farthest one.
constexpr int kCandidates = 8;
constexpr int kCoupledCandidates = 12;

// The search over linked keyframes: the ways on kept for each keyframe, how
// many keyframes after one the search looks at to tell how far segments
// from it may reach, and the work a keyframe may take on average.
constexpr int kWays = 8;
// A tangent range is worked out from at most about this many keyframes of
// a segment (and three more first), which a range costs in work.
constexpr int kRangeKeyframes = 16;
constexpr int kRangeWork = kRangeKeyframes * 2 + 3;
constexpr int kReachWindow = 16;
// Past kLeanWorkPerKeyframe for each keyframe done (and kLinkedWorkAtFirst
// to start with) the search goes on with fewer ways and a shorter look
// ahead; past kLinkedWorkPerKeyframe it gives up.
constexpr int kLeanWorkPerKeyframe = 3000;
constexpr int kLeanWays = 2;
constexpr int kLinkedWorkPerKeyframe = 8000;
constexpr std::int64_t kLinkedWorkAtFirst = std::int64_t{1} << 20;

// Curves longer than this many keyframes are searched in pieces of about
// kPieceKeyframes, on up to kThreads threads.
constexpr int kPieceKeyframes = 32768;
constexpr int kPiecedFrom = kPieceKeyframes * 3 / 2;
constexpr unsigned kThreads = 8;

// Runs `work(true)` on this thread and `work(false)` on up to kThreads - 1
// more, no more threads than `jobs` in all, and waits for them all: each
// takes jobs from a counter of its own until none are left. Where no thread
// is to be had, this one does the rest.
template <typename Work>
void RunOnThreads(std::size_t jobs, const Work& work) {
  const std::size_t threads =
      std::min({std::size_t{kThreads}, std::size_t{std::max(1u, std::thread::hardware_concurrency())}, jobs});
  std::vector<std::future<void>> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.push_back(std::async(std::launch::async, [&work] { work(false); }));
    } catch (const std::system_error&) {
      break;
    }
  }
  work(true);
  for (std::future<void>& helper : helpers) helper.get();
}

// Segments of the simplified curve found from its end back: each ends at a
// kept keyframe k, followed by the kept keyframes `after` and `further`
// (-1: none), on which the tangents of k may depend.
class BackwardSearch {
 public:
  explicit BackwardSearch(const SimplifySegments& segments)
      : segments_(segments), floors_(static_cast<std::size_t>(segments.Count()), 0) {
    for (int k = 1; k < segments.Count(); ++k)
      floors_[static_cast<std::size_t>(k)] = segments.Fixed(k - 1) ? k - 1 : floors_[static_cast<std::size_t>(k - 1)];
  }

  // The keyframe farthest back a segment ending at k can start from: the
  // fixed keyframe before k, as none can be left out.
  int FloorOf(int k) const { return floors_[static_cast<std::size_t>(k)]; }

  // True when the segment from j to k holds. The rule that looks at the
  // keyframe before a segment takes the one just before j, which holds (the
  // segment from it to j is the original one or better) and is made good
  // when the segment ending at j is found.
  bool Holds(int j, int k, int after, int further) const {
    MadKeyframe from;
    MadKeyframe to;
    const int before = segments_.LooksBefore() && !segments_.Fixed(j) ? j - 1 : -1;
    if (!segments_.Segment(before, j, k, after, from, to)) return false;
    // The keyframe before k is j now, which changes the tangents of k.
    return !segments_.LooksBefore() || after < 0 || segments_.Segment(j, k, after, further, from, to);
  }

  // The farthest distance back from k at which a segment to k holds, from
  // `good`, a distance known to hold: tried at `guess` first, then doubled
  // while it holds or cut to a quarter of the way while it does not, and
  // then found between the last distance that held and the first that did
  // not, as if every segment held that is shorter than one that holds;
  // then the next few distances are tried one by one.
  int Farthest(int k, int after, int further, int good, int guess) const {
    const int farthest = k - FloorOf(k);
    if (good >= farthest) return farthest;
    int bad = farthest + 1;
    int d = std::clamp(guess, good + 1, farthest);
    if (Holds(k - d, k, after, further)) {
      good = d;
      while (good < farthest) {
        d = std::min(farthest, good * 2);
        if (!Holds(k - d, k, after, further)) {
          bad = d;
          break;
        }
        good = d;
      }
    } else {
      bad = d;
      while (bad - good > 2) {
        d = good + (bad - good) / 4;
        if (Holds(k - d, k, after, further)) {
          good = d;
          break;
        }
        bad = d;
      }
    }
    while (bad - good > 1) {
      const int mid = good + (bad - good) / 2;
      if (Holds(k - mid, k, after, further)) {
        good = mid;
      } else {
        bad = mid;
      }
    }
    // Segments need not hold the shorter the better.
    const int last = std::min(farthest, good + ScanBeyond(good));
    for (int d = good + 2; d <= last; ++d) {
      if (Holds(k - d, k, after, further)) good = d;
    }
    return good;
  }

  // How many distances past `good` are tried one by one. The segments of
  // the rules that look at the keyframes next to them (kForward, kSmooth)
  // hold now and then far past a gap: their tangents come from the line
  // to the next kept keyframe, which may fit the curve again farther on.
  int ScanBeyond(int good) const {
    if (segments_.LooksAfter()) return std::max(4, std::min(good * 7, 24));
    return std::max(8, std::min(good / 2, 32));
  }

 private:
  const SimplifySegments& segments_;
  std::vector<int> floors_;
};

// The kept keyframes chosen from the last one back, each segment reaching
// about as far as it can hold; see SimplifyCurve.
std::vector<int> FarthestKept(const SimplifySegments& segments) {
  const int n = segments.Count();
  const BackwardSearch search(segments);
  std::vector<int> kept{n - 1};
  int k = n - 1;
  int after = -1;
  int further = -1;
  int good = search.Farthest(k, after, further, 1, 2);
  while (k > 0) {
    int j = k - good;
    int next = 0;  // how far back the segment ending at j reaches, once known
    if (j > 0) {
      // Of the keyframes the segment to k can start from, the one whose own
      // segment then reaches farthest back. On a curve where every segment
      // that holds is made of shorter ones that hold, this gives the fewest
      // keyframes; otherwise it comes near. The rules that look at no
      // neighbour try the keyframes just after the farthest start; the
      // others those just before k, whose short segment to k gives them a
      // tangent near the curve's slope for a long segment before them.
      next = search.Farthest(j, k, after, 1, good);
      int reach = j - next;
      const int floor = search.FloorOf(k);
      const int first = j;
      const int extent = good + search.ScanBeyond(good);
      const int candidates = segments.LooksAfter() ? kCoupledCandidates : kCandidates;
      const int lowest = segments.LooksAfter() ? std::max(first + 1, k - candidates) : first + 1;
      const int highest = segments.LooksAfter() ? k - 1 : std::min(k - 1, first + candidates);
      for (int c = lowest; c <= highest && reach > floor; ++c) {
        const int target = reach - 1;
        int farthest = 0;
        if (segments.LooksAfter()) {
          // Tried one by one from as far back as the search from k looked,
          // since a segment that holds may lie past many shorter ones that
          // do not: the first that holds is the farthest.
          if (!search.Holds(c, k, after, further)) continue;
          int start = std::max(search.FloorOf(c), c - extent);
          while (start <= target && !search.Holds(start, c, k, after)) ++start;
          if (start > target) continue;
          farthest = c - start;
        } else {
          if (!search.Holds(target, c, k, after) || !search.Holds(c, k, after, further)) continue;
          farthest = search.Farthest(c, k, after, c - target, c - target + 1);
        }
        j = c;
        next = farthest;
        reach = c - next;
      }
    }
    kept.push_back(j);
    further = after;
    after = k;
    k = j;
    good = next;
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// The kept keyframes for the rules whose tangents depend on the kept
// keyframes next to a segment (kForward, kSmooth), found from the last
// keyframe back as a shortest chain. For every keyframe i it keeps the few
// best ways on to the end: each starts with a segment from i to a later
// keyframe j, names the keyframe kept after j (on which the tangents of the
// segment depend) and counts the keyframes kept from i on. The ways from i
// are made from those of the keyframes j it can reach, tried from the
// farthest j back while they can still be among the best, the ways of each
// j from its fewest keyframes on; a way of j takes i on when the segment
// from i to j holds with it.
//
// Each segment's tangents come from the lines to the kept keyframes next to
// it; a tangent at one end is linear in the segment's values at the
// keyframes it spans, so most segments that cannot hold are told by the
// range of tangents at one end that the other end's tangent leaves (see
// TangentRange) before they are measured.
//
// With kSmooth the out-tangent of the segment from i to j also depends on
// the keyframe before i, not chosen yet: a way keeps the range of
// out-tangents its segment allows, and the segment is measured when an
// earlier keyframe takes the way on, so every segment of the chain holds
// with its true neighbours.
//
// `pairAtStart` and `pairAtEnd`: the keyframes 0 and 1, or the last two,
// are kept, as where the curve is cut into pieces searched one by one.
//
// The work is counted in the keyframe steps of the segments it measures
// (and a few for a tangent range). Past kLeanWorkPerKeyframe for each
// keyframe done it goes on with two ways a keyframe and looks only as far
// as the next keyframe reached; past kLinkedWorkPerKeyframe it gives up and
// returns nothing: curves whose segments run long, such as a straight
// stretch of many keyframes, would otherwise cost the square of their
// length, and are left to the search for the farthest reach.
std::vector<int> LinkedKept(const SimplifySegments& segments, bool pairAtStart, bool pairAtEnd) {
  const int n = segments.Count();
  struct Way {
    int next = -1;  // the keyframe kept after this one (-1: this is the last)
    int then = -1;  // the one after that
    int kept = 0;   // keyframes kept from this one to the last
    // kForward: the plotted slope of this keyframe's tangent toward `next`,
    // its in-tangent for the segment before it (but for the last keyframe,
    // whose tangent depends on the one before it).
    float slope = 0.0f;
    // kSmooth: the out-tangents this keyframe's segment to `next` allows
    // (as TangentRange, widened to floats), unless the segment is known to
    // hold whatever keyframe comes before (`measured`).
    float low = 0.0f;
    float high = 0.0f;
    bool measured = true;
  };
  // The best ways of each keyframe, and one more through the next keyframe (see below).
  constexpr int kSlots = kWays + 1;
  const auto at = [](int k, int w) { return static_cast<std::size_t>(k) * kSlots + static_cast<std::size_t>(w); };
  std::vector<Way> ways(static_cast<std::size_t>(n) * kSlots);
  std::vector<std::uint8_t> counts(static_cast<std::size_t>(n), 0);
  std::vector<int> farthest(static_cast<std::size_t>(n), n - 1);  // the farthest next of a keyframe's ways
  const auto fixed = [&](int k) { return segments.Fixed(k) || (pairAtStart && k == 1) || (pairAtEnd && k == n - 2); };
  std::vector<int> nextFixed(static_cast<std::size_t>(n), n - 1);
  for (int k = n - 2; k >= 0; --k)
    nextFixed[static_cast<std::size_t>(k)] = fixed(k + 1) ? k + 1 : nextFixed[static_cast<std::size_t>(k + 1)];
  ways[at(n - 1, 0)] = Way{-1, -1, 1, 0.0f, -HUGE_VALF, HUGE_VALF, true};
  counts[static_cast<std::size_t>(n - 1)] = 1;
  const bool smooth = segments.LooksBefore();
  std::int64_t work = 0;
  MadKeyframe from;
  MadKeyframe to;
  MadKeyframe key;
  SimplifySegments::TangentRange range;  // kForward: the in-tangents at k the line from i to k allows
  bool tangentMade = false;              // kForward: `key` has the tangent of i toward k
  // Whether keyframe i can be kept before k when k goes on by `way`; if so,
  // `made` is the way from i.
  const auto joins = [&](int i, int k, const Way& way, Way& made) {
    made = Way{k, way.next, way.kept + 1, 0.0f, -HUGE_VALF, HUGE_VALF, true};
    if (!smooth) {
      double slope = way.slope;
      MadKeyframe last;
      if (way.next < 0) {
        segments.RuleTangent(i, k, -1, last);
        slope = segments.PlottedSlopeOf(last.InTangentX, last.InTangentY);
      }
      if (!SimplifySegments::InRange(range, slope)) return false;
      MadKeyframe in;
      if (way.next >= 0) segments.RuleTangent(-1, k, way.next, in);
      if (!tangentMade) {
        segments.RuleTangent(-1, i, k, key);
        tangentMade = true;
      }
      work += k - i;
      const MadKeyframe& inKey = way.next >= 0 ? in : last;
      if (!segments.HoldsWith(i, k, key.OutTangentX, key.OutTangentY, inKey.InTangentX, inKey.InTangentY)) return false;
      made.slope = static_cast<float>(segments.PlottedSlopeOf(key.InTangentX, key.InTangentY));
      return true;
    }
    // The segment from k on, with i before it: first whether the tangent i
    // gives k lies in the range the way allows, measured last.
    const bool onFromK = way.next >= 0 && !way.measured;
    if (onFromK) {
      double error = 0.0;
      const double slope = segments.LineSlope(i, way.next, error);
      SimplifySegments::TangentRange allowed;
      allowed.span = segments.Span(k, way.next);
      allowed.low = way.low - allowed.span * error;
      allowed.high = way.high + allowed.span * error;
      if (!SimplifySegments::InRange(allowed, slope)) return false;
    }
    // The segment from i to k: its out-tangent depends on the keyframe before
    // i, which is known at the first keyframe and after the pair at the
    // start, and does not matter at a jump, whose tangents are its own.
    if (k == i + 1) {
      // The original segment, which strays nowhere.
    } else if (i == 0 || (pairAtStart && i == 1) || segments.Jump(i)) {
      work += k - i;
      if (!segments.Segment(i == 0 ? -1 : i - 1, i, k, way.next, from, to)) return false;
    } else {
      double error = 0.0;
      double inSlope = 0.0;
      if (segments.Jump(k)) {
        inSlope = segments.PlottedSlopeOf(segments.Key(k).InTangentX, segments.Key(k).InTangentY);
      } else {
        inSlope = segments.LineSlope(i, way.next >= 0 ? way.next : k, error);
      }
      work += std::min(k - i, kRangeWork);
      const SimplifySegments::TangentRange outs = segments.OutTangentsThatMayHold(i, k, inSlope, error);
      if (outs.Empty()) return false;
      // Widened outwards as floats (past the floats, to the infinities).
      constexpr double most = std::numeric_limits<float>::max();
      made.low = outs.low < -most  ? -HUGE_VALF
                 : outs.low > most ? std::numeric_limits<float>::max()
                                   : std::nextafter(static_cast<float>(outs.low), -HUGE_VALF);
      made.high = outs.high > most    ? HUGE_VALF
                  : outs.high < -most ? -std::numeric_limits<float>::max()
                                      : std::nextafter(static_cast<float>(outs.high), HUGE_VALF);
      made.measured = false;
    }
    if (!onFromK) return true;
    work += way.next - k;
    return segments.Segment(i, k, way.next, way.then, from, to);
  };
  bool lean = false;
  for (int i = n - 2; i >= 0; --i) {
    Way* mine = &ways[at(i, 0)];
    int count = 0;
    int room = lean ? kLeanWays : kWays;
    const auto add = [&](const Way& way) {
      int p = count;
      while (p > 0 && mine[p - 1].kept > way.kept) --p;
      if (p == room) return;
      for (int q = std::min(count, room - 1); q > p; --q) mine[q] = mine[q - 1];
      mine[p] = way;
      count = std::min(count + 1, room);
    };
    // True when some way of k takes i on.
    const auto tryFrom = [&](int k) {
      if (!smooth) {
        double error = 0.0;
        const double slope = segments.Jump(i)
                                 ? segments.PlottedSlopeOf(segments.Key(i).OutTangentX, segments.Key(i).OutTangentY)
                                 : segments.LineSlope(i, k, error);
        range = segments.InTangentsThatMayHold(i, k, slope, error);
        tangentMade = false;
        work += std::min(k - i, kRangeWork);
        if (range.Empty()) return false;  // no in-tangent at k will do
      }
      const auto waysOfK = static_cast<int>(counts[static_cast<std::size_t>(k)]);
      Way made;
      for (int w = 0; w < waysOfK; ++w) {
        const Way& way = ways[at(k, w)];
        const int kept = way.kept + 1;
        if (count == room && kept >= mine[room - 1].kept) break;
        if (joins(i, k, way, made)) {
          add(made);
          return true;
        }
      }
      return false;
    };
    // Not past the next fixed keyframe, and from a little beyond where the
    // keyframes after i reached.
    const int limit = nextFixed[static_cast<std::size_t>(i)];
    int reachEnd = i + 1;
    for (int r = i + 1; r <= std::min(n - 1, i + (lean ? 1 : kReachWindow)); ++r)
      reachEnd = std::max(reachEnd, farthest[static_cast<std::size_t>(r)]);
    const int reach = reachEnd - i;
    const int margin = lean ? 2 : 2 + reach / 4;
    const int top = std::min(limit, i + reach + margin);
    if (tryFrom(top)) {
      // It may reach farther still.
      int step = margin;
      for (int k = top; k < limit;) {
        const int further = std::min(limit, k + step);
        if (!tryFrom(further)) break;
        k = further;
        step *= 2;
      }
    }
    for (int k = top - 1; k > i; --k) {
      if (counts[static_cast<std::size_t>(k)] == 0) continue;
      const int fewest = ways[at(k, 0)].kept + 1;
      // Keyframes nearer i keep as many or more on the way to the end.
      if (count == room && fewest >= mine[room - 1].kept) break;
      tryFrom(k);
      if (work > kLinkedWorkAtFirst + std::int64_t{kLinkedWorkPerKeyframe} * (n - i)) return {};
      lean = lean || work > kLinkedWorkAtFirst + std::int64_t{kLeanWorkPerKeyframe} * (n - i);
    }
    // Every keyframe keeps a way through the keyframe after it, beside its
    // best ones: a way of that one through the keyframe after it (kept so
    // in turn) takes any keyframe on, the segments between neighbours being
    // the original ones. So no keyframe is left without a way on, whichever
    // keyframe comes before it, which could happen to one whose best ways
    // all have tangents that keyframe cannot give.
    bool throughNext = false;
    for (int w = 0; w < count; ++w) throughNext = throughNext || mine[w].next == i + 1;
    if (!throughNext) {
      room = kSlots;
      tryFrom(i + 1);
    }
    counts[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count);
    int far = i + 1;
    for (int w = 0; w < count; ++w) far = std::max(far, mine[w].next);
    farthest[static_cast<std::size_t>(i)] = far;
  }
  if (counts[0] == 0) return {};
  std::vector<int> kept{0};
  int j = ways[at(0, 0)].next;
  int k = ways[at(0, 0)].then;
  while (true) {
    kept.push_back(j);
    if (k < 0) break;
    int then = -2;
    for (int w = 0; w < counts[static_cast<std::size_t>(j)]; ++w) {
      if (ways[at(j, w)].next == k) then = ways[at(j, w)].then;
    }
    if (then == -2) return {};  // cannot happen: the ways of j stay as they were found
    j = k;
    k = then;
  }
  return kept;
}

// LinkedKept over the whole curve, or for a long one over pieces searched
// at once on several threads. Two neighbouring pieces share two keyframes
// next to each other, which both keep: the segment between them is the
// original one, and the tangents of every other segment depend only on
// keyframes of its own piece, so each piece is searched as a curve of its
// own. That keeps at most two keyframes more for each cut. Empty when the
// search of some piece gives up.
std::vector<int> LinkedKeptInPieces(const SimplifySegments& segments, const MadKeyframe* keys, double tolerance,
                                    KeptTangents tangents, bool degrees) {
  const int n = segments.Count();
  if (n < kPiecedFrom) return LinkedKept(segments, false, false);
  const int pieces = (n + kPieceKeyframes - 1) / kPieceKeyframes;
  // The first keyframe of each cut's pair; no keyframe of a jump next to it,
  // as a piece's ends take the rule's tangents.
  std::vector<int> cuts;
  for (int p = 1; p < pieces; ++p) {
    int cut = static_cast<int>(static_cast<std::int64_t>(n) * p / pieces);
    while (cut + 2 < n - 1 &&
           (segments.Fixed(cut - 1) || segments.Fixed(cut) || segments.Fixed(cut + 1) || segments.Fixed(cut + 2)))
      ++cut;
    if (cut + 2 >= n - 1 || (!cuts.empty() && cut <= cuts.back() + 2)) continue;
    cuts.push_back(cut);
  }
  const auto count = static_cast<int>(cuts.size()) + 1;
  std::vector<std::vector<int>> kept(static_cast<std::size_t>(count));
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  RunOnThreads(static_cast<std::size_t>(count), [&](bool) {
    for (int p = next++; p < count && !failed; p = next++) {
      const int first = p == 0 ? 0 : cuts[static_cast<std::size_t>(p - 1)];
      const int last = p + 1 == count ? n - 1 : cuts[static_cast<std::size_t>(p)] + 1;
      const SimplifySegments piece(keys + first, last - first + 1, tolerance, tangents, degrees);
      std::vector<int> found = LinkedKept(piece, p > 0, p + 1 < count);
      if (found.empty()) failed = true;
      for (int& k : found) k += first;
      kept[static_cast<std::size_t>(p)] = std::move(found);
    }
  });
  if (failed) return {};
  std::vector<int> all = std::move(kept[0]);
  for (int p = 1; p < count; ++p) {
    // The piece starts with the pair the one before ended with.
    const std::vector<int>& piece = kept[static_cast<std::size_t>(p)];
    all.insert(all.end(), piece.begin() + 2, piece.end());
  }
  return all;
}

}  // namespace

SimplifySegments::SimplifySegments(const MadKeyframe* keys, int count, double tolerance, KeptTangents tangents,
                                   bool degrees)
    : keys_(keys),
      count_(count),
      tolerance_(tolerance),
      tangents_(tangents),
      degrees_(degrees),
      fixed_(static_cast<std::size_t>(count), 0) {
  const auto n = static_cast<std::size_t>(count);
  fixed_[0] = fixed_[n - 1] = kEnd;
  for (std::size_t i = 1; i < n; ++i) {
    if (keys[i].Time == keys[i - 1].Time) fixed_[i] = fixed_[i - 1] = kJump;
  }
  turnStarts_.reserve(n);
  original_.reserve(n - 1);
  for (int j = 0; j + 1 < count; ++j) {
    turnStarts_.push_back(turns_.size());
    const MadKeyframe& a = keys[j];
    const MadKeyframe& b = keys[j + 1];
    const double span = b.Time - a.Time;
    const HermiteSegment segment = SegmentBetween(a, b, degrees_);
    original_.push_back(segment);
    if (!(span > 0.0) || segment.Monotonic()) continue;
    std::array<double, 2> at{};
    const int found = segment.TurningPoints(at);
    for (int k = 0; k < found; ++k) {
      const double time = a.Time + at[static_cast<std::size_t>(k)] * span;
      if (time > a.Time && time < b.Time) turns_.push_back({time, segment.At((time - a.Time) / span)});
    }
  }
  turnStarts_.push_back(turns_.size());
}

SegmentError SimplifySegments::Measure(int a, int b, const MadKeyframe& from, const MadKeyframe& to) const {
  return Distance(a, b, from, to, HUGE_VAL, 0.0);
}

SegmentError SimplifySegments::Distance(int a, int b, const MadKeyframe& from, const MadKeyframe& to, double limit,
                                        double noCloser) const {
  SegmentError score;
  score.worstTime = from.Time;
  // The original segment itself, whose own measure would only find the
  // rounding of evaluating it two ways.
  const auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
  if (b == a + 1 && same(from.OutTangentX, keys_[a].OutTangentX) && same(from.OutTangentY, keys_[a].OutTangentY) &&
      same(to.InTangentX, keys_[b].InTangentX) && same(to.InTangentY, keys_[b].InTangentY))
    return score;
  const double span = to.Time - from.Time;
  if (!(span > 0.0)) return score;  // a jump: no time lies inside
  const HermiteSegment segment = SegmentBetween(from, to, degrees_);
  const auto at = [&](double time) { return (time - from.Time) / span; };
  // True once the segment is past the limit.
  const auto consider = [&](double time, double error) {
    if (!(error <= score.worst)) {  // NaN counts as too far
      score.worst = std::isnan(error) ? HUGE_VAL : error;
      score.worstTime = time;
    }
    return score.worst > limit;
  };
  // A segment that strays too far mostly does so at many of the keyframes
  // it leaves out: a few of them spread over it first.
  const int inside = b - a - 1;
  if (inside > 16 && limit < HUGE_VAL) {
    const int step = inside / 8;
    for (int i = a + step; i < b; i += step) {
      const double time = keys_[i].Time;
      if (consider(time, std::abs(segment.At(at(time)) - original_[static_cast<std::size_t>(i)].y0))) return score;
    }
  }
  // Between two original keyframes both curves are cubics, so their
  // difference is one too: it is farthest from 0 at its ends (the keyframe
  // times) or where it turns. The turning points of either curve alone miss
  // a new segment that rises past a slope the old ones take more slowly.
  double gapStart = 0.0;  // the segment starts on keyframe a
  double slopeStart = segment.t0;
  for (int j = a; j < b; ++j) {
    const HermiteSegment& old = original_[static_cast<std::size_t>(j)];
    const double start = keys_[j].Time;
    const double end = keys_[j + 1].Time;
    const double s1 = j + 1 == b ? 1.0 : at(end);
    const double gapEnd = segment.At(s1) - old.y1;
    if (j + 1 < b && consider(end, std::abs(gapEnd))) return score;
    const double slopeEnd = segment.DerivativeAt(s1);
    const double piece = end - start;
    const double scale = piece / span;
    const HermiteSegment gap{gapStart, gapEnd, slopeStart * scale - old.t0, slopeEnd * scale - old.t1};
    gapStart = gapEnd;
    slopeStart = slopeEnd;
    // The gap stays within its larger end plus its bulge: where that is no
    // farther than what was found already, or than `noCloser`, it need not
    // be looked at closely.
    if (std::max(std::abs(gap.y0), std::abs(gap.y1)) + gap.Bulge() <= std::max(score.worst, noCloser)) continue;
    std::array<double, 2> turnsOfGap{};
    const int found = gap.TurningPoints(turnsOfGap);
    for (int k = 0; k < found; ++k) {
      const double u = turnsOfGap[static_cast<std::size_t>(k)];
      const double time = start + u * piece;
      if (time > start && time < end && consider(time, std::abs(segment.At(at(time)) - old.At(u)))) return score;
    }
  }
  for (std::size_t k = turnStarts_[static_cast<std::size_t>(a)]; k < turnStarts_[static_cast<std::size_t>(b)]; ++k) {
    if (consider(turns_[k].time, std::abs(segment.At(at(turns_[k].time)) - turns_[k].value))) return score;
  }
  std::array<double, 2> turns{};
  const int count = segment.TurningPoints(turns);
  for (int k = 0; k < count; ++k) {
    const double time = from.Time + turns[static_cast<std::size_t>(k)] * span;
    // Strictly inside, the original keyframes from a to b hold the segment of that time.
    if (time > from.Time && time < to.Time &&
        consider(time, std::abs(segment.At(at(time)) - CurveValueAt(keys_ + a, b - a + 1, time, degrees_))))
      return score;
  }
  return score;
}

bool SimplifySegments::Holds(int a, int b, const MadKeyframe& from, const MadKeyframe& to) const {
  return Distance(a, b, from, to, tolerance_, tolerance_).worst <= tolerance_;
}

const std::array<double, 11>& SimplifySegments::SumsBetween(int a, int b) const {
  FitSums* sums = &fitSums_[lastSums_];
  if (sums->anchor != b) {
    for (FitSums& candidate : fitSums_) {
      if (candidate.anchor == b) {
        sums = &candidate;
        break;
      }
      if (candidate.lastUse < sums->lastUse) sums = &candidate;
    }
    lastSums_ = static_cast<std::size_t>(sums - fitSums_.data());
  }
  if (sums->anchor != b) {
    sums->anchor = b;
    sums->sums.assign(2, {});  // no keyframe between b - 1 and b
  }
  sums->lastUse = ++uses_;
  const auto distance = static_cast<std::size_t>(b - a);
  const double time = keys_[b].Time;
  const double value = original_[static_cast<std::size_t>(b - 1)].y1;
  while (sums->sums.size() <= distance) {
    // Add the keyframe b - d to the sums of the d - 1 keyframes before b.
    const int x = b - static_cast<int>(sums->sums.size()) + 1;
    std::array<double, 11> next = sums->sums.back();
    const double u = keys_[x].Time - time;
    const double z = original_[static_cast<std::size_t>(x)].y0 - value;
    double power = 1.0;
    for (std::size_t p = 0; p < 6; ++p) {
      if (p < 4) next[6 + p] += z * power;
      power *= u;
      next[p] += power;
    }
    next[10] += z * z;
    sums->sums.push_back(next);
  }
  return sums->sums[distance];
}

// The tangent terms of the segment from a to b that come nearest to the
// values of the keyframes between them, in the least squares. With w = s - 1
// (from -1 at a to 0 at b) the segment is
//   y(s) = y1 + (3 w^2 + 2 w^3) (y0 - y1) + (1 + w) w^2 t0 + (1 + w)^2 w t1,
// linear in its tangent terms t0 and t1, and the sums of the normal equations
// are sums of powers of w (up to the sixth) and of the values times powers of
// w (up to the third), which the segments ending at b share. A touch of the
// tangents the two keyframes had is mixed in, which decides where the values
// leave the tangents free (a single keyframe between them) and changes
// nothing else that matters.
//
// The sum of the squared distances at the keyframes is smallest for these
// tangent terms; when even that sum says that the keyframes lie farther
// than the tolerance from the segment on average, no tangents make the
// segment hold (`possible` is false).
SimplifySegments::LeastSquares SimplifySegments::Fitted(int a, int b) const {
  const MadKeyframe& ka = keys_[a];
  const MadKeyframe& kb = keys_[b];
  const double span = kb.Time - ka.Time;
  const HermiteSegment own = SegmentBetween(ka, kb, degrees_);
  std::array<double, 7> w{};  // sums of w^p
  std::array<double, 4> z{};  // sums of (y - y1) w^q
  double squares = 0.0;       // of (y - y1)^2
  const int inside = b - a - 1;
  if (b - a <= kSummedSpan) {
    const std::array<double, 11>& sums = SumsBetween(a, b);
    const double inverse = 1.0 / span;
    double scale = 1.0;
    w[0] = inside;
    for (std::size_t p = 0; p < 6; ++p) {
      if (p < 4) z[p] = sums[6 + p] * scale;
      scale *= inverse;
      w[p + 1] = sums[p] * scale;
    }
    squares = sums[10];
  } else {
    for (int i = a + 1; i < b; ++i) {
      const double u = (keys_[i].Time - kb.Time) / span;
      const double value = original_[static_cast<std::size_t>(i)].y0 - own.y1;
      double power = 1.0;
      for (std::size_t p = 0; p < 7; ++p) {
        w[p] += power;
        if (p < 4) z[p] += value * power;
        power *= u;
      }
      squares += value * value;
    }
  }
  const double rise = own.y0 - own.y1;
  double m00 = w[4] + 2.0 * w[5] + w[6];
  const double m01 = w[3] + 3.0 * w[4] + 3.0 * w[5] + w[6];
  double m11 = w[2] + 4.0 * w[3] + 6.0 * w[4] + 4.0 * w[5] + w[6];
  const double r0 = z[2] + z[3] - rise * (3.0 * w[4] + 5.0 * w[5] + 2.0 * w[6]);
  const double r1 = z[1] + 2.0 * z[2] + z[3] - rise * (3.0 * w[3] + 8.0 * w[4] + 7.0 * w[5] + 2.0 * w[6]);
  const double ridge = 1e-9 * (m00 + m11);
  m00 += ridge;
  m11 += ridge;
  const double q0 = r0 + ridge * own.t0;
  const double q1 = r1 + ridge * own.t1;
  const double det = m00 * m11 - m01 * m01;
  LeastSquares fit;
  if (!(det > 0.0) || !std::isfinite(det)) return fit;
  fit.t0 = (q0 * m11 - q1 * m01) / det;
  fit.t1 = (q1 * m00 - q0 * m01) / det;
  // The sum of the squared distances of the keyframes from the segment of
  // the residuals r = (y - y1) - (3 w^2 + 2 w^3) (y0 - y1): the sum of r^2
  // less what the tangent terms take off (t0 r0 + t1 r1 at the least).
  const double plain =
      squares - 2.0 * rise * (3.0 * z[2] + 2.0 * z[3]) + rise * rise * (9.0 * w[4] + 12.0 * w[5] + 4.0 * w[6]);
  const double taken = fit.t0 * r0 + fit.t1 * r1;
  const double left = plain - taken;
  // Rounding can leave that a little off: only a clear excess counts.
  const double rounding = 1e-9 * (squares + rise * rise * inside + std::abs(plain) + std::abs(taken));
  fit.possible = std::isfinite(left) && !(left > 1.01 * inside * tolerance_ * tolerance_ + rounding);
  fit.found = std::isfinite(fit.t0) && std::isfinite(fit.t1);
  return fit;
}

bool SimplifySegments::HoldsWith(int a, int b, float outX, float outY, float inX, float inY) const {
  if (b == a + 1 || !(keys_[b].Time > keys_[a].Time)) return true;
  MadKeyframe from = keys_[a];
  MadKeyframe to = keys_[b];
  SetOutTangent(from, outX, outY);
  SetInTangent(to, inX, inY);
  return Holds(a, b, from, to);
}

SimplifySegments::TangentRange SimplifySegments::InTangentsThatMayHold(int a, int b, double outSlope,
                                                                       double slopeError) const {
  return RangeFor(a, b, true, outSlope, slopeError);
}

SimplifySegments::TangentRange SimplifySegments::OutTangentsThatMayHold(int a, int b, double inSlope,
                                                                        double slopeError) const {
  return RangeFor(a, b, false, inSlope, slopeError);
}

double SimplifySegments::LineSlope(int from, int to, double& error) const {
  const MadKeyframe& a = keys_[from];
  const MadKeyframe& b = keys_[to];
  const double span = b.Time - a.Time;
  if (span > 0.0) {
    const double slope = (b.Value - a.Value) / span;
    // A tangent's slope lies within a few float steps of the line's.
    if (std::abs(slope) < 1e5) {
      const double plotted = PlottedValue(slope, degrees_);
      error = 1e-6 * std::abs(plotted);
      return plotted;
    }
  }
  error = 0.0;
  float x = 0.0f;
  float y = 0.0f;
  if (!LineBetween(from, to, x, y)) return 0.0;
  return PlottedSlope(x, y, degrees_);
}

SimplifySegments::TangentRange SimplifySegments::RangeFor(int a, int b, bool outKnown, double knownSlope,
                                                          double slopeError) const {
  TangentRange range;
  const double start = keys_[a].Time;
  const double span = keys_[b].Time - start;
  range.span = span;
  if (b == a + 1 || !(span > 0.0)) return range;
  const double y0 = original_[static_cast<std::size_t>(a)].y0;
  const double y1 = original_[static_cast<std::size_t>(b - 1)].y1;
  const double known = span * knownSlope;
  // A little wider than the tolerance, so that rounding never takes out a
  // tangent the measure would let through; the known slope's error moves
  // the segment by at most 4/27 of it times the span.
  const double within =
      tolerance_ * (1.0 + 1e-9) + 1e-12 * (std::abs(y0) + std::abs(y1) + std::abs(known)) + 0.15 * span * slopeError;
  // Each keyframe between a and b bounds the unknown slope term from both
  // sides, the segment being linear in it there: a few spread over the
  // segment first, which most often find that none will do.
  const auto bound = [&](int x) {
    const double s = (keys_[x].Time - start) / span;
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    const double h01 = -2.0 * s3 + 3.0 * s2;
    const double h10 = s3 - 2.0 * s2 + s;  // above 0 inside the segment
    const double h11 = s3 - s2;            // below 0 inside the segment
    const double c = outKnown ? h11 : h10;
    if (!(c != 0.0)) return true;
    const double rest =
        original_[static_cast<std::size_t>(x)].y0 - (h00 * y0 + h01 * y1 + (outKnown ? h10 : h11) * known);
    const double first = (rest + within) / c;
    const double second = (rest - within) / c;
    range.low = std::max(range.low, std::min(first, second));
    range.high = std::min(range.high, std::max(first, second));
    return range.low <= range.high;
  };
  const int inside = b - a - 1;
  bool some = true;
  if (inside >= 8) some = bound(a + inside / 2) && bound(a + inside / 4) && bound(b - inside / 4);
  // A range from some of the keyframes holds every tangent the range from
  // all of them does: a long segment takes every few.
  const int step = std::max(1, inside / kRangeKeyframes);
  for (int x = a + 1; some && x < b; x += step) some = bound(x);
  if (!some) {
    range.low = HUGE_VAL;
    range.high = -HUGE_VAL;
  }
  return range;
}

bool SimplifySegments::Jump(int k) const { return fixed_[static_cast<std::size_t>(k)] == kJump; }

double SimplifySegments::PlottedSlopeOf(float x, float y) const { return PlottedSlope(x, y, degrees_); }

bool SimplifySegments::CouldHold(int a, int b) const {
  if (b <= a + 1 || !(keys_[b].Time > keys_[a].Time)) return true;
  return Fitted(a, b).possible;
}

bool SimplifySegments::Fit(int a, int b, const LeastSquares& fit, MadKeyframe& from, MadKeyframe& to) const {
  if (!fit.found) return false;
  const double span = keys_[b].Time - keys_[a].Time;
  const double slope0 = StoredValue(fit.t0 / span, degrees_);
  const double slope1 = StoredValue(fit.t1 / span, degrees_);
  if (!std::isfinite(slope0) || !std::isfinite(slope1)) return false;
  float x = 0.0f;
  float y = 0.0f;
  SlopeTangent(slope0, x, y);
  SetOutTangent(from, x, y);
  SlopeTangent(slope1, x, y);
  SetInTangent(to, x, y);
  return Holds(a, b, from, to);
}

bool SimplifySegments::LineBetween(int from, int to, float& x, float& y) const {
  Line& line = lines_[(static_cast<std::size_t>(from) * 31 + static_cast<std::size_t>(to)) % lines_.size()];
  if (line.from != from || line.to != to) {
    line.from = from;
    line.to = to;
    const MadKeyframe& a = keys_[from];
    const MadKeyframe& b = keys_[to];
    if (tangents_ == KeptTangents::kForward) {
      // As RecomputeTangents sets them on the kept keyframes.
      line.found = LineTangent(a, b, line.x, line.y);
    } else {
      const double dt = b.Time - a.Time;
      line.found = true;
      if (dt == 0.0) {
        line.x = static_cast<float>(std::cos(kQuarterTurnRadians));
        line.y = static_cast<float>(std::sin(kQuarterTurnRadians));
      } else {
        SlopeTangent((b.Value - a.Value) / dt, line.x, line.y);
      }
    }
  }
  x = line.x;
  y = line.y;
  return line.found;
}

void SimplifySegments::RuleTangent(int before, int k, int after, MadKeyframe& key) const {
  key = keys_[k];
  if (fixed_[static_cast<std::size_t>(k)] == kJump) return;  // no slope is taken across a jump
  float x = 0.0f;
  float y = 0.0f;
  if (tangents_ == KeptTangents::kForward) {
    if (!(after >= 0 ? LineBetween(k, after, x, y) : LineBetween(before, k, x, y))) return;
  } else if (tangents_ == KeptTangents::kSmooth) {
    LineBetween(before >= 0 ? before : k, after >= 0 ? after : k, x, y);
  } else {
    return;
  }
  SetInTangent(key, x, y);
  SetOutTangent(key, x, y);
}

bool SimplifySegments::Segment(int before, int a, int b, int after, MadKeyframe& from, MadKeyframe& to) const {
  from = keys_[a];
  to = keys_[b];
  if (!(to.Time > from.Time)) return true;  // a jump: no time lies between
  // The original segment strays nowhere.
  if (b == a + 1 && tangents_ != KeptTangents::kForward && tangents_ != KeptTangents::kSmooth) return true;
  switch (tangents_) {
    case KeptTangents::kOwn:
      return Holds(a, b, from, to);
    case KeptTangents::kOwnOrFitted: {
      if (Holds(a, b, from, to)) return true;
      const LeastSquares fit = Fitted(a, b);
      return fit.possible && Fit(a, b, fit, from, to);
    }
    case KeptTangents::kForward:
    case KeptTangents::kSmooth: {
      MadKeyframe key;
      RuleTangent(before, a, b, key);
      SetOutTangent(from, key.OutTangentX, key.OutTangentY);
      RuleTangent(a, b, after, key);
      SetInTangent(to, key.InTangentX, key.InTangentY);
      if (Holds(a, b, from, to)) return true;
      if (b != a + 1) return false;
      // The original segment, which strays nowhere.
      from = keys_[a];
      to = keys_[b];
      return true;
    }
  }
  return false;
}

MadStatus SimplifyCurve(MadCurve& curve, double tolerance, KeptTangents tangents, SimplifyResult& result,
                        bool degrees) {
  // Below 0 every segment would be too far, even one without a keyframe inside.
  if (!(tolerance >= 0.0))
    return MadStatus::Failure("the tolerance must be a number from 0, not " + RoundTripText(tolerance));
  result = SimplifyResult{};
  const int n = KeyframesOf(curve);
  result.keyframesBefore = result.keyframesAfter = n;
  if (n < 3) return MadStatus::Success();
  if (const std::string at = TimesGoBackAt(curve); !at.empty()) {
    result.leftAlone = "the time of " + at + " is not finite or lies before the one ahead of it";
    return MadStatus::Success();
  }
  const MadKeyframe* keys = curve.Keyframes.Data();
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(keys[i].Value)) {
      result.leftAlone = "the value of keyframe " + DecimalText(i + 1) + " is not finite";
      return MadStatus::Success();
    }
  }
  const SimplifySegments segments(keys, n, tolerance, tangents, degrees);

  std::vector<int> kept;
  if (segments.LooksAfter()) kept = LinkedKeptInPieces(segments, keys, tolerance, tangents, degrees);
  if (kept.empty()) kept = FarthestKept(segments);

  const int count = static_cast<int>(kept.size());
  result.keyframesAfter = count;
  if (count == n) return MadStatus::Success();
  MadCurve out;
  out.Keyframes.ResizeForOverwrite(count);
  MadKeyframe* w = out.Keyframes.Data();
  for (int i = 0; i < count; ++i) w[i] = keys[kept[static_cast<std::size_t>(i)]];
  double largest = 0.0;
  double largestTime = 0.0;
  MadKeyframe from;
  MadKeyframe to;
  for (int i = 0; i + 1 < count; ++i) {
    const int a = kept[static_cast<std::size_t>(i)];
    const int b = kept[static_cast<std::size_t>(i + 1)];
    const int before = i > 0 ? kept[static_cast<std::size_t>(i - 1)] : -1;
    const int next = i + 2 < count ? kept[static_cast<std::size_t>(i + 2)] : -1;
    segments.Segment(before, a, b, next, from, to);
    SetOutTangent(w[i], from.OutTangentX, from.OutTangentY);
    SetInTangent(w[i + 1], to.InTangentX, to.InTangentY);
    const SegmentError error = segments.Measure(a, b, from, to);
    // The measure of the whole segment is the last word: where it finds the
    // segment beyond the tolerance the search judged by (with values so large
    // that their rounding runs past the tolerance), the curve stays as it was.
    if (!(error.worst <= tolerance)) {
      result.keyframesAfter = n;
      result.leftAlone = "its thinned curve strays beyond the tolerance at " + RoundTripText(error.worstTime) +
                         " s, where its values are too large to be measured closely";
      return MadStatus::Success();
    }
    if (error.worst > largest) {
      largest = error.worst;
      largestTime = error.worstTime;
    }
  }
  if (segments.LooksAfter()) {
    // The tangents nothing draws, before the first and after the last keyframe, as the rule sets them.
    MadKeyframe key;
    segments.RuleTangent(-1, kept[0], kept[1], key);
    SetInTangent(w[0], key.InTangentX, key.InTangentY);
    segments.RuleTangent(kept[static_cast<std::size_t>(count - 2)], kept[static_cast<std::size_t>(count - 1)], -1, key);
    SetOutTangent(w[count - 1], key.OutTangentX, key.OutTangentY);
  }
  curve.Keyframes = std::move(out.Keyframes);
  curve.KeyframeCount = curve.Keyframes.Size();
  result.largestError = largest;
  result.largestErrorTime = largestTime;
  return MadStatus::Success();
}

namespace {

// A distance on a curve in the units it was measured in, and for a rotation
// curve in the other unit too: "0.0095 stored units", "0.0009 rad (0.0516
// degrees)", "0.05 degrees (0.00087 rad)". No unit for 0.
std::string DistanceText(double distance, bool rotation, bool inDegrees) {
  const std::string text = RoundTripText(distance);
  if (distance == 0.0) return text;
  if (!rotation) return text + " stored units";
  if (inDegrees) return text + " degrees (" + RoundTripText(RadiansOf(distance)) + " rad)";
  return text + " rad (" + RoundTripText(DegreesOf(distance)) + " degrees)";
}

}  // namespace

int RunSimplifyCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> positional;
  std::vector<std::string> names;
  std::optional<double> tolerance;
  std::optional<std::string> tangentOption;
  KeptTangents tangents = KeptTangents::kOwnOrFitted;
  bool degrees = false;
  bool verbose = false;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      positional.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--forward-tangents" || operand == "--smooth-tangents" || operand == "--keep-tangents") {
      if (tangentOption && *tangentOption != operand)
        return io.usage("simplify takes one of --forward-tangents, --smooth-tangents and --keep-tangents");
      tangentOption = operand;
      tangents = operand == "--forward-tangents"  ? KeptTangents::kForward
                 : operand == "--smooth-tangents" ? KeptTangents::kSmooth
                                                  : KeptTangents::kOwn;
    } else if (operand == "--degrees") {
      degrees = true;
    } else if (operand == "--verbose" || operand == "-v") {
      verbose = true;
    } else if (operand == "--curve") {
      // The value that follows is taken as it is, also when it starts with '-'.
      if (i + 1 == operands.size()) return io.usage("--curve takes a curve name");
      names.push_back(operands[++i]);
    } else if (operand == "--tolerance") {
      if (i + 1 == operands.size()) return io.usage("--tolerance takes a number");
      if (tolerance) return io.usage("simplify takes --tolerance once");
      const std::string& text = operands[++i];
      tolerance = ReadNumberArgument(text);
      if (!tolerance || *tolerance < 0.0)
        return io.usage("--tolerance takes a finite number from 0, not '" + TerminalName(text) + "'");
    } else {
      return io.usage("simplify does not know the option '" + TerminalName(operand) + "'");
    }
  }
  if (positional.size() != 2) return io.usage("simplify takes IN and OUT");
  if (!tolerance) return io.usage("simplify needs --tolerance E");
  if (const int usage = RefuseOut(positional[1], io)) return usage;

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(positional[0], doc, io.err, notices)) return kExitFileFailed;
  const std::string in = TerminalName(positional[0]);
  // With OUT - the MAD file goes to standard output and the report to standard error.
  std::ostream& out = ReportStream(positional[1], io);
  NameCheck check(doc, positional[0]);
  for (const std::string& name : names) check.Check(NameKind::kCurve, name, "--curve");
  if (const int usage = check.Report(io.err)) return usage;
  std::vector<char> chosen(static_cast<std::size_t>(doc.Curves.Size()), names.empty() ? 1 : 0);
  for (const std::string& name : names) {
    for (std::int32_t position : CurvesPicked(doc, name)) chosen[static_cast<std::size_t>(position)] = 1;
  }

  std::int64_t curves = 0;
  std::int64_t before = 0;
  std::int64_t after = 0;
  // The largest error in the units of the tolerance, where it is.
  double largest = 0.0;
  std::string largestText = "0";
  // How far it came, in keyframes, unless every curve's line is printed.
  std::optional<Progress> progress;
  if (!verbose && ProgressShownOn(io.err)) {
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i < doc.Curves.Size(); ++i) {
      if (chosen[static_cast<std::size_t>(i)] != 0)
        total += static_cast<std::uint64_t>(doc.Curves(i + 1).Keyframes.Size());
    }
    progress.emplace("simplifying", total, "keyframes");
  }
  // The curves are thinned on up to kThreads threads, each taking the
  // next curve not yet taken; this thread takes its share and draws the
  // progress line. Reports follow in the curves' order.
  std::vector<std::int32_t> picked;
  for (std::int32_t i = 0; i < doc.Curves.Size(); ++i) {
    if (chosen[static_cast<std::size_t>(i)] != 0) picked.push_back(i);
  }
  struct Thinned {
    MadStatus status = MadStatus::Success();
    SimplifyResult result;
  };
  std::vector<Thinned> thinned(picked.size());
  std::atomic<std::size_t> nextCurve{0};
  std::atomic<std::uint64_t> keyframesDone{0};
  RunOnThreads(picked.size(), [&](bool drawsProgress) {
    for (std::size_t c = nextCurve++; c < picked.size(); c = nextCurve++) {
      MadCurve& curve = doc.Curves(picked[c] + 1);
      const auto size = static_cast<std::uint64_t>(curve.Keyframes.Size());
      const bool inDegrees = degrees && IsRotationCurveName(curve.Name);
      thinned[c].status = SimplifyCurve(curve, *tolerance, tangents, thinned[c].result, inDegrees);
      const std::uint64_t done = keyframesDone += size;
      if (drawsProgress && progress) progress->Update(done);
    }
  });
  if (progress) progress->Finish();
  for (std::size_t c = 0; c < picked.size(); ++c) {
    const MadCurve& curve = doc.Curves(picked[c] + 1);
    const SimplifyResult& result = thinned[c].result;
    if (!thinned[c].status) {
      io.err << "madtool: " << ForTerminal(thinned[c].status.message) << '\n';
      return kExitFileFailed;
    }
    const bool rotation = IsRotationCurveName(curve.Name);
    const bool inDegrees = degrees && rotation;
    ++curves;
    before += result.keyframesBefore;
    after += result.keyframesAfter;
    const std::string name = TerminalName(curve.Name);
    if (!result.leftAlone.empty())
      io.err << "madtool: " << in << ": curve '" << name << "' left as it was: " << result.leftAlone << '\n';
    const std::string error = DistanceText(result.largestError, rotation, inDegrees);
    const std::string at = " at " + RoundTripText(result.largestErrorTime) + " s";
    if (verbose) {
      out << name << ": " << DecimalText(result.keyframesBefore) << " -> " << DecimalText(result.keyframesAfter)
          << " keyframes, largest error " << error << (result.largestError > 0.0 ? at : "") << '\n';
    }
    if (result.largestError > largest) {
      largest = result.largestError;
      largestText = error + " in curve '" + name + "'" + at;
    }
  }
  if (!SaveDocument(doc, positional[1], io)) return kExitFileFailed;
  out << "simplified " << Counted(curves, "curve") << ": " << DecimalText(before) << " -> " << DecimalText(after)
      << " keyframes; largest error " << largestText << '\n';
  return OutputFailed(io) ? kExitFileFailed : kExitOk;
}

}  // namespace orbel::tool
