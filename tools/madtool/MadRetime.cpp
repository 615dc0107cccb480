// retime IN OUT [--fps N --keep-duration|--keep-frames | --scale F] [--offset T] [--resample]

#include "MadRetime.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CurveJobs.h"
#include "HermiteCurve.h"
#include "KeyGroupEdits.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "NumberText.h"
#include "Tangents.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// A frame time this close (relative) to a keyframe's time is taken at the
// keyframe, so that rounding in f / rate does not put it a hair before the
// first keyframe or on the wrong side of a kink.
constexpr double kSameTime = 1e-9;
// Frame numbers this close to a whole number count as that frame.
constexpr double kOnFrame = 1e-6;
// Frames are numbered within 2^52 either side of 0: there f / rate and
// (f + 1) / rate are different doubles, so every frame has a time of its own,
// and frame numbers and counts are exact integers.
constexpr double kFarthestFrame = 4503599627370496.0;
// What a chunk of a MAD file holds at most, in bytes (its size is a signed
// 32-bit number).
constexpr std::int64_t kLargestChunk = std::numeric_limits<std::int32_t>::max();

struct TimeMap {
  bool byRates = false;
  double oldRate = 1.0;
  double newRate = 1.0;
  double scale = 1.0;
  double offset = 0.0;

  double factor() const { return byRates ? oldRate / newRate : scale; }
  // A factor of 1 and an offset of 0 give every time back bit for bit (-0.0
  // stays -0.0).
  double operator()(double t) const {
    if (byRates) {
      t = t * oldRate / newRate;
    } else if (scale != 1.0) {
      t *= scale;
    }
    return offset == 0.0 ? t : t + offset;
  }
};

// The frames a resampled curve gets, first and last, both within
// kFarthestFrame.
struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
  std::int64_t Count() const { return last < first ? 0 : last - first + 1; }
};

