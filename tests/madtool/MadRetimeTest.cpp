// madtool retime: new frame rates and plain time transforms that keep the
// curves' shape, and resampling onto the frames.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "HermiteCurve.h"
#include "MadReader.h"
#include "MadRetime.h"
#include "SampleDocuments.h"
#include "Tangents.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadRetimeTest = test::ToolTest;

// A 30 fps walk: a smooth curve with the editor's tangents, a rotation curve
// whose keyframes have different in- and out-tangents and a vertical one, a
// curve without keyframes, and two markers with a joint map.
MadDocument Walk30() {
  MadDocument doc;
  doc.FramesPerSecond = 30;
  MadCurve& hip = SampleDocuments::AddCurve(doc, "Hip_TranslateY", 0);
  // 31 keys, one on each frame from 0 to 30, so the curve lasts exactly 1 s.
  for (int k = 0; k <= 30; ++k) hip.Keyframes.Append(SampleDocuments::Key(k / 30.0, std::sin(k / 4.0) * 3.0));
  hip.KeyframeCount = 31;
  RecomputeTangents(hip);
  MadCurve& knee = SampleDocuments::AddCurve(doc, "Knee_RotateX", 0);
  // The fields are time, value, in-tangent x and y, then out-tangent x and y. The second key goes
  // in with slope -0.75 and out vertically, so a tangent that is wrongly shared or recomputed
  // would show.
  knee.Keyframes.Append(MadKeyframe{0.0, 0.0, 1.0f, 0.0f, 0.6f, 0.8f});
  knee.Keyframes.Append(MadKeyframe{0.5, 1.2, 0.8f, -0.6f, 0.0f, 1.0f});
  knee.Keyframes.Append(MadKeyframe{0.9, 0.4, 0.2f, 0.5f, 3.0f, 0.0f});  // not unit length
  // The count is a field of its own and has to be set after the appends.
  knee.KeyframeCount = 3;
  SampleDocuments::AddCurve(doc, "Empty", 0);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  walk.LoopStartTime = 0.2f;
  walk.LoopEndTime = 0.8f;
  SampleDocuments::AddJointMap(doc, walk, "Hip", {0, 1});
  SampleDocuments::AddMarker(doc, "Idle", 1.0f, 1.5f);
  return doc;
}

// The curve's value at time t before and at t * factor + offset after.
void ExpectSameShape(const MadCurve& before, const MadCurve& after, double factor, double offset) {
  // Compares 111 points from 5% before the first key to 5% after the last, so the values outside
  // the keys are checked too. The curve needs at least one keyframe, as a[0] is read unasked;
  // callers leave out the one called Empty.
  SCOPED_TRACE(before.Name);
  const MadKeyframe* a = before.Keyframes.Data();
  const MadKeyframe* b = after.Keyframes.Data();
  const double first = a[0].Time;
  const double last = a[before.KeyframeCount - 1].Time;
  for (int i = -5; i <= 105; ++i) {
    const double t = first + (last - first) * i / 100.0;
    const double expected = CurveValueAt(a, before.KeyframeCount, t, false);
    const double got = CurveValueAt(b, after.KeyframeCount, t * factor + offset, false);
    // The allowed error grows with the value: 2e-6 near 0 and 8e-6 at a height of 3.
    EXPECT_NEAR(got, expected, 2e-6 * (1.0 + std::abs(expected))) << "time " << t;
  }
}

