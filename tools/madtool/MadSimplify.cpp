// simplify IN OUT --tolerance E [--curve NAME]... [--smooth-tangents | --keep-tangents] [--verbose]

#include "MadSimplify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CurveConstants.h"
#include "CurveJobs.h"
#include "HermiteCurve.h"
#include "MadDocument.h"
#include "MadTool.h"
#include "MadWriter.h"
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

// The kept keyframes with the tangents they get.
void KeptCurve(const MadKeyframe* keys, const std::vector<int>& kept, const std::vector<char>& own,
               KeptTangents tangents, MadCurve& out) {
  const auto m = static_cast<std::int32_t>(kept.size());
  out.Keyframes.ResizeForOverwrite(m);
  out.KeyframeCount = m;
  MadKeyframe* w = out.Keyframes.Data();
  for (std::int32_t i = 0; i < m; ++i) w[i] = keys[kept[static_cast<std::size_t>(i)]];
  if (tangents == KeptTangents::kForward) {
    RecomputeTangents(out);
  } else {
    for (std::int32_t i = 0; i < m; ++i) {
      const MadKeyframe& before = w[i > 0 ? i - 1 : i];
      const MadKeyframe& after = w[i + 1 < m ? i + 1 : i];
      SetTangent(w[i], after.Value - before.Value, after.Time - before.Time);
    }
  }
  for (std::int32_t i = 0; i < m; ++i) {
    const MadKeyframe& original = keys[kept[static_cast<std::size_t>(i)]];
    if (own[static_cast<std::size_t>(kept[static_cast<std::size_t>(i)])] != 0) w[i] = original;
  }
}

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

  std::vector<int> kept;
  MadCurve work;
  for (;;) {
    kept.clear();
    for (int i = 0; i < n; ++i) {
      if (keep[static_cast<std::size_t>(i)] != 0) kept.push_back(i);
    }
    KeptCurve(keys, kept, own, tangents, work);
    const MadKeyframe* w = work.Keyframes.Data();
    bool changed = false;
    double largest = 0.0;
    double largestTime = 0.0;
    for (std::size_t m = 0; m + 1 < kept.size(); ++m) {
      const int a = kept[m];
      const int b = kept[m + 1];
      const MadKeyframe& ka = w[m];
      const MadKeyframe& kb = w[m + 1];
      const double span = kb.Time - ka.Time;
      if (!(span > 0.0)) continue;  // a jump: no time lies inside
      const HermiteSegment segment = SegmentBetween(ka, kb, false);
      const auto value = [&](double time) { return segment.At((time - ka.Time) / span); };
      double worst = 0.0;
      double worstTime = ka.Time;
      int worstKey = -1;
      double worstKeyError = 0.0;
      const auto consider = [&](double time, double error) {
        if (!(error <= worst)) {  // NaN counts as too far
          worst = std::isnan(error) ? HUGE_VAL : error;
          worstTime = time;
        }
      };
      for (int i = a + 1; i < b; ++i) {
        const double error = std::abs(value(keys[i].Time) - keys[i].Value);
        consider(keys[i].Time, error);
        if (!(error <= worstKeyError)) {
          worstKeyError = std::isnan(error) ? HUGE_VAL : error;
          worstKey = i;
        }
      }
      for (std::size_t k = turns.starts[static_cast<std::size_t>(a)]; k < turns.starts[static_cast<std::size_t>(b)];
           ++k) {
        consider(turns.samples[k].time, std::abs(value(turns.samples[k].time) - turns.samples[k].value));
      }
      // Between two original keyframes both curves are cubics, so their
      // difference is one too: it is farthest from 0 at its ends (the
      // keyframe times above) or where it turns. The turning points of either
      // curve alone miss a new segment that rises past a slope the old ones
      // take more slowly.
      // When a keyframe left out is already too far, that keyframe comes back
      // whatever lies between.
      const bool splitAtAKey = worstKeyError > tolerance;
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
        if (std::max(std::abs(gap.y0), std::abs(gap.y1)) + gap.Bulge() <= worst) continue;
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
        if (time > ka.Time && time < kb.Time)
          consider(time, std::abs(value(time) - CurveValueAt(keys, n, time, false)));
      }
      if (worst <= tolerance) {
        if (worst > largest) {
          largest = worst;
          largestTime = worstTime;
        }
        continue;
      }
      if (b - a > 1) {
        int pick = worstKey;
        if (!(worstKeyError > tolerance)) {
          // Too far only at a turning point: the keyframe nearest to it.
          pick = a + 1;
          for (int i = a + 1; i < b; ++i) {
            if (std::abs(keys[i].Time - worstTime) < std::abs(keys[pick].Time - worstTime)) pick = i;
          }
        }
        keep[static_cast<std::size_t>(pick)] = 1;
        changed = true;
      } else if (own[static_cast<std::size_t>(a)] == 0 || own[static_cast<std::size_t>(b)] == 0) {
        own[static_cast<std::size_t>(a)] = own[static_cast<std::size_t>(b)] = 1;
        changed = true;
      }
    }
    if (!changed) {
      if (kept.size() < un) {
        curve.Keyframes = std::move(work.Keyframes);
        curve.KeyframeCount = curve.Keyframes.Size();
        result.keyframesAfter = curve.KeyframeCount;
        result.largestError = largest;
        result.largestErrorTime = largestTime;
      }
      return MadStatus::Success();
    }
  }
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
  std::vector<char> chosen(static_cast<std::size_t>(doc.Curves.Size()), names.empty() ? 1 : 0);
  for (const std::string& name : names) {
    const std::vector<std::int32_t> picked = CurvesPicked(doc, name);
    if (picked.empty()) {
      io.err << "madtool: " << in << ": no curve is named '" << TerminalName(name) << "'\n";
      return kExitFileFailed;
    }
    for (std::int32_t position : picked) chosen[static_cast<std::size_t>(position)] = 1;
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
