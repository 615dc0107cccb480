// retime IN OUT [--fps N [--keep-duration] | --scale F] [--offset T] [--resample]

#include "MadRetime.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "CurveJobs.h"
#include "HermiteCurve.h"
#include "MadTool.h"
#include "MadWriter.h"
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

struct TimeMap {
  bool byRates = false;
  double oldRate = 1.0;
  double newRate = 1.0;
  double scale = 1.0;
  double offset = 0.0;

  double factor() const { return byRates ? oldRate / newRate : scale; }
  double operator()(double t) const { return (byRates ? t * oldRate / newRate : t * scale) + offset; }
};

// The frames a resampled curve of these keyframes gets, first and last.
struct FrameRange {
  double first = 0.0;
  double last = -1.0;
  std::int64_t Count() const { return last < first ? 0 : static_cast<std::int64_t>(last - first) + 1; }
};

FrameRange FramesOf(double firstTime, double lastTime, double rate) {
  return {std::floor(firstTime * rate + kOnFrame), std::ceil(lastTime * rate - kOnFrame)};
}

// Why a curve cannot be resampled, or empty.
std::string NotResampled(const MadCurve& curve) {
  const std::int32_t n = KeyframesOf(curve);
  if (n < 2) return "fewer than two keyframes";
  if (const std::string at = TimesGoBackAt(curve); !at.empty())
    return "the time of " + at + " is not finite or lies before the one ahead of it";
  const MadKeyframe* keys = curve.Keyframes.Data();
  for (std::int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(keys[i].Value)) return "the value of keyframe " + DecimalText(i + 1) + " is not finite";
  }
  if (keys[n - 1].Time == keys[0].Time) return "all its keyframes share one time";
  return {};
}