TEST_F(MadRetimeTest, ThirtyToTwentyFourKeepsFrameNumbersAndTheCurvesShape) {
  const MadDocument original = Walk30();
  const std::string in = Save("walk.MAD", original);
  const std::string out = PathOf("walk24.MAD");
  ToolRun r = Tool({"retime", in, out, "--fps", "24", "--keep-frames"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "retimed 2 curves (34 keyframes) and 2 markers; frame rate 30 -> 24, frame numbers kept (times scaled by "
            "1.25)\n");
  MadDocument retimed = test::ReadMadAt(out);
  EXPECT_EQ(retimed.FramesPerSecond, 24);
  // The factor on the times is old rate over new rate, 1.25: frame 15 was at 0.5 s and is now at
  // 0.625 s, which is 15 / 24.
  const double k = 30.0 / 24.0;
  // Curves, keyframes and markers are counted from 1 here. The third curve has no keyframes and is
  // left to the byte comparison at the end.
  for (int c = 1; c <= 2; ++c) {
    const MadCurve& before = original.Curves(c);
    const MadCurve& after = retimed.Curves(c);
    ASSERT_EQ(after.KeyframeCount, before.KeyframeCount);
    for (int i = 1; i <= before.KeyframeCount; ++i) {
      const MadKeyframe& a = before.Keyframes(i);
      const MadKeyframe& b = after.Keyframes(i);
      EXPECT_DOUBLE_EQ(b.Time * 24.0, a.Time * 30.0) << "the same frame";
      EXPECT_EQ(b.Value, a.Value);
      // No stale tangents: unit vectors whose slopes are the old ones over k.
      for (auto [x, y, x0, y0] : {std::array{b.InTangentX, b.InTangentY, a.InTangentX, a.InTangentY},
                                  std::array{b.OutTangentX, b.OutTangentY, a.OutTangentX, a.OutTangentY}}) {
        EXPECT_NEAR(std::hypot(x, y), 1.0, 1e-7);
        // Time stretched by 1.25 makes a slope that much flatter: (0.6, 0.8) has slope 1.333 and
        // must come out as 1.067. The old slope comes from PlottedSlope because the vertical
        // tangent has an x of 0, which y / x could not handle.
        const double slope = PlottedSlope(x0, y0, false) / k;  // the vertical one too
        EXPECT_NEAR(static_cast<double>(y) / static_cast<double>(x), slope, 1e-6 * (1.0 + std::abs(slope)));
      }
    }
    ExpectSameShape(before, after, k, 0.0);
  }
  const MadMarker& walk = retimed.Markers(1);
  EXPECT_EQ(walk.StartTime, 0.0f);
  EXPECT_EQ(walk.EndTime, 1.25f);
  // Marker times are floats. The expected value is worked out in double and rounded once at the
  // end, as rounding in between could give a neighbouring float.
  EXPECT_EQ(walk.LoopStartTime, static_cast<float>(static_cast<double>(0.2f) * 30.0 / 24.0));
  EXPECT_EQ(walk.LoopEndTime, static_cast<float>(static_cast<double>(0.8f) * 30.0 / 24.0));
  EXPECT_EQ(retimed.Markers(2).EndTime, 1.875f);

  // Nothing else moved: with the times, tangents and rate put back, the
  // output is the input's bytes.
  for (int c = 1; c <= 3; ++c) retimed.Curves(c).Keyframes = original.Curves(c).Keyframes;
  // Puts back just what the command may change. A name, link, count or any other field that it
  // altered would stay different and show in the bytes.
  for (int m = 1; m <= 2; ++m) retimed.Markers(m) = original.Markers(m);
  retimed.FramesPerSecond = 30;
  // The input is read back from its file and not taken from `original`, so both sides have been
  // through a save and a read.
  EXPECT_EQ(WriteMadBytes(retimed), WriteMadBytes(test::ReadMadAt(in)));
}

TEST_F(MadRetimeTest, ScaleAndOffsetAreAPlainTimeTransform) {
  const MadDocument original = Walk30();
  const std::string in = Save("walk.MAD", original);
  struct Case {
    std::vector<std::string> options;
    double factor;
    double offset;
  };
  // The three cases are both options together, an offset alone, and an offset on top of a new rate
  // that keeps the duration. Only the last one may change the frame rate.
  const std::vector<Case> cases = {
      {{"--scale", "2", "--offset", "-0.5"}, 2.0, -0.5},
      {{"--offset", "10"}, 1.0, 10.0},
      {{"--fps", "60", "--keep-duration", "--offset", "+1.5"}, 1.0, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = {"retime", in, PathOf("out.MAD")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const MadDocument retimed = test::ReadMadAt(PathOf("out.MAD"));
    EXPECT_EQ(retimed.FramesPerSecond, c.options[0] == "--fps" ? 60 : 30);
    for (int cv = 1; cv <= 2; ++cv) {
      const MadCurve& before = original.Curves(cv);
      const MadCurve& after = retimed.Curves(cv);
      for (int i = 1; i <= before.KeyframeCount; ++i) {
        // Exact equality is meant: the scale comes first, then the offset. With 2 and -0.5 the key
        // at 0.9 s goes to 1.3 s; the other order would give 0.8 s.
        EXPECT_EQ(after.Keyframes(i).Time, before.Keyframes(i).Time * c.factor + c.offset);
        // Slopes change only with the time scale. Under a pure shift the tangents must stay as
        // stored, even the third knee key's, which is not of unit length.
        if (c.factor == 1.0) {
          EXPECT_EQ(after.Keyframes(i).InTangentY, before.Keyframes(i).InTangentY) << "tangents untouched";
          EXPECT_EQ(after.Keyframes(i).OutTangentX, before.Keyframes(i).OutTangentX);
        }
      }
      ExpectSameShape(before, after, c.factor, c.offset);
    }
    // Idle starts at 1 s, so it must start at 1.5 s, 11 s and 2.5 s in the three cases.
    EXPECT_EQ(retimed.Markers(2).StartTime, static_cast<float>(1.0 * c.factor + c.offset));
  }
}

TEST_F(MadRetimeTest, ResamplingPutsAKeyOnEveryFrameOnTheCurve) {
  const MadDocument original = Walk30();
  const std::string in = Save("walk.MAD", original);
  const std::string out = PathOf("resampled.MAD");
  ToolRun r = Tool({"retime", in, out, "--fps", "24", "--keep-duration", "--resample"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 0..1 s at 24 fps: 25 keys; 0..0.9 s: frames 0 to 22 (21.6 rounded up).
  EXPECT_EQ(r.out,
            "retimed 2 curves (34 keyframes, 48 after resampling) and 2 markers; frame rate 30 -> 24, duration kept "
            "(times as they were)\n");
  const MadDocument resampled = test::ReadMadAt(out);
  EXPECT_EQ(resampled.FramesPerSecond, 24);
  const MadCurve& hip = resampled.Curves(1);
  const MadCurve& knee = resampled.Curves(2);
  ASSERT_EQ(hip.KeyframeCount, 25);
  ASSERT_EQ(knee.KeyframeCount, 23);
  EXPECT_EQ(resampled.Curves(3).KeyframeCount, 0);
  for (const MadCurve* curve : {&hip, &knee}) {
    const MadCurve& before = original.Curves(curve == &hip ? 1 : 2);
    for (int i = 1; i <= curve->KeyframeCount; ++i) {
      const MadKeyframe& key = curve->Keyframes(i);
      // Each time is worked out from the frame number and compared exactly. Adding 1/24 over and
      // over would let rounding errors pile up.
      EXPECT_EQ(key.Time, (i - 1) / 24.0);
      // Values have to come from the old curve, not from a straight line between the old keys.
      EXPECT_NEAR(key.Value, CurveValueAt(before.Keyframes.Data(), before.KeyframeCount, key.Time, false), 1e-12);
      EXPECT_NEAR(std::hypot(key.OutTangentX, key.OutTangentY), 1.0, 1e-7);
    }
  }
  // Where the new keys lie inside one old segment, the new segment is that
  // same cubic; the hip, keyed on
  // every 30 fps frame, keeps its shape within 2% of its height.
  const MadKeyframe* k = knee.Keyframes.Data();
  const MadKeyframe* old = original.Curves(2).Keyframes.Data();
  // The old key at 0.5 s falls on frame 12 and so on a new key. The old end at 0.9 s is frame
  // 21.6, inside the segment from frame 21 to 22, which these times avoid. Each of them lies in a
  // new segment within one old segment: 0.47 between frames 11 and 12, and 0.7 between 16 and 17.
  for (double t : {0.01, 0.1, 0.3, 0.47, 0.55, 0.7}) {
    const double expected = CurveValueAt(old, 3, t, false);
    EXPECT_NEAR(CurveValueAt(k, 23, t, false), expected, 1e-7 * (1.0 + std::abs(expected))) << t;
  }
  // The last new key is frame 22, at 0.917 s, already past the old end, so it holds the old
  // curve's end value 0.4.
  EXPECT_NEAR(CurveValueAt(k, 23, 0.95, false), 0.4, 1e-12) << "past the last key, its value";
  const MadKeyframe* h = hip.Keyframes.Data();
  const MadKeyframe* hipBefore = original.Curves(1).Keyframes.Data();
  // The old hip keys are 1/30 s apart and the new ones 1/24 s, so most new segments span an old
  // key and one cubic cannot follow both parts exactly. Hence the wider limit here.
  for (int i = 0; i <= 200; ++i) {
    EXPECT_NEAR(CurveValueAt(h, 25, i / 200.0, false), CurveValueAt(hipBefore, 31, i / 200.0, false), 0.05);
  }
  // The markers keep their times in seconds.
  EXPECT_EQ(resampled.Markers(1).LoopEndTime, 0.8f);
}

TEST_F(MadRetimeTest, RefusesWhatWouldNotGiveASoundFileAndWritesNothing) {
  // A frame rate of 0 can be saved and read, but it gives neither a ratio to a new rate nor a
  // spacing for frames.
  MadDocument noRate = Walk30();
  noRate.FramesPerSecond = 0;
  const std::string in = Save("walk.MAD", Walk30());
  const std::string zero = Save("zero.MAD", noRate);
  const std::string out = PathOf("out.MAD");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // The cases with status 2 are refused for their options, those with 1 for what the file holds. A
  // scale of 1e300 still suits a keyframe's double but not a marker's float. A scale of 1e6
  // stretches the 1 s hip to 30000000 frames at 30 fps, so 30000001 keys against a limit of 2^24.
  const std::vector<Case> cases = {
      {{in, out, "--fps", "0"}, 2, "--fps takes a whole number of frames per second from 1, not '0'"},
      {{in, out, "--fps", "23.976"}, 2, "--fps takes a whole number"},
      {{in, out, "--scale", "-1"}, 2, "--scale takes a number above 0, not '-1'"},
      {{in, out, "--fps", "24", "--scale", "2"}, 2, "retime takes --fps or --scale, not both"},
      {{in, out, "--keep-duration"}, 2, "--keep-duration goes with --fps"},
      {{in, out, "--offset", "1", "--keep-frames"}, 2, "--keep-frames goes with --fps"},
      // Both readings of a new rate are common: neither is taken unasked.
      {{in, out, "--fps", "24"},
       2,
       "madtool: retime --fps N needs --keep-duration or --keep-frames: with --keep-duration the times stay and only "
       "the rate changes (add --resample to put the keys on the new frames); with --keep-frames each key keeps its "
       "frame number, so the clip plays longer or shorter (1.25 times as long from 30 to 24 fps)\nUsage: madtool"},
      {{in, out, "--fps", "24", "--resample"}, 2, "retime --fps N needs --keep-duration or --keep-frames"},
      {{in, out, "--keep-frames", "--fps", "24", "--keep-duration"},
       2,
       "retime takes --keep-duration or --keep-frames, not both"},
      {{in, out}, 2, "retime needs --fps, --scale, --offset or --resample"},
      {{in, out, "--offset", "1e309"}, 2, "--offset takes a finite number"},
      {{zero, out, "--fps", "24", "--keep-frames"},
       1,
       "the file's frame rate is 0, so there is no old rate to scale by"},
      {{zero, out, "--resample"}, 1, "there are no frames to resample on"},
      {{in, out, "--scale", "1e300"}, 1, "a time would leave the range of its field"},
      {{in, out, "--scale", "1e6", "--resample"},
       1,
       "curve 'Hip_TranslateY' (#0) would get 30000001 keyframes, more than 16777216"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"retime"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun r = Tool(args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Looked at after each case, so a failure points at the call that made the file.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

// A document of `rate` frames per second with a curve of two keyframes, at
// `first` and `last`, per name.
MadDocument TwoKeyCurves(std::int32_t rate, const std::vector<std::string>& names, double first, double last) {
  // Two keys are enough to give a curve any span while the input file stays tiny; the number of
  // keys after resampling depends only on the span and the rate.
  MadDocument doc;
  doc.FramesPerSecond = rate;
  for (const std::string& name : names) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, name, 0);
    curve.Keyframes.Append(SampleDocuments::Key(first, 0.0));
    curve.Keyframes.Append(SampleDocuments::Key(last, 1.0));
    curve.KeyframeCount = 2;
  }
  return doc;
}

TEST_F(MadRetimeTest, AResamplingBeyondTheLimitsIsRefusedBeforeAnyKeyIsMade) {
  // From 2^53 on, doubles are 2 apart, so not every whole number has a value of its own there.
  constexpr double kTwo53 = 9007199254740992.0;
  struct Case {
    const char* what;
    MadDocument doc;
    std::vector<std::string> options;
    std::string message;
  };
  // In the second case 2^53 + 1 rounds to 2^53, and times 30 that is the frame named. In the
  // third, 1e308 * 30 overflows to infinity. In the fourth the frames stay below 2^52, but 2000000
  // s at 2147483647 fps ask for too many keys. In the last, each curve's 16000000 keys are allowed
  // alone. At 32 bytes each, four curves take 2048000000 bytes, below 2^31, and the fifth passes
  // it.
  const Case cases[] = {
      {"times near 2^53 at 1 fps",
       TwoKeyCurves(1, {"Far"}, kTwo53 - 2.0, kTwo53 + 2.0),
       {"--resample"},
       "curve 'Far' (#0) would get a keyframe on frame 9007199254740994, beyond frame 4503599627370496, where frames "
       "have no times of their own"},
      {"times near 2^53 at 30 fps",
       TwoKeyCurves(30, {"Near", "Far"}, kTwo53, kTwo53 + 2.0),
       {"--offset", "-1", "--resample"},
       "curve 'Near' (#0) would get a keyframe on frame 270215977642229760, beyond frame 4503599627370496"},
      {"frames beyond the range of a double",
       TwoKeyCurves(30, {"Long"}, 0.0, 1e308),
       {"--resample"},
       "curve 'Long' (#0) would get a keyframe on frame inf, beyond frame 4503599627370496"},
      {"a huge span at a high rate",
       TwoKeyCurves(30, {"Wide"}, -1e6, 1e6),
       {"--fps", "2147483647", "--keep-duration", "--resample"},
       "curve 'Wide' (#0) would get 4294967294000001 keyframes, more than 16777216"},
      // 16,000,000 keyframes each, 512 MB of them: the fifth passes 2^31 bytes.
      {"several curves together",
       TwoKeyCurves(32, {"Leg0", "Leg1", "Leg2", "Leg3", "Leg4", "Leg5"}, 0.0, 15999999.0 / 32.0),
       {"--resample"},
       "with curve 'Leg4' (#4) the curves would hold 80000000 keyframes, more than the "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Save("in.MAD", c.doc);
    const std::string out = PathOf("out.MAD");
    std::vector<std::string> args = {"retime", in, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The limits are worked out before OUT is touched, so no partly written file may appear.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Frames up to the farthest one still get times of their own.
  constexpr double kTwo52 = 4503599627370496.0;
  // At 1 fps a frame number is its time in seconds, so this curve ends exactly on the farthest
  // frame allowed, 2^52. Frames 2^52 - 3 to 2^52 make four keys.
  const std::string in = Save("in.MAD", TwoKeyCurves(1, {"Edge"}, kTwo52 - 3.0, kTwo52));
  const ToolRun r = Tool({"retime", in, PathOf("edge.MAD"), "--resample"});
  ASSERT_EQ(r.status, 0) << r.err;
  const MadDocument edge = test::ReadMadAt(PathOf("edge.MAD"));
  ASSERT_EQ(edge.Curves(1).KeyframeCount, 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(edge.Curves(1).Keyframes(i).Time, kTwo52 - 4.0 + i);
}

TEST_F(MadRetimeTest, AFactorOfOneWithoutAnOffsetChangesNoBit) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInff = std::numeric_limits<float>::infinity();
  // A NaN whose top fraction bit is clear is a signalling one. Arithmetic on it usually sets that
  // bit, so even multiplying by 1 would change the file. The float below works the same way.
  const double signalling = std::bit_cast<double>(std::uint64_t{0x7FF4000000000001});
  const float signallingf = std::bit_cast<float>(std::uint32_t{0x7FA00001});
  MadDocument doc;
  doc.FramesPerSecond = 30;
  MadCurve& odd = SampleDocuments::AddCurve(doc, "Odd_RotateX", 0);
  // A negative zero shows a plain t * 1 + 0: adding +0 to -0 gives +0, which compares equal but
  // has other bits.
  odd.Keyframes.Append(MadKeyframe{-0.0, -0.0, -0.0f, 0.1f, 1.0f / 3.0f, -0.0f});
  odd.Keyframes.Append(MadKeyframe{0.1, 0.1, 1e-45f, kNaNf, kInff, -kInff});
  odd.Keyframes.Append(MadKeyframe{1.0 / 3.0, 1.0 / 3.0, 0.0f, 1.0f, signallingf, 1e-40f});
  // The smallest doubles would become 0 if they were flushed. The out-tangent (1, 2) is not of
  // unit length and would change if tangents were normalised.
  odd.Keyframes.Append(MadKeyframe{5e-324, 4e-320, 0.3f, -0.7f, 1.0f, 2.0f});
  odd.Keyframes.Append(MadKeyframe{kNaN, kNaN, 1.0f, 0.0f, 1.0f, 0.0f});
  odd.Keyframes.Append(MadKeyframe{signalling, signalling, 1.0f, 0.0f, 1.0f, 0.0f});
  odd.Keyframes.Append(MadKeyframe{kInf, -kInf, 1.0f, 0.0f, 1.0f, 0.0f});
  odd.Keyframes.Append(MadKeyframe{-kInf, kInf, 1.0f, 0.0f, 1.0f, 0.0f});
  odd.KeyframeCount = odd.Keyframes.Size();
  // Marker times are floats, so here the odd values run through their own fields: a negative zero,
  // both infinities, the smallest float and both kinds of NaN.
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", -0.0f, 0.1f);
  walk.LoopStartTime = 1.0f / 3.0f;
  walk.LoopEndTime = signallingf;
  MadMarker& idle = SampleDocuments::AddMarker(doc, "Idle", kInff, -kInff);
  idle.LoopStartTime = 1e-45f;
  idle.LoopEndTime = kNaNf;
  const std::string in = Save("odd.MAD", doc);
  // Compared as bits, because a NaN is not equal even to itself. If saving or reading had altered
  // the pattern, equal bytes at the end would prove nothing.
  ASSERT_EQ(std::bit_cast<std::uint64_t>(test::ReadMadAt(in).Curves(1).Keyframes(6).Time), 0x7FF4000000000001u)
      << "the file holds the signalling NaN";
  // Each set of options comes down to a factor of 1 and an offset of 0 or -0. With --keep-frames
  // the factor is 30 / 30, and with --keep-duration the times are not scaled in the first place.
  const std::vector<std::vector<std::string>> cases = {
      {"--scale", "1"},
      {"--offset", "0"},
      {"--offset", "-0"},
      {"--scale", "1", "--offset", "0"},
      {"--fps", "30", "--keep-frames"},
      {"--fps", "30", "--offset", "-0.0", "--keep-frames"},
      {"--fps", "30", "--keep-duration"},
  };
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    const std::string out = PathOf("out.MAD");
    std::vector<std::string> args = {"retime", in, out};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole files are compared, so one changed bit in any field fails. Comparing inside
    // EXPECT_TRUE keeps a failure from printing the binary contents.
    EXPECT_TRUE(Contents(out) == Contents(in));
  }
}

}  // namespace
}  // namespace orbel
