// simplify IN OUT --tolerance E [--curve NAME]... [--smooth-tangents | --keep-tangents] [--verbose]

#include "MadSimplify.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CurveConstants.h"
#include "CurveJobs.h"
#include "HermiteCurve.h"
#include "MadDocument.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "NameCheck.h"
#include "NumberText.h"
#include "Tangents.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// A time inside a segment of the original curve, with the curve's value there.
struct Sample {
  double time = 0.0;
  double value = 0.0;
};

// The turning points of the original segments, those of segment j at
// samples[starts[j]] up to samples[starts[j + 1]].
struct OriginalTurns {
  std::vector<Sample> samples;
  std::vector<std::size_t> starts;
};

OriginalTurns TurnsOf(const MadKeyframe* keys, int n) {
  OriginalTurns turns;
  turns.starts.reserve(static_cast<std::size_t>(n));
  for (int j = 0; j + 1 < n; ++j) {
    turns.starts.push_back(turns.samples.size());
    const MadKeyframe& a = keys[j];
    const MadKeyframe& b = keys[j + 1];
    const double span = b.Time - a.Time;
    if (!(span > 0.0)) continue;
    const HermiteSegment segment = SegmentBetween(a, b, false);
    if (segment.Monotonic()) continue;
    std::array<double, 2> at{};
    const int count = segment.TurningPoints(at);
    for (int k = 0; k < count; ++k) {
      const double time = a.Time + at[static_cast<std::size_t>(k)] * span;
      if (time > a.Time && time < b.Time) turns.samples.push_back({time, segment.At((time - a.Time) / span)});
    }
  }
  turns.starts.push_back(turns.samples.size());
  return turns;
}

void SetTangent(MadKeyframe& key, double dv, double dt) {
  float x = 0.0f;
  float y = 0.0f;
  if (dt == 0.0) {
    x = static_cast<float>(std::cos(kQuarterTurnRadians));
    y = static_cast<float>(std::sin(kQuarterTurnRadians));
  } else {
    SlopeTangent(dv / dt, x, y);
  }
  key.InTangentX = key.OutTangentX = x;
  key.InTangentY = key.OutTangentY = y;
}

// How far a segment of the kept curve strays from the original.
struct Score {
  double worst = 0.0;  // HUGE_VAL for NaN
  double worstTime = 0.0;
  int worstKey = -1;  // the left-out keyframe farthest away, -1 when none
  double worstKeyError = 0.0;
};

// The segment from kept keyframe a to kept keyframe b (ka and kb, with the
// tangents they get) against the original curve: at the keyframes left out
// between them, at the turning points of the original segments there, where
// the gap between the two curves turns inside each original segment, and at
// the new segment's own turning points. One pass costs the keyframes and
// turning points between a and b, and a search of the curve for each turning
// point of the new segment among them.
Score ScoreSegment(const MadKeyframe* keys, const OriginalTurns& turns, int a, int b, const MadKeyframe& ka,
                   const MadKeyframe& kb, double tolerance) {
  Score score;
  score.worstTime = ka.Time;
  const double span = kb.Time - ka.Time;
  const HermiteSegment segment = SegmentBetween(ka, kb, false);
  const auto value = [&](double time) { return segment.At((time - ka.Time) / span); };
  const auto consider = [&](double time, double error) {
    if (!(error <= score.worst)) {  // NaN counts as too far
      score.worst = std::isnan(error) ? HUGE_VAL : error;
      score.worstTime = time;
    }
  };
  for (int i = a + 1; i < b; ++i) {
    const double error = std::abs(value(keys[i].Time) - keys[i].Value);
    consider(keys[i].Time, error);
    if (!(error <= score.worstKeyError)) {
      score.worstKeyError = std::isnan(error) ? HUGE_VAL : error;
      score.worstKey = i;
    }
  }
  for (std::size_t k = turns.starts[static_cast<std::size_t>(a)]; k < turns.starts[static_cast<std::size_t>(b)]; ++k)
    consider(turns.samples[k].time, std::abs(value(turns.samples[k].time) - turns.samples[k].value));
  // Between two original keyframes both curves are cubics, so their
  // difference is one too: it is farthest from 0 at its ends (the keyframe
  // times above) or where it turns. The turning points of either curve alone
  // miss a new segment that rises past a slope the old ones take more slowly.
  // When a keyframe left out is already too far, that keyframe comes back
  // whatever lies between.
  const bool splitAtAKey = score.worstKeyError > tolerance;
  for (int j = a; j < b && !splitAtAKey; ++j) {
    const double from = keys[j].Time;
    const double to = keys[j + 1].Time;
    const double piece = to - from;
    if (!(piece > 0.0)) continue;
    const HermiteSegment old = SegmentBetween(keys[j], keys[j + 1], false);
    const double s0 = (from - ka.Time) / span;
    const double s1 = (to - ka.Time) / span;
    const double scale = piece / span;
    const HermiteSegment gap{segment.At(s0) - old.y0, segment.At(s1) - old.y1,
                             segment.DerivativeAt(s0) * scale - old.t0, segment.DerivativeAt(s1) * scale - old.t1};
    // The gap stays within its larger end plus its bulge: no farther than
    // what was found already, it need not be looked at closely.
    if (std::max(std::abs(gap.y0), std::abs(gap.y1)) + gap.Bulge() <= score.worst) continue;
    std::array<double, 2> turnsOfGap{};
    const int found = gap.TurningPoints(turnsOfGap);
    for (int k = 0; k < found; ++k) {
      const double u = turnsOfGap[static_cast<std::size_t>(k)];
      const double time = from + u * piece;
      if (time > from && time < to) consider(time, std::abs(value(time) - old.At(u)));
    }
  }
  std::array<double, 2> at{};
  const int count = segment.TurningPoints(at);
  for (int k = 0; k < count; ++k) {
    const double time = ka.Time + at[static_cast<std::size_t>(k)] * span;
    // Strictly inside, the original keyframes from a to b hold the segment of that time.
    if (time > ka.Time && time < kb.Time)
      consider(time, std::abs(value(time) - CurveValueAt(keys + a, b - a + 1, time, false)));
  }
  return score;
}