void Resample(MadCurve& curve, double rate) {
  const std::int32_t n = KeyframesOf(curve);
  const MadKeyframe* keys = curve.Keyframes.Data();
  const FrameRange frames = FramesOf(keys[0].Time, keys[n - 1].Time, rate);
  MadList<MadKeyframe> resampled;
  resampled.Reserve(static_cast<std::size_t>(frames.Count()));
  for (double f = frames.first; f <= frames.last; f += 1.0) {
    MadKeyframe key;
    key.Time = f / rate;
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

void ScaleTangentTime(float& x, float& y, double factor) { SlopeTangent(PlottedSlope(x, y, false) / factor, x, y); }

MadStatus RetimeDocument(MadDocument& doc, const RetimeOptions& options, RetimeReport& report) {
  report = RetimeReport{};
  TimeMap map;
  map.offset = options.offset;
  if (!std::isfinite(map.offset)) return MadStatus::Failure("the offset is not a finite number");
  if (options.fps && options.scale) return MadStatus::Failure("give --fps or --scale, not both");
  if (options.fps) {
    if (*options.fps <= 0) return MadStatus::Failure("the frame rate must be a positive whole number");
    if (!options.keepDuration) {
      if (doc.FramesPerSecond <= 0)
        return MadStatus::Failure("the file's frame rate is " + DecimalText(doc.FramesPerSecond) +
                                  ", so there is no old rate to scale by; use --scale");
      map.byRates = true;
      map.oldRate = doc.FramesPerSecond;
      map.newRate = *options.fps;
    }
  } else if (options.scale) {
    if (!(std::isfinite(*options.scale) && *options.scale > 0.0))
      return MadStatus::Failure("the scale must be a finite number above 0");
    map.scale = *options.scale;
  }
  const double factor = map.factor();
  const bool turnTangents = factor != 1.0;
  const double rate = options.fps ? *options.fps : doc.FramesPerSecond;
  if (options.resample && !(rate > 0.0))
    return MadStatus::Failure("the file's frame rate is " + DecimalText(doc.FramesPerSecond) +
                              ", so there are no frames to resample on; give --fps");

  // Everything is checked before anything changes.
  for (const MadMarker& marker : doc.Markers) {
    for (float t : {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime}) {
      if (std::isfinite(t) && !FitsFloat(map(t)))
        return MadStatus::Failure("marker '" + marker.Name + "': a time would leave the range of its field");
    }
  }
  for (const MadCurve& curve : doc.Curves) {
    const std::int32_t n = KeyframesOf(curve);
    const MadKeyframe* keys = curve.Keyframes.Data();
    for (std::int32_t i = 0; i < n; ++i) {
      if (std::isfinite(keys[i].Time) && !std::isfinite(map(keys[i].Time)))
        return MadStatus::Failure("curve '" + curve.Name + "': the time of keyframe " + DecimalText(i + 1) +
                                  " would leave the range of its field");
    }
    if (options.resample && NotResampled(curve).empty() &&
        FramesOf(map(keys[0].Time), map(keys[n - 1].Time), rate).Count() > kMostResampledKeyframes)
      return MadStatus::Failure("curve '" + curve.Name + "' would get more than " +
                                DecimalText(kMostResampledKeyframes) + " keyframes");
  }

  for (MadMarker& marker : doc.Markers) {
    for (float* t : {&marker.StartTime, &marker.EndTime, &marker.LoopStartTime, &marker.LoopEndTime})
      *t = static_cast<float>(map(*t));
    ++report.markers;
  }
  for (MadCurve& curve : doc.Curves) {
    const std::int32_t n = KeyframesOf(curve);
    report.keyframesBefore += n;
    MadKeyframe* keys = curve.Keyframes.Data();
    for (std::int32_t i = 0; i < n; ++i) {
      keys[i].Time = map(keys[i].Time);
      if (turnTangents) {
        ScaleTangentTime(keys[i].InTangentX, keys[i].InTangentY, factor);
        ScaleTangentTime(keys[i].OutTangentX, keys[i].OutTangentY, factor);
      }
    }
    if (n > 0) ++report.curves;
    if (options.resample) {
      if (const std::string why = NotResampled(curve); why.empty()) {
        Resample(curve, rate);
      } else if (n > 0) {
        report.notes.push_back("curve '" + curve.Name + "' not resampled: " + why);
      }
    }
    report.keyframesAfter += KeyframesOf(curve);
  }
  if (options.fps) doc.FramesPerSecond = *options.fps;
  return MadStatus::Success();
}

int RunRetimeCommand(std::span<const std::string> operands, const CommandIo& io) {
  RetimeOptions options;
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
    } else if (operand == "--keep-duration") {
      options.keepDuration = true;
    } else if (operand == "--resample") {
      options.resample = true;
    } else if (operand == "--fps" || operand == "--scale" || operand == "--offset") {
      if (i + 1 == operands.size()) return io.usage(operand + " takes a number");
      const std::string& text = operands[++i];
      const std::optional<double> number = ReadNumberArgument(text);
      if (operand == "--fps") {
        if (!number || *number != std::floor(*number) || *number < 1 || *number > 2147483647)
          return io.usage("--fps takes a whole number of frames per second from 1, not '" + text + "'");
        options.fps = static_cast<std::int32_t>(*number);
      } else if (operand == "--scale") {
        if (!number || !(*number > 0)) return io.usage("--scale takes a number above 0, not '" + text + "'");
        options.scale = *number;
      } else {
        if (!number) return io.usage("--offset takes a finite number, not '" + text + "'");
        options.offset = *number;
      }
    } else {
      return io.usage("retime does not know the option '" + operand + "'");
    }
  }
  if (positional.size() != 2) return io.usage("retime takes IN and OUT");
  if (options.fps && options.scale) return io.usage("retime takes --fps or --scale, not both");
  if (options.keepDuration && !options.fps) return io.usage("--keep-duration goes with --fps");
  if (!options.fps && !options.scale && options.offset == 0.0 && !options.resample)
    return io.usage("retime needs --fps, --scale, --offset or --resample");

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(positional[0], doc, io.err, notices)) return kExitFileFailed;
  const std::int32_t oldRate = doc.FramesPerSecond;
  RetimeReport report;
  if (MadStatus status = RetimeDocument(doc, options, report); !status) {
    io.err << "madtool: " << positional[0] << ": " << status.message << '\n';
    return kExitFileFailed;
  }
  for (const std::string& note : report.notes) io.err << "madtool: " << positional[0] << ": " << note << '\n';
  doc.FileName = positional[1];
  if (MadStatus status = SaveMadFile(doc, NoticesTo(io.err)); !status) {
    io.err << "madtool: " << ForTerminal(status.message) << '\n';
    return kExitFileFailed;
  }
  io.out << "retimed " << Counted(report.curves, "curve") << " (" << Counted(report.keyframesBefore, "keyframe");
  if (options.resample) io.out << ", " << DecimalText(report.keyframesAfter) << " after resampling";
  io.out << ") and " << Counted(report.markers, "marker");
  if (options.fps) io.out << "; frame rate " << DecimalText(oldRate) << " -> " << DecimalText(*options.fps);
  io.out << '\n';
  return kExitOk;
}

}  // namespace orbel::tool