// The frames from the one at or before `firstTime` to the one at or after
// `lastTime`. When one of them lies beyond kFarthestFrame (or the frame
// numbers overflow), nothing, with `farthest` set to its frame number.
std::optional<FrameRange> FramesOf(double firstTime, double lastTime, double rate, double& farthest) {
  const double first = std::floor(firstTime * rate + kOnFrame);
  const double last = std::ceil(lastTime * rate - kOnFrame);
  farthest = std::abs(first) > std::abs(last) ? first : last;
  if (!(std::abs(first) <= kFarthestFrame && std::abs(last) <= kFarthestFrame)) return std::nullopt;
  return FrameRange{static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

// Why a curve, its times moved by `map`, cannot be resampled, or empty.
std::string NotResampled(const MadCurve& curve, const TimeMap& map) {
  const std::int32_t n = KeyframesOf(curve);
  if (n < 2) return "fewer than two keyframes";
  if (const std::string at = TimesGoBackAt(curve); !at.empty())
    return "the time of " + at + " is not finite or lies before the one ahead of it";
  const MadKeyframe* keys = curve.Keyframes.Data();
  for (std::int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(keys[i].Value)) return "the value of keyframe " + DecimalText(i + 1) + " is not finite";
  }
  if (map(keys[n - 1].Time) == map(keys[0].Time)) return "all its keyframes share one time";
  return {};
}

// A curve as the check before resampling sees it.
struct ResamplePlan {
  std::string notResampled;  // why not, or empty
  FrameRange frames;
};

// The plans of every curve of `doc`, checked against the limits: at most
// kMostResampledKeyframes keyframes in a resampled curve, and the curve chunk
// and the whole file within what their 32-bit sizes allow.
MadStatus PlanResampling(const MadDocument& doc, const TimeMap& map, double rate, std::vector<ResamplePlan>& plans) {
  plans.assign(static_cast<std::size_t>(doc.Curves.Size()), ResamplePlan{});
  // The sizes of the file without any keyframe, as the writer computes them.
  MadDocument bare;
  bare.DocumentName = doc.DocumentName;
  bare.Markers = doc.Markers;
  bare.MarkerCount = doc.MarkerCount;
  for (const MadCurve& curve : doc.Curves) {
    MadCurve named;
    named.Name = curve.Name;
    bare.Curves.Append(std::move(named));
  }
  bare.CurveCount = doc.CurveCount;
  RebuildStringTable(bare);
  if (MadStatus sizes = ComputeChunkSizes(bare); !sizes) return sizes;
  constexpr auto kKeyframeBytes = static_cast<std::int64_t>(sizeof(MadKeyframe));
  const std::int64_t mostKeyframes = (kLargestChunk - bare.Sizes.Form) / kKeyframeBytes;

  std::int64_t total = 0;
  for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
    const MadCurve& curve = doc.Curves(c + 1);
    ResamplePlan& plan = plans[static_cast<std::size_t>(c)];
    plan.notResampled = NotResampled(curve, map);
    std::int64_t count = curve.KeyframeCount > 0 ? curve.KeyframeCount : 0;
    if (plan.notResampled.empty()) {
      const MadKeyframe* keys = curve.Keyframes.Data();
      double farthest = 0.0;
      const std::optional<FrameRange> frames =
          FramesOf(map(keys[0].Time), map(keys[KeyframesOf(curve) - 1].Time), rate, farthest);
      if (!frames)
        return MadStatus::Failure("curve '" + TerminalName(curve.Name) + "' (#" + DecimalText(c) +
                                  ") would get a keyframe on frame " + RoundTripText(farthest) + ", beyond frame " +
                                  DecimalText(static_cast<std::int64_t>(kFarthestFrame)) +
                                  ", where frames have no times of their own");
      plan.frames = *frames;
      count = frames->Count();
      if (count > kMostResampledKeyframes)
        return MadStatus::Failure("curve '" + TerminalName(curve.Name) + "' (#" + DecimalText(c) + ") would get " +
                                  DecimalText(count) + " keyframes, more than " + DecimalText(kMostResampledKeyframes));
    }
    total += count;
    if (total > mostKeyframes)
      return MadStatus::Failure("with curve '" + TerminalName(curve.Name) + "' (#" + DecimalText(c) +
                                ") the curves would hold " + DecimalText(total) + " keyframes, more than the " +
                                DecimalText(mostKeyframes) + " this MAD file has room for (its chunks hold at most " +
                                DecimalText(kLargestChunk) + " bytes)");
  }
  return MadStatus::Success();
}

void Resample(MadCurve& curve, double rate, const FrameRange& frames) {
  const std::int32_t n = KeyframesOf(curve);
  const MadKeyframe* keys = curve.Keyframes.Data();
  MadList<MadKeyframe> resampled;
  resampled.Reserve(static_cast<std::size_t>(frames.Count()));
  for (std::int64_t f = frames.first; f <= frames.last; ++f) {
    MadKeyframe key;
    key.Time = static_cast<double>(f) / rate;
    double at = key.Time;
    const int i = SegmentStartAt(keys, n, at);
    for (int j = i; j <= i + 1; ++j) {
      if (j >= 0 && j < n && std::abs(keys[j].Time - at) <= kSameTime * std::max(1.0, std::abs(at))) {
        at = keys[j].Time;
        break;
      }
    }
    key.Value = CurveValueAt(keys, n, at, false);
    SlopeTangent(CurveSlopeAt(keys, n, at, false, true), key.InTangentX, key.InTangentY);
    SlopeTangent(CurveSlopeAt(keys, n, at, false, false), key.OutTangentX, key.OutTangentY);
    resampled.Append(key);
  }
  curve.Keyframes = std::move(resampled);
  curve.KeyframeCount = curve.Keyframes.Size();
}

bool FitsFloat(double value) { return std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max()); }

}  // namespace