// Segments of more keyframes than this split where they stray farthest only
// while neither piece keeps more than three quarters of them; otherwise at
// the nearest keyframe that leaves no larger piece. So every segment longer
// than this is at most three quarters of the one it came from, and a curve
// of n keyframes is cut at most about log(n) / log(4/3) deep plus this many
// times, whatever its shape: splitting at the worst keyframe alone peels a
// single keyframe off a long segment per round on spikes that grow
// geometrically, which is quadratic.
constexpr int kFreeSplit = 32;

// The keyframe a segment from a to b that strays too far splits at, from the
// one it strays farthest at (`pick`).
int BoundedSplit(int a, int b, int pick) {
  const int length = b - a;
  if (length <= kFreeSplit) return pick;
  const int largestPiece = length - length / 4;
  return std::clamp(pick, b - largestPiece, a + largestPiece);
}

bool SameKeyframe(const MadKeyframe& x, const MadKeyframe& y) {
  return std::bit_cast<std::uint64_t>(x.Time) == std::bit_cast<std::uint64_t>(y.Time) &&
         std::bit_cast<std::uint64_t>(x.Value) == std::bit_cast<std::uint64_t>(y.Value) &&
         std::bit_cast<std::uint32_t>(x.InTangentX) == std::bit_cast<std::uint32_t>(y.InTangentX) &&
         std::bit_cast<std::uint32_t>(x.InTangentY) == std::bit_cast<std::uint32_t>(y.InTangentY) &&
         std::bit_cast<std::uint32_t>(x.OutTangentX) == std::bit_cast<std::uint32_t>(y.OutTangentX) &&
         std::bit_cast<std::uint32_t>(x.OutTangentY) == std::bit_cast<std::uint32_t>(y.OutTangentY);
}

// The kept keyframes, linked in time order, with the tangents they get.
class KeptCurve {
 public:
  KeptCurve(const MadKeyframe* keys, int n, KeptTangents tangents, const std::vector<char>& own)
      : keys_(keys),
        tangents_(tangents),
        own_(own),
        next_(static_cast<std::size_t>(n), -1),
        previous_(static_cast<std::size_t>(n), -1),
        kept_(keys, keys + n) {}

  int Next(int k) const { return next_[static_cast<std::size_t>(k)]; }
  int Previous(int k) const { return previous_[static_cast<std::size_t>(k)]; }
  const MadKeyframe& Kept(int k) const { return kept_[static_cast<std::size_t>(k)]; }

  // Links `k` in after `after` (the kept keyframe before it).
  void LinkAfter(int after, int k) {
    const int next = Next(after);
    next_[static_cast<std::size_t>(k)] = next;
    previous_[static_cast<std::size_t>(k)] = after;
    next_[static_cast<std::size_t>(after)] = k;
    if (next >= 0) previous_[static_cast<std::size_t>(next)] = k;
  }

