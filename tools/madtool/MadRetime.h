#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MadDocument.h"
#include "MadStatus.h"

namespace orbel::tool {

// What a new frame rate keeps. Both readings of "the clip at 24 fps" are
// common, so a new rate always comes with one of them.
enum class RetimeKeeps {
  kDuration,  // the times stay and only the rate changes
  kFrames,    // each key keeps its frame number: at 30 to 24 fps the clip plays 1.25 times as long
};

// How retime moves the times of a document. Every keyframe time and the four
// times of every marker become t * factor + offset, where the factor is
// old rate / new rate with `fps` keeping the frames, 1 with `fps` keeping the
// duration, or `scale`.
struct RetimeOptions {
  std::optional<std::int32_t> fps;
  std::optional<RetimeKeeps> keeps;  // required with `fps`
  std::optional<double> scale;
  double offset = 0.0;
  // Then one keyframe on every frame of the (new) rate, from the frame at or
  // before a curve's first keyframe to the one at or after its last, with the
  // value and the slopes of the curve there.
  bool resample = false;
};

struct RetimeReport {
  double factor = 1.0;      // what the times were multiplied by
  std::int64_t curves = 0;  // curves whose keyframes moved or were resampled
  std::int64_t keyframesBefore = 0;
  std::int64_t keyframesAfter = 0;
  std::int64_t markers = 0;
  std::vector<std::string> notes;  // curves left as they were, and why
};

// The largest number of keyframes a resampled curve may get.
inline constexpr std::int64_t kMostResampledKeyframes = 1 << 24;

// Retimes `doc` in place: times as above, each tangent turned to the unit
// vector of the slope the graph draws for it divided by the factor (a factor
// of 1 leaves the tangents as they are), the frame rate set to `fps` when
// given. Times that are not finite stay as they are; a factor of 1 with an
// offset of 0 changes no bit. Fails, leaving `doc` unchanged, on `fps`
// without `keeps`, on a factor
// that is not finite and above 0 or an offset that is not finite, on a file
// whose own rate is not positive where it is needed, on a time that would
// leave the range of its field, and, before any keyframe is made, on a
// resampling that would put a keyframe beyond frame 2^52 (where frames have
// no times of their own), give a curve more than kMostResampledKeyframes
// keyframes, or give the curves together more keyframes than a file of
// 32-bit chunk sizes holds. The messages name the curve, and the count.
MadStatus RetimeDocument(MadDocument& doc, const RetimeOptions& options, RetimeReport& report);

}  // namespace orbel::tool