MadStatus RetimeDocument(MadDocument& doc, const RetimeOptions& options, RetimeReport& report) {
  report = RetimeReport{};
  TimeMap map;
  map.offset = options.offset;
  if (!std::isfinite(map.offset)) return MadStatus::Failure("the offset is not a finite number");
  if (options.fps && options.scale) return MadStatus::Failure("give --fps or --scale, not both");
  if (options.fps) {
    if (*options.fps <= 0) return MadStatus::Failure("the frame rate must be a positive whole number");
    if (!options.keeps)
      return MadStatus::Failure("a new frame rate needs to know whether it keeps the duration or the frame numbers");
    if (*options.keeps == RetimeKeeps::kFrames) {
      if (doc.FramesPerSecond <= 0)
        return MadStatus::Failure("the file's frame rate is " + DecimalText(doc.FramesPerSecond) +
                                  ", so there is no old rate to scale by; use --scale");
      // The file's own rate leaves the times as they are.
      map.byRates = doc.FramesPerSecond != *options.fps;
      map.oldRate = doc.FramesPerSecond;
      map.newRate = *options.fps;
    }
  } else if (options.scale) {
    if (!(std::isfinite(*options.scale) && *options.scale > 0.0))
      return MadStatus::Failure("the scale must be a finite number above 0");
    map.scale = *options.scale;
  }
  const double factor = map.factor();
  report.factor = factor;
  const bool turnTangents = factor != 1.0;
  const double rate = options.fps ? *options.fps : doc.FramesPerSecond;
  if (options.resample && !(rate > 0.0))
    return MadStatus::Failure("the file's frame rate is " + DecimalText(doc.FramesPerSecond) +
                              ", so there are no frames to resample on; give --fps");

  // Everything is checked before anything changes.
  for (const MadMarker& marker : doc.Markers) {
    for (float t : {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime}) {
      if (std::isfinite(t) && !FitsFloat(map(t)))
        return MadStatus::Failure("marker '" + TerminalName(marker.Name) +
                                  "': a time would leave the range of its field");
    }
  }
  for (const MadCurve& curve : doc.Curves) {
    const std::int32_t n = KeyframesOf(curve);
    const MadKeyframe* keys = curve.Keyframes.Data();
    for (std::int32_t i = 0; i < n; ++i) {
      if (std::isfinite(keys[i].Time) && !std::isfinite(map(keys[i].Time)))
        return MadStatus::Failure("curve '" + TerminalName(curve.Name) + "': the time of keyframe " +
                                  DecimalText(i + 1) + " would leave the range of its field");
    }
  }
  std::vector<ResamplePlan> plans;
  if (options.resample) {
    if (MadStatus planned = PlanResampling(doc, map, rate, plans); !planned) return planned;
  }

  // Times that are not finite stay as they are, bit for bit.
  for (MadMarker& marker : doc.Markers) {
    for (float* t : {&marker.StartTime, &marker.EndTime, &marker.LoopStartTime, &marker.LoopEndTime}) {
      if (std::isfinite(*t)) *t = static_cast<float>(map(*t));
    }
    ++report.markers;
  }
  for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
    MadCurve& curve = doc.Curves(c + 1);
    const std::int32_t n = KeyframesOf(curve);
    report.keyframesBefore += n;
    MadKeyframe* keys = curve.Keyframes.Data();
    for (std::int32_t i = 0; i < n; ++i) {
      if (std::isfinite(keys[i].Time)) keys[i].Time = map(keys[i].Time);
      if (turnTangents) {
        ScaleTangentTime(keys[i].InTangentX, keys[i].InTangentY, factor);
        ScaleTangentTime(keys[i].OutTangentX, keys[i].OutTangentY, factor);
      }
    }
    if (n > 0) ++report.curves;
    if (options.resample) {
      const ResamplePlan& plan = plans[static_cast<std::size_t>(c)];
      if (plan.notResampled.empty()) {
        Resample(curve, rate, plan.frames);
      } else if (n > 0) {
        report.notes.push_back("curve '" + TerminalName(curve.Name) + "' not resampled: " + plan.notResampled);
      }
    }
    report.keyframesAfter += KeyframesOf(curve);
  }
  if (options.fps) doc.FramesPerSecond = *options.fps;
  return MadStatus::Success();
}