  // Gives kept keyframe k the tangents it gets from its kept neighbours (its
  // own, when it keeps them); true when it changed.
  bool Update(int k) {
    const MadKeyframe& original = keys_[k];
    MadKeyframe key = original;
    if (own_[static_cast<std::size_t>(k)] == 0) {
      const int before = Previous(k);
      const int after = Next(k);
      if (tangents_ == KeptTangents::kForward) {
        // As RecomputeTangents sets them on the kept keyframes.
        const MadKeyframe& from = after >= 0 ? original : keys_[before];
        const MadKeyframe& to = after >= 0 ? keys_[after] : original;
        float x = 0.0f;
        float y = 0.0f;
        if (LineTangent(from, to, x, y)) {
          key.InTangentX = key.OutTangentX = x;
          key.InTangentY = key.OutTangentY = y;
        }
      } else {
        const MadKeyframe& from = keys_[before >= 0 ? before : k];
        const MadKeyframe& to = keys_[after >= 0 ? after : k];
        SetTangent(key, to.Value - from.Value, to.Time - from.Time);
      }
    }
    MadKeyframe& stored = kept_[static_cast<std::size_t>(k)];
    if (SameKeyframe(stored, key)) return false;
    stored = key;
    return true;
  }

 private:
  const MadKeyframe* keys_;
  KeptTangents tangents_;
  const std::vector<char>& own_;
  std::vector<int> next_;
  std::vector<int> previous_;
  std::vector<MadKeyframe> kept_;
};

}  // namespace

MadStatus SimplifyCurve(MadCurve& curve, double tolerance, KeptTangents tangents, SimplifyResult& result) {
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
  const OriginalTurns turns = TurnsOf(keys, n);
  const auto un = static_cast<std::size_t>(n);
  std::vector<char> keep(un, 0);
  std::vector<char> own(un, 0);  // keeps its own tangents
  keep[0] = keep[un - 1] = 1;
  if (tangents == KeptTangents::kOwn) std::fill(own.begin(), own.end(), 1);
  for (std::size_t i = 1; i < un; ++i) {
    // No slope is taken across a jump.
    if (keys[i].Time == keys[i - 1].Time) keep[i] = keep[i - 1] = own[i] = own[i - 1] = 1;
  }

  // Rounds as if the whole kept curve were built and every segment scored
  // again after each: a segment is scored again only when it is new or a
  // keyframe at its ends got other tangents, since otherwise it is the same
  // segment and strays as far as before. All decisions of a round are taken
  // on the curve as it was when the round began.
  KeptCurve kept(keys, n, tangents, own);
  int last = -1;
  for (int i = 0; i < n; ++i) {
    if (keep[static_cast<std::size_t>(i)] == 0) continue;
    if (last >= 0) kept.LinkAfter(last, i);
    last = i;
  }
  std::vector<int> dirty;  // the first keyframes of the segments to score
  for (int k = 0; k >= 0; k = kept.Next(k)) {
    kept.Update(k);
    if (kept.Next(k) >= 0) dirty.push_back(k);
  }
  std::vector<Score> scores(un);    // of the segment each kept keyframe starts
  std::vector<int> queued(un, -1);  // the round a segment was last queued for
  struct Decision {
    int from = 0;
    int split = -1;  // the keyframe that comes back; -1: both ends keep their own tangents
  };
  std::vector<Decision> decisions;
  std::vector<int> touched;
  std::vector<int> next;
  for (int round = 0; !dirty.empty(); ++round) {
    decisions.clear();
    for (const int a : dirty) {
      const int b = kept.Next(a);
      const MadKeyframe& ka = kept.Kept(a);
      const MadKeyframe& kb = kept.Kept(b);
      Score& score = scores[static_cast<std::size_t>(a)];
      score = Score{};
      if (!(kb.Time - ka.Time > 0.0)) continue;  // a jump: no time lies inside
      score = ScoreSegment(keys, turns, a, b, ka, kb, tolerance);
      if (score.worst <= tolerance) continue;
      if (b - a > 1) {
        int pick = score.worstKey;
        if (!(score.worstKeyError > tolerance)) {
          // Too far only at a turning point: the keyframe nearest to it.
          pick = a + 1;
          for (int i = a + 1; i < b; ++i) {
            if (std::abs(keys[i].Time - score.worstTime) < std::abs(keys[pick].Time - score.worstTime)) pick = i;
          }
        }
        decisions.push_back({a, BoundedSplit(a, b, pick)});
      } else if (own[static_cast<std::size_t>(a)] == 0 || own[static_cast<std::size_t>(b)] == 0) {
        decisions.push_back({a, -1});
      }
    }
    // The keyframes whose kept neighbours or own tangents change: a split
    // changes the neighbours of its two ends and brings a new keyframe in.
    touched.clear();
    next.clear();
    for (const Decision& d : decisions) {
      const int b = kept.Next(d.from);
      if (d.split >= 0) {
        kept.LinkAfter(d.from, d.split);
        touched.push_back(d.split);
      } else {
        own[static_cast<std::size_t>(d.from)] = own[static_cast<std::size_t>(b)] = 1;
      }
      touched.push_back(d.from);
      touched.push_back(b);
    }
    const auto queue = [&](int a) {
      if (a < 0 || kept.Next(a) < 0 || queued[static_cast<std::size_t>(a)] == round) return;
      queued[static_cast<std::size_t>(a)] = round;
      next.push_back(a);
    };
    for (const Decision& d : decisions) {
      queue(d.from);
      if (d.split >= 0) queue(d.split);
    }
    for (const int k : touched) {
      if (!kept.Update(k)) continue;
      queue(kept.Previous(k));
      queue(k);
    }
    dirty.swap(next);
  }

  int count = 0;
  double largest = 0.0;
  double largestTime = 0.0;
  for (int k = 0; k >= 0; k = kept.Next(k)) {
    ++count;
    const Score& score = scores[static_cast<std::size_t>(k)];
    if (kept.Next(k) >= 0 && score.worst <= tolerance && score.worst > largest) {
      largest = score.worst;
      largestTime = score.worstTime;
    }
  }
  if (count < n) {
    MadCurve out;
    out.Keyframes.ResizeForOverwrite(count);
    MadKeyframe* w = out.Keyframes.Data();
    for (int k = 0; k >= 0; k = kept.Next(k)) *w++ = kept.Kept(k);
    curve.Keyframes = std::move(out.Keyframes);
    curve.KeyframeCount = curve.Keyframes.Size();
    result.keyframesAfter = curve.KeyframeCount;
    result.largestError = largest;
    result.largestErrorTime = largestTime;
  }
  return MadStatus::Success();
}
int RunSimplifyCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> positional;
  std::vector<std::string> names;
  std::optional<double> tolerance;
  std::optional<std::string> tangentOption;
  KeptTangents tangents = KeptTangents::kForward;
  bool verbose = false;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      positional.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--smooth-tangents" || operand == "--keep-tangents") {
      if (tangentOption && *tangentOption != operand)
        return io.usage("simplify takes --smooth-tangents or --keep-tangents, not both");
      tangentOption = operand;
      tangents = operand == "--smooth-tangents" ? KeptTangents::kSmooth : KeptTangents::kOwn;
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
  double largest = 0.0;
  std::string largestAt;
  for (std::int32_t i = 0; i < doc.Curves.Size(); ++i) {
    if (chosen[static_cast<std::size_t>(i)] == 0) continue;
    MadCurve& curve = doc.Curves(i + 1);
    SimplifyResult result;
    if (MadStatus status = SimplifyCurve(curve, *tolerance, tangents, result); !status) {
      io.err << "madtool: " << ForTerminal(status.message) << '\n';
      return kExitFileFailed;
    }
    ++curves;
    before += result.keyframesBefore;
    after += result.keyframesAfter;
    const std::string name = TerminalName(curve.Name);
    if (!result.leftAlone.empty())
      io.err << "madtool: " << in << ": curve '" << name << "' left as it was: " << result.leftAlone << '\n';
    if (verbose)
      out << name << ": " << DecimalText(result.keyframesBefore) << " -> " << DecimalText(result.keyframesAfter)
          << " keyframes, largest error " << RoundTripText(result.largestError) << '\n';
    if (result.largestError > largest || largestAt.empty()) {
      if (result.largestError > largest) largest = result.largestError;
      largestAt = "curve '" + name + "' at time " + RoundTripText(result.largestErrorTime);
    }
  }
  if (!SaveDocument(doc, positional[1], io)) return kExitFileFailed;
  out << "simplified " << Counted(curves, "curve") << ": " << DecimalText(before) << " -> " << DecimalText(after)
      << " keyframes; largest error " << RoundTripText(largest);
  if (largest > 0.0) out << " (" << largestAt << ")";
  out << '\n';
  return OutputFailed(io) ? kExitFileFailed : kExitOk;
}

}  // namespace orbel::tool