int RunRetimeCommand(std::span<const std::string> operands, const CommandIo& io) {
  RetimeOptions options;
  bool offsetGiven = false;
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      positional.push_back(operand);
      continue;
    }
    if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--keep-duration" || operand == "--keep-frames") {
      const RetimeKeeps keeps = operand == "--keep-duration" ? RetimeKeeps::kDuration : RetimeKeeps::kFrames;
      if (options.keeps && *options.keeps != keeps)
        return io.usage("retime takes --keep-duration or --keep-frames, not both");
      options.keeps = keeps;
    } else if (operand == "--resample") {
      options.resample = true;
    } else if (operand == "--fps" || operand == "--scale" || operand == "--offset") {
      // The number that follows is taken as it is, also when it starts with '-'.
      if (i + 1 == operands.size()) return io.usage(operand + " takes a number");
      const std::string& text = operands[++i];
      const std::string shown = TerminalName(text);
      const std::optional<double> number = ReadNumberArgument(text);
      if ((operand == "--fps" && options.fps) || (operand == "--scale" && options.scale) ||
          (operand == "--offset" && offsetGiven))
        return io.usage("retime takes " + operand + " once");
      if (operand == "--fps") {
        if (!number || *number != std::floor(*number) || *number < 1 || *number > 2147483647)
          return io.usage("--fps takes a whole number of frames per second from 1, not '" + shown + "'");
        options.fps = static_cast<std::int32_t>(*number);
      } else if (operand == "--scale") {
        if (!number || !(*number > 0)) return io.usage("--scale takes a number above 0, not '" + shown + "'");
        options.scale = *number;
      } else {
        if (!number) return io.usage("--offset takes a finite number, not '" + shown + "'");
        options.offset = *number;
        offsetGiven = true;
      }
    } else {
      return io.usage("retime does not know the option '" + TerminalName(operand) + "'");
    }
  }
  if (options.fps && options.scale) return io.usage("retime takes --fps or --scale, not both");
  if (options.keeps && !options.fps)
    return io.usage(std::string(*options.keeps == RetimeKeeps::kDuration ? "--keep-duration" : "--keep-frames") +
                    " goes with --fps");
  if (positional.size() != 2) return io.usage("retime takes IN and OUT");
  if (!options.fps && !options.scale && !offsetGiven && !options.resample)
    return io.usage("retime needs --fps, --scale, --offset or --resample");
  if (options.fps && !options.keeps)
    return io.usage(
        "retime --fps N needs --keep-duration or --keep-frames: with --keep-duration the times stay and only the "
        "rate changes (add --resample to put the keys on the new frames); with --keep-frames each key keeps its "
        "frame number, so the clip plays longer or shorter (1.25 times as long from 30 to 24 fps)");
  if (const int usage = RefuseOut(positional[1], io)) return usage;

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(positional[0], doc, io.err, notices)) return kExitFileFailed;
  const std::string in = TerminalName(positional[0]);
  const std::int32_t oldRate = doc.FramesPerSecond;
  RetimeReport report;
  if (MadStatus status = RetimeDocument(doc, options, report); !status) {
    io.err << "madtool: " << in << ": " << ForTerminal(status.message) << '\n';
    return kExitFileFailed;
  }
  for (const std::string& note : report.notes) io.err << "madtool: " << in << ": " << ForTerminal(note) << '\n';
  if (!SaveDocument(doc, positional[1], io)) return kExitFileFailed;
  std::ostream& out = ReportStream(positional[1], io);
  out << "retimed " << Counted(report.curves, "curve") << " (" << Counted(report.keyframesBefore, "keyframe");
  if (options.resample) out << ", " << DecimalText(report.keyframesAfter) << " after resampling";
  out << ") and " << Counted(report.markers, "marker");
  if (options.fps) {
    out << "; frame rate " << DecimalText(oldRate) << " -> " << DecimalText(*options.fps);
    if (*options.keeps == RetimeKeeps::kDuration) {
      out << ", duration kept (times as they were)";
    } else {
      out << ", frame numbers kept (times scaled by " << RoundTripText(report.factor) << ")";
    }
  }
  out << '\n';
  return OutputFailed(io) ? kExitFileFailed : kExitOk;
}

}  // namespace orbel::tool
