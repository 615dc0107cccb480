// madtool simplify: fewer keyframes, the curve within the tolerance of
// itself at every time.

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "AngleConversion.h"
#include "FewestKeyframes.h"
#include "HermiteCurve.h"
#include "MadReader.h"
#include "MadSimplify.h"
#include "NumberText.h"
#include "SampleDocuments.h"
#include "SkeletonDocument.h"
#include "Tangents.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using tool::KeptTangents;
using MadSimplifyTest = test::ToolTest;

// 3000 keyframes of a motion-capture-like curve: two waves and a little
// jitter, with the editor's tangents.
MadCurve Captured(const std::string& name, int keys = 3000) {
  MadCurve curve;
  curve.Name = name;
  for (int k = 0; k < keys; ++k) {
    const double t = k / 30.0;
    curve.Keyframes.Append(SampleDocuments::Key(t, 0.8 * std::sin(t * 1.3) + 0.3 * std::sin(t * 4.1 + 1.0) +
                                                       0.002 * std::sin(k * 2.7)));
  }
  curve.KeyframeCount = keys;
  RecomputeTangents(curve);
  return curve;
}

MadDocument With(std::vector<MadCurve> curves) {
  MadDocument doc;
  for (MadCurve& curve : curves) {
    doc.Curves.Append(std::move(curve));
    ++doc.CurveCount;
  }
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 2.0f);
  SampleDocuments::AddJointMap(doc, walk, "Hip", {0});
  return doc;
}

// The largest distance between the two curves found by looking: at the
// original keyframe times, at the turning points of the segments of either
// curve, and at 64 evenly spaced times inside each original segment.
double LargestError(const MadCurve& original, const MadCurve& simplified) {
  const MadKeyframe* a = original.Keyframes.Data();
  const MadKeyframe* b = simplified.Keyframes.Data();
  const int n = original.KeyframeCount;
  const int m = simplified.KeyframeCount;
  double largest = 0.0;
  const auto at = [&](double t) {
    largest = std::max(largest, std::abs(CurveValueAt(a, n, t, false) - CurveValueAt(b, m, t, false)));
  };
  for (int i = 0; i < n; ++i) {
    at(a[i].Time);
    if (i + 1 < n) {
      for (int k = 1; k < 64; ++k) at(a[i].Time + (a[i + 1].Time - a[i].Time) * (k / 64.0));
    }
  }
  for (const auto& [keys, count] : {std::pair{a, n}, std::pair{b, m}}) {
    for (int i = 0; i + 1 < count; ++i) {
      std::array<double, 2> turns{};
      const int found = SegmentBetween(keys[i], keys[i + 1], false).TurningPoints(turns);
      for (int k = 0; k < found; ++k)
        at(keys[i].Time + turns[static_cast<std::size_t>(k)] * (keys[i + 1].Time - keys[i].Time));
    }
  }
  return largest;
}

// The error simplify reports is the largest distance between the curves at
// any time: never below what looking finds, and above it only by what the
// spacing of the looks can miss near the peak.
void ExpectTheLargestErrorOf(double reported, const MadCurve& original, const MadCurve& simplified) {
  const double found = LargestError(original, simplified);
  EXPECT_GE(reported, found);
  EXPECT_LE(reported, found * 1.001 + 1e-15);
}

// The farthest the simplified curve gets from the original at the original
// keyframe times and at the turning points of the segments of either curve,
// each value taken by CurveValueAt (in degrees for a rotation curve
// measured in them).
double FarthestAtKeysAndTurns(const MadCurve& original, const MadCurve& simplified, bool degrees = false) {
  const MadKeyframe* a = original.Keyframes.Data();
  const MadKeyframe* b = simplified.Keyframes.Data();
  const int n = original.KeyframeCount;
  const int m = simplified.KeyframeCount;
  double farthest = 0.0;
  const auto at = [&](double t) {
    const double gap = std::abs(CurveValueAt(a, n, t, degrees) - CurveValueAt(b, m, t, degrees));
    farthest = std::isnan(gap) ? HUGE_VAL : std::max(farthest, gap);
  };
  for (int i = 0; i < n; ++i) at(a[i].Time);
  for (const auto& [keys, count] : {std::pair{a, n}, std::pair{b, m}}) {
    for (int i = 0; i + 1 < count; ++i) {
      std::array<double, 2> turns{};
      const int found = SegmentBetween(keys[i], keys[i + 1], degrees).TurningPoints(turns);
      for (int k = 0; k < found; ++k)
        at(keys[i].Time + turns[static_cast<std::size_t>(k)] * (keys[i + 1].Time - keys[i].Time));
    }
  }
  return farthest;
}

TEST_F(MadSimplifyTest, ThinsALongCurveWithinTheToleranceAndReportsTheLargestErrorWithItsUnitAndPlace) {
  const MadCurve original = Captured("Hip_TranslateY");
  const std::string in = Save("capture.MAD", With({original}));
  struct Case {
    std::vector<std::string> options;
    double tolerance;
    int mostKeyframes;
  };
  // The fewest keyframes the rules allow lie a little below these (the
  // editor's tangents used to keep 800 at 0.01).
  const std::vector<Case> cases = {
      {{"--tolerance", "0.01"}, 0.01, 150},
      {{"--tolerance", "0.01", "--forward-tangents"}, 0.01, 375},
      {{"--tolerance", "0.05"}, 0.05, 85},
      {{"--tolerance", "0.05", "--keep-tangents"}, 0.05, 150},
      {{"--tolerance", "0.05", "--smooth-tangents"}, 0.05, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> args = {"simplify", in, PathOf("out.MAD")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolRun r = Tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const MadDocument doc = test::ReadMadAt(PathOf("out.MAD"));
    const MadCurve& thinned = doc.Curves(1);
    EXPECT_LE(thinned.KeyframeCount, c.mostKeyframes);
    EXPECT_GE(thinned.KeyframeCount, 2);
    EXPECT_EQ(thinned.Keyframes.Size(), thinned.KeyframeCount);
    for (auto [kept, was] : {std::pair{1, 1}, std::pair{thinned.KeyframeCount, 3000}}) {
      EXPECT_EQ(thinned.Keyframes(kept).Time, original.Keyframes(was).Time);
      EXPECT_EQ(thinned.Keyframes(kept).Value, original.Keyframes(was).Value);
    }
    const double error = LargestError(original, thinned);
    EXPECT_LE(error, c.tolerance);
    EXPECT_GT(error, 0.0);
    // The summary's error is the largest there is, in round-trip text, with
    // its unit, and the curves are that far apart at the time it names.
    const std::string expected =
        "simplified 1 curve: 3000 -> " + test::Text(thinned.KeyframeCount) + " keyframes; largest error ";
    ASSERT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    double reported = 0.0;
    const char* number = r.out.data() + expected.size();
    const char* end = r.out.data() + r.out.size();
    const auto parsed = std::from_chars(number, end, reported);
    ASSERT_EQ(parsed.ec, std::errc()) << r.out;
    EXPECT_LE(reported, c.tolerance);
    ExpectTheLargestErrorOf(reported, original, thinned);
    EXPECT_EQ(std::string(number, parsed.ptr), RoundTripText(reported));
    const std::string place = " stored units in curve 'Hip_TranslateY' at ";
    ASSERT_EQ(std::string(parsed.ptr, std::min<std::size_t>(place.size(), end - parsed.ptr)), place) << r.out;
    double time = 0.0;
    const auto timeParsed = std::from_chars(parsed.ptr + place.size(), end, time);
    ASSERT_EQ(timeParsed.ec, std::errc()) << r.out;
    EXPECT_EQ(std::string(timeParsed.ptr, end), " s\n");
    const double there = std::abs(CurveValueAt(original.Keyframes.Data(), 3000, time, false) -
                                  CurveValueAt(thinned.Keyframes.Data(), thinned.KeyframeCount, time, false));
    EXPECT_NEAR(there, reported, reported * 1e-9);
  }
}

TEST_F(MadSimplifyTest, SegmentsTakeTheEditorsForwardSlopeTheCentredOneOrTheirOwn) {
  const MadCurve original = Captured("Hip", 600);
  const auto originalKey = [&](const MadKeyframe& key) -> const MadKeyframe& {
    return original.Keyframes(static_cast<std::int32_t>(std::lround(key.Time * 30.0)) + 1);
  };
  const auto slopeTangent = [](const MadKeyframe& from, const MadKeyframe& to) {
    std::pair<float, float> tangent;
    SlopeTangent((to.Value - from.Value) / (to.Time - from.Time), tangent.first, tangent.second);
    return tangent;
  };
  for (KeptTangents mode : {KeptTangents::kForward, KeptTangents::kSmooth}) {
    SCOPED_TRACE(mode == KeptTangents::kForward ? "forward" : "smooth");
    MadCurve c = original;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(c, 0.01, mode, result));
    const int m = c.KeyframeCount;
    EXPECT_EQ(result.keyframesAfter, m);
    EXPECT_LT(m, 120);
    // The tangent the rule gives kept keyframe i (1-based).
    const auto ruled = [&](int i) {
      const MadKeyframe& key = c.Keyframes(i);
      const MadKeyframe& before = c.Keyframes(i > 1 ? i - 1 : i);
      const MadKeyframe& after = c.Keyframes(i < m ? i + 1 : i);
      if (mode == KeptTangents::kForward) return i < m ? slopeTangent(key, after) : slopeTangent(before, key);
      return slopeTangent(before, after);
    };
    int byRule = 0;
    for (int i = 1; i < m; ++i) {
      const MadKeyframe& a = c.Keyframes(i);
      const MadKeyframe& b = c.Keyframes(i + 1);
      if (std::pair{a.OutTangentX, a.OutTangentY} == ruled(i) &&
          std::pair{b.InTangentX, b.InTangentY} == ruled(i + 1)) {
        ++byRule;
      } else {
        // A segment between neighbours of the original that the rule would
        // take too far is the original segment.
        EXPECT_EQ(std::lround((b.Time - a.Time) * 30.0), 1) << i;
        EXPECT_EQ(std::pair(a.OutTangentX, a.OutTangentY),
                  std::pair(originalKey(a).OutTangentX, originalKey(a).OutTangentY));
        EXPECT_EQ(std::pair(b.InTangentX, b.InTangentY),
                  std::pair(originalKey(b).InTangentX, originalKey(b).InTangentY));
      }
    }
    EXPECT_GT(byRule, m / 2);
    // The tangents nothing draws follow the rule too.
    EXPECT_EQ(std::pair(c.Keyframes(1).InTangentX, c.Keyframes(1).InTangentY), ruled(1));
    EXPECT_EQ(std::pair(c.Keyframes(m).OutTangentX, c.Keyframes(m).OutTangentY), ruled(m));
    EXPECT_LE(result.largestError, 0.01);
    ExpectTheLargestErrorOf(result.largestError, original, c);
  }
  // Keeping their own tangents, the kept keyframes are the original ones.
  MadCurve c = original;
  tool::SimplifyResult own;
  ASSERT_TRUE(tool::SimplifyCurve(c, 0.01, KeptTangents::kOwn, own));
  EXPECT_LT(c.KeyframeCount, 60);
  for (const MadKeyframe& key : c.Keyframes) EXPECT_EQ(key, originalKey(key));
  EXPECT_LE(LargestError(original, c), 0.01);
}

// A wave sampled at 30 keyframes a second, with tangents along its slope or
// all flat.
MadCurve Wave(bool flat) {
  MadCurve curve;
  curve.Name = "Wave_TranslateY";
  for (int k = 0; k <= 300; ++k) {
    const double t = k / 30.0;
    MadKeyframe key = SampleDocuments::Key(t, std::sin(t * 1.7) + 0.4 * std::sin(t * 3.9));
    if (!flat) {
      SlopeTangent(1.7 * std::cos(t * 1.7) + 1.56 * std::cos(t * 3.9), key.OutTangentX, key.OutTangentY);
      key.InTangentX = key.OutTangentX;
      key.InTangentY = key.OutTangentY;
    }
    curve.Keyframes.Append(key);
  }
  curve.KeyframeCount = 301;
  return curve;
}

// By default a segment keeps the tangents its keyframes had wherever those
// hold the tolerance, and fits others to the keyframes it leaves out where
// they do not.
TEST(SimplifyCurveTest, SegmentsKeepTheirOwnTangentsWhereTheyHoldAndFitOthersWhereNot) {
  constexpr double kTolerance = 0.01;
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat tangents" : "tangents along the slope");
    const MadCurve original = Wave(flat);
    MadCurve thinned = original;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(thinned, kTolerance, KeptTangents::kOwnOrFitted, result));
    MadCurve own = original;
    tool::SimplifyResult ownResult;
    ASSERT_TRUE(tool::SimplifyCurve(own, kTolerance, KeptTangents::kOwn, ownResult));
    EXPECT_LE(FarthestAtKeysAndTurns(original, thinned), kTolerance);
    EXPECT_LE(LargestError(original, thinned), kTolerance);
    const int m = thinned.KeyframeCount;
    int kept = 0;
    int holding = 0;
    for (int i = 1; i < m; ++i) {
      const MadKeyframe& a = thinned.Keyframes(i);
      const MadKeyframe& b = thinned.Keyframes(i + 1);
      const MadKeyframe& wasA = original.Keyframes(static_cast<std::int32_t>(std::lround(a.Time * 30.0)) + 1);
      const MadKeyframe& wasB = original.Keyframes(static_cast<std::int32_t>(std::lround(b.Time * 30.0)) + 1);
      const bool itsOwn = a.OutTangentX == wasA.OutTangentX && a.OutTangentY == wasA.OutTangentY &&
                          b.InTangentX == wasB.InTangentX && b.InTangentY == wasB.InTangentY;
      kept += itsOwn ? 1 : 0;
      // The segment with the tangents its keyframes had, measured apart.
      MadCurve plain;
      plain.Keyframes.Append(wasA);
      plain.Keyframes.Append(wasB);
      plain.KeyframeCount = 2;
      MadCurve stretch;
      for (int k = static_cast<int>(std::lround(a.Time * 30.0)); k <= std::lround(b.Time * 30.0); ++k)
        stretch.Keyframes.Append(original.Keyframes(k + 1));
      stretch.KeyframeCount = stretch.Keyframes.Size();
      if (LargestError(stretch, plain) <= 0.9 * kTolerance) {
        ++holding;
        EXPECT_TRUE(itsOwn) << "segment " << i << " had tangents that hold";
      }
    }
    EXPECT_GT(holding, 0);
    EXPECT_LT(kept, m - 1) << "some segments are fitted";
    if (flat) {
      // Flat tangents hold only over short stretches near the turns; the
      // fitted ones take the curve in far fewer keyframes.
      EXPECT_LT(m * 2, own.KeyframeCount);
    } else {
      EXPECT_LE(m, own.KeyframeCount);
    }
  }
}

TEST_F(MadSimplifyTest, AStraightLineKeepsItsEndsAndToleranceZeroKeepsEveryValue) {
  MadCurve line;
  line.Name = "Line";
  for (int k = 0; k <= 40; ++k) line.Keyframes.Append(SampleDocuments::Key(k * 0.25, 1.5 - k * 0.125));
  line.KeyframeCount = 41;
  RecomputeTangents(line);
  // Half flat, half curve: tolerance 0 may take keyframes of the flat part
  // only. (A sloped line is not quite straight: its float tangents leave it a
  // little off the line between keyframes, a little more the longer the
  // segment.)
  MadCurve bent = Captured("Bent", 60);
  for (int k = 0; k < 30; ++k) bent.Keyframes(k + 1).Value = 0.25;
  RecomputeTangents(bent);
  const std::string in = Save("lines.MAD", With({line, bent}));

  ToolRun straight = Tool({"simplify", in, PathOf("line.MAD"), "--curve", "Line", "--tolerance", "1e-6"});
  ASSERT_EQ(straight.status, 0) << straight.err;
  EXPECT_EQ(straight.out.substr(0, 37), "simplified 1 curve: 41 -> 2 keyframes");
  const MadDocument thinned = test::ReadMadAt(PathOf("line.MAD"));
  ASSERT_EQ(thinned.Curves(1).KeyframeCount, 2);
  EXPECT_EQ(thinned.Curves(1).Keyframes(1).Value, 1.5);
  EXPECT_EQ(thinned.Curves(1).Keyframes(2).Value, -3.5);
  EXPECT_LE(LargestError(line, thinned.Curves(1)), 1e-6);
  EXPECT_EQ(thinned.Curves(2), bent) << "only the curve named";

  ToolRun exact = Tool({"simplify", in, PathOf("exact.MAD"), "--tolerance", "0"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  const MadDocument kept = test::ReadMadAt(PathOf("exact.MAD"));
  for (int c = 1; c <= 2; ++c) {
    const MadCurve& before = c == 1 ? line : bent;
    const MadCurve& after = kept.Curves(c);
    for (const MadKeyframe& key : before.Keyframes)
      EXPECT_EQ(CurveValueAt(after.Keyframes.Data(), after.KeyframeCount, key.Time, false), key.Value) << key.Time;
  }
  EXPECT_LT(kept.Curves(2).KeyframeCount, 60) << "keys of the flat part go";
  EXPECT_GT(kept.Curves(2).KeyframeCount, 30) << "the bent part stays";
  // Everything but the keyframes is as it was.
  MadDocument restored = kept;
  restored.Curves(1) = line;
  restored.Curves(2) = bent;
  EXPECT_EQ(WriteMadBytes(restored), WriteMadBytes(test::ReadMadAt(in)));
}

TEST_F(MadSimplifyTest, JumpsStayAndCurvesItCannotReadAreLeftAsTheyWere) {
  // A step: the two keyframes at time 1 stay, the flat ones around go.
  MadCurve step;
  step.Name = "Step";
  for (auto [t, v] : std::vector<std::pair<double, double>>{{0, 0}, {0.5, 0}, {1, 0}, {1, 5}, {1.5, 5}, {2, 5}})
    step.Keyframes.Append(SampleDocuments::Key(t, v));
  step.KeyframeCount = 6;
  MadCurve back = Captured("Back", 10);
  back.Keyframes(5).Time = -1.0;
  MadCurve few = Captured("Few", 2);
  const std::string in = Save("odd.MAD", With({step, back, few}));
  ToolRun r = Tool({"simplify", in, PathOf("out.MAD"), "--tolerance", "0.1", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Step: 6 -> 4 keyframes, largest error 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("curve 'Back' left as it was: the time of keyframe 5 is not finite or lies before"),
            std::string::npos)
      << r.err;
  const MadDocument doc = test::ReadMadAt(PathOf("out.MAD"));
  std::vector<double> times;
  for (const MadKeyframe& key : doc.Curves(1).Keyframes) times.push_back(key.Time);
  EXPECT_EQ(times, (std::vector<double>{0, 1, 1, 2}));
  EXPECT_EQ(doc.Curves(2), back);
  EXPECT_EQ(doc.Curves(3), few);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{in, PathOf("x.MAD")}, 2, "simplify needs --tolerance E"},
      {{in, PathOf("x.MAD"), "--tolerance", "-1"}, 2, "--tolerance takes a finite number from 0, not '-1'"},
      {{in, PathOf("x.MAD"), "--tolerance", "1", "--curve", "Leg"}, 2, "--curve: no curve is named 'Leg'"},
      {{in, "--tolerance", "1"}, 2, "simplify takes IN and OUT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"simplify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun bad = Tool(args);
    EXPECT_EQ(bad.status, c.status) << c.message;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
  }
}

// A bump of 1 at time 1 between 0 at times 0 and 2, flat tangents, as a
// translation and as a rotation curve: thinned to its ends it is flat at 0,
// 1 away at time 1, which is 57.3 degrees on the rotation curve.
TEST_F(MadSimplifyTest, ReportsNameTheUnitsOfTheirValuesAndDegreesTakeTheToleranceForRotationCurves) {
  MadDocument doc;
  for (const char* name : {"Hip_TranslateY", "Hip_RotateX"}) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, name, 0);
    for (auto [t, v] : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{2.0, 0.0}})
      curve.Keyframes.Append(SampleDocuments::Key(t, v));
    curve.KeyframeCount = 3;
  }
  const std::string in = Save("bump.MAD", doc);
  const std::string out = PathOf("out.MAD");
  const std::string degrees = RoundTripText(DegreesOf(1.0));
  const std::string radians = RoundTripText(RadiansOf(DegreesOf(1.0)));
  struct Case {
    std::vector<std::string> options;
    std::string report;
  };
  const std::vector<Case> cases = {
      {{"--tolerance", "2", "--curve", "Hip_TranslateY"},
       "simplified 1 curve: 3 -> 2 keyframes; largest error 1 stored units in curve 'Hip_TranslateY' at 1 s\n"},
      {{"--tolerance", "2", "--curve", "Hip_TranslateY", "--forward-tangents"},
       "simplified 1 curve: 3 -> 2 keyframes; largest error 1 stored units in curve 'Hip_TranslateY' at 1 s\n"},
      // With one keyframe between them the fitted tangents pass through it,
      // 0.296 away at 5/3 s.
      {{"--tolerance", "0.2"}, "simplified 2 curves: 6 -> 6 keyframes; largest error 0\n"},
      {{"--tolerance", "2", "--curve", "Hip_RotateX"},
       "simplified 1 curve: 3 -> 2 keyframes; largest error 1 rad (" + degrees +
           " degrees) in curve 'Hip_RotateX' at 1 s\n"},
      {{"--tolerance", "2", "--curve", "Hip_RotateX", "--degrees"},
       "simplified 1 curve: 3 -> 3 keyframes; largest error 0\n"},
      {{"--degrees", "--tolerance", "60", "--curve", "Hip_RotateX"},
       "simplified 1 curve: 3 -> 2 keyframes; largest error " + degrees + " degrees (" + radians +
           " rad) in curve 'Hip_RotateX' at 1 s\n"},
      // The largest error in the units of the tolerance: 57.3 degrees
      // beyond 1 stored unit.
      {{"--tolerance", "60", "--degrees"},
       "simplified 2 curves: 6 -> 4 keyframes; largest error " + degrees + " degrees (" + radians +
           " rad) in curve 'Hip_RotateX' at 1 s\n"},
      {{"--tolerance", "2", "--verbose"},
       "Hip_TranslateY: 3 -> 2 keyframes, largest error 1 stored units at 1 s\n"
       "Hip_RotateX: 3 -> 2 keyframes, largest error 1 rad (" +
           degrees +
           " degrees) at 1 s\n"
           "simplified 2 curves: 6 -> 4 keyframes; largest error 1 stored units in curve 'Hip_TranslateY' at 1 s\n"},
      {{"--tolerance", "0.2", "--verbose", "--curve", "Hip_RotateX"},
       "Hip_RotateX: 3 -> 3 keyframes, largest error 0\n"
       "simplified 1 curve: 3 -> 3 keyframes; largest error 0\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"simplify", in, out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string line;
    for (const std::string& arg : c.options) line += " " + arg;
    SCOPED_TRACE(line);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.report);
  }
}

// With --degrees a rotation curve stays within the tolerance in the degrees
// the graph plots (and eval --degrees prints); other curves keep their
// stored units.
TEST_F(MadSimplifyTest, DegreesMeasureRotationCurvesAsTheGraphPlotsThem) {
  MadCurve rotation = Captured("Arm_RotateY", 900);
  MadCurve translation = Captured("Arm_TranslateY", 900);
  const std::string in = Save("arm.MAD", With({rotation, translation}));
  struct Run {
    MadDocument doc;
    ToolRun r;
  };
  const auto run = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"simplify", in, PathOf("out.MAD"), "--tolerance", "0.5"};
    args.insert(args.end(), options.begin(), options.end());
    Run result{MadDocument{}, Tool(args)};
    EXPECT_EQ(result.r.status, 0) << result.r.err;
    result.doc = test::ReadMadAt(PathOf("out.MAD"));
    return result;
  };
  const Run inDegrees = run({"--degrees", "--verbose"});
  const Run stored = run({});
  const MadCurve& thinned = inDegrees.doc.Curves(1);
  const double farthest = FarthestAtKeysAndTurns(rotation, thinned, true);
  EXPECT_LE(farthest, 0.5);
  EXPECT_GT(farthest, 0.25);
  EXPECT_LE(LargestError(rotation, thinned), RadiansOf(0.5) * 1.000001);
  // 0.5 radians are almost 29 degrees.
  EXPECT_LT(stored.doc.Curves(1).KeyframeCount * 4, thinned.KeyframeCount);
  EXPECT_GT(FarthestAtKeysAndTurns(rotation, stored.doc.Curves(1), true), 5.0);
  EXPECT_EQ(inDegrees.doc.Curves(2), stored.doc.Curves(2)) << "the translation curve is the same either way";
  // The rotation curve's line gives its error in degrees, then in radians.
  const std::string line = "Arm_RotateY: 900 -> " + test::Text(thinned.KeyframeCount) + " keyframes, largest error ";
  ASSERT_EQ(inDegrees.r.out.substr(0, line.size()), line) << inDegrees.r.out;
  double reported = 0.0;
  const char* number = inDegrees.r.out.data() + line.size();
  const auto parsed = std::from_chars(number, inDegrees.r.out.data() + inDegrees.r.out.size(), reported);
  ASSERT_EQ(parsed.ec, std::errc());
  EXPECT_GE(reported, farthest);
  EXPECT_LE(reported, 0.5);
  const std::string unit = " degrees (" + RoundTripText(RadiansOf(reported)) + " rad) at ";
  EXPECT_EQ(std::string(parsed.ptr, unit.size()), unit) << inDegrees.r.out;
}

// Three keyframes: 0 at time 0, leaving at slope 6, the middle one at 0.5
// and the last 0 at 1, both flat. Thinned to its ends with the editor's
// tangents the curve is flat at 0, so the furthest the two curves get apart is the original's highest
// point. With the middle value 1 the first segment lies on the circle of
// three times its rise; below 1 it runs past the middle value before it
// settles on it, and that overshoot is part of the error.
TEST_F(MadSimplifyTest, TheReportedErrorTakesInTheOvershootOfASegmentNearTheMonotonicBound) {
  struct Case {
    const char* what;
    double middle;
    double slope;
  };
  const Case cases[] = {
      {"just inside the bound", 1.02, 6.0},
      {"just outside the bound", 0.98, 6.0},
      {"outside the bound", 0.8, 6.0},
      {"just outside the bound, falling", -0.98, -6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadCurve original;
    original.Name = "Hip_TranslateY";
    for (auto [t, v] : {std::pair{0.0, 0.0}, std::pair{0.5, c.middle}, std::pair{1.0, 0.0}})
      original.Keyframes.Append(SampleDocuments::Key(t, v));
    original.KeyframeCount = 3;
    SlopeTangent(c.slope, original.Keyframes(1).OutTangentX, original.Keyframes(1).OutTangentY);
    const std::string in = Save("three.MAD", With({original}));

    ToolRun r = Tool({"simplify", in, PathOf("out.MAD"), "--tolerance", "2", "--forward-tangents"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prefix = "simplified 1 curve: 3 -> 2 keyframes; largest error ";
    ASSERT_EQ(r.out.substr(0, prefix.size()), prefix) << r.out;
    double reported = 0.0;
    const char* number = r.out.data() + prefix.size();
    const auto parsed = std::from_chars(number, r.out.data() + r.out.size(), reported);
    ASSERT_EQ(parsed.ec, std::errc()) << r.out;

    const MadCurve thinned = test::ReadMadAt(PathOf("out.MAD")).Curves(1);
    ASSERT_EQ(thinned.KeyframeCount, 2);
    double farthest = 0.0;
    for (int i = 0; i <= 10000; ++i) {
      const double t = i / 10000.0;
      farthest = std::max(farthest, std::abs(CurveValueAt(thinned.Keyframes.Data(), 2, t, false) -
                                             CurveValueAt(original.Keyframes.Data(), 3, t, false)));
    }
    EXPECT_GE(farthest, std::abs(c.middle)) << "the middle keyframe's value at least";
    EXPECT_GE(reported, farthest) << r.out;
    EXPECT_LE(reported, farthest + 1e-6) << "no more than the sampling finds, up to its spacing: " << r.out;
  }
}

// Where the old curve bends at a keyframe that the new one leaves out, the
// two can be far apart between keyframe times and turning points: here the
// line from 0 to 2 at slope 2 against a curve that passes its middle
// keyframe at slope 7 is 0.37 off around t = 0.67, although both agree at
// every keyframe time and neither turns.
TEST(SimplifyCurveTest, MeasuresTheGapBetweenTheCurvesAtEveryTime) {
  struct Case {
    const char* what;
    double middleSlope;
    double tolerance;
    int keyframesAfter;
  };
  const Case cases[] = {
      {"steep in the middle, tight", 7.0, 0.01, 3},
      {"steep in the middle, loose", 7.0, 1.0, 2},
      {"flat in the middle, tight", -2.0, 0.01, 3},
      {"flat in the middle, loose", -2.0, 1.0, 2},
      {"on the line", 2.0, 1e-6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadCurve original;
    original.Name = "Hip_TranslateY";
    for (auto [t, v, slope] :
         {std::tuple{0.0, 0.0, 2.0}, std::tuple{0.5, 1.0, c.middleSlope}, std::tuple{1.0, 2.0, 2.0}}) {
      MadKeyframe key = SampleDocuments::Key(t, v);
      SlopeTangent(slope, key.OutTangentX, key.OutTangentY);
      key.InTangentX = key.OutTangentX;
      key.InTangentY = key.OutTangentY;
      original.Keyframes.Append(key);
    }
    original.KeyframeCount = 3;
    MadCurve thinned = original;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(thinned, c.tolerance, KeptTangents::kForward, result));
    EXPECT_EQ(thinned.KeyframeCount, c.keyframesAfter);
    if (c.keyframesAfter == 3) {
      EXPECT_EQ(thinned, original) << "nothing can go, so nothing changes";
      continue;
    }
    EXPECT_LE(result.largestError, c.tolerance);
    ExpectTheLargestErrorOf(result.largestError, original, thinned);
    if (c.middleSlope != 2.0) {
      EXPECT_GT(result.largestError, 0.2);
    }
  }
}

// Alternating spikes that grow geometrically, from `smallest` to `largest`
// over `keys` keyframes, with the editor's tangents: the worst keyframe of
// every segment lies next to its later end.
MadCurve Spikes(int keys, double smallest, double largest) {
  MadCurve curve;
  curve.Name = "Spikes";
  for (int k = 0; k < keys; ++k) {
    const double size = smallest * std::pow(largest / smallest, k / (keys - 1.0));
    curve.Keyframes.Append(SampleDocuments::Key(k / 30.0, k % 2 == 0 ? size : -size));
  }
  curve.KeyframeCount = keys;
  RecomputeTangents(curve);
  return curve;
}

TEST(SimplifyCurveTest, SpikesThatGrowGeometricallyStayWithinTheToleranceAtEveryKeyAndTurn) {
  const MadCurve original = Spikes(4000, 1e-4, 100.0);
  struct Case {
    KeptTangents mode;
    double tolerance;
  };
  const Case cases[] = {
      {KeptTangents::kOwnOrFitted, 0.01}, {KeptTangents::kForward, 0.01},    {KeptTangents::kSmooth, 0.01},
      {KeptTangents::kOwn, 0.01},         {KeptTangents::kOwnOrFitted, 1.0}, {KeptTangents::kForward, 1.0},
      {KeptTangents::kSmooth, 1.0},       {KeptTangents::kOwn, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tangents " << static_cast<int>(c.mode) << ", tolerance " << c.tolerance);
    MadCurve curve = original;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(curve, c.tolerance, c.mode, result));
    const int m = curve.KeyframeCount;
    EXPECT_EQ(result.keyframesAfter, m);
    // The small spikes go, the large ones stay.
    EXPECT_LT(m, 4000);
    EXPECT_GT(m, 400);
    EXPECT_EQ(curve.Keyframes(1).Time, original.Keyframes(1).Time);
    EXPECT_EQ(curve.Keyframes(m).Time, original.Keyframes(4000).Time);
    // The kept keyframes are original ones in their order, with their own
    // values, and with --keep-tangents with their own tangents.
    int previous = -1;
    for (const MadKeyframe& key : curve.Keyframes) {
      const int k = static_cast<int>(std::lround(key.Time * 30.0));
      ASSERT_GT(k, previous);
      previous = k;
      const MadKeyframe& was = original.Keyframes(k + 1);
      EXPECT_EQ(key.Time, was.Time);
      EXPECT_EQ(key.Value, was.Value);
      if (c.mode == KeptTangents::kOwn) {
        EXPECT_EQ(key, was);
      }
    }
    const double farthest = FarthestAtKeysAndTurns(original, curve);
    EXPECT_LE(farthest, c.tolerance);
    EXPECT_LE(result.largestError, c.tolerance);
    EXPECT_GE(result.largestError, farthest);
  }
}

// Curves of the kinds simplify meets, `keys` keyframes at 30 a second with
// the editor's tangents: two waves; the same with noise of up to 0.004; with
// a step of 0.5 (two keyframes at one time) every 157 keyframes; and the
// curves of the benchmarks' 300-joint skeleton (those of its first joint,
// with more keyframes).
enum class Kind { kSmooth, kNoisy, kJumps, kSkeletonTranslate, kSkeletonRotate };

MadCurve Generated(Kind kind, int keys) {
  if (kind == Kind::kSkeletonTranslate || kind == Kind::kSkeletonRotate) {
    const MadDocument skeleton = bench::SkeletonDocument(1, keys);
    return skeleton.Curves(kind == Kind::kSkeletonTranslate ? 2 : 4);  // Root_TranslateY, Root_RotateX
  }
  MadCurve curve;
  curve.Name = "Generated";
  std::uint64_t state = 12345;
  double t = 0.0;
  for (int k = 0; k < keys; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double noise = static_cast<double>(state >> 11) * 0x1p-52 - 1.0;  // -1 to 1
    double value = 0.8 * std::sin(t * 1.3) + 0.3 * std::sin(t * 4.1 + 1.0);
    if (kind == Kind::kNoisy) value += 0.004 * noise;
    if (kind == Kind::kJumps) value += 0.001 * noise + 0.5 * ((k / 157) % 2);
    curve.Keyframes.Append(SampleDocuments::Key(t, value));
    if (kind != Kind::kJumps || k % 157 != 156) t += 1.0 / 30.0;
  }
  curve.KeyframeCount = keys;
  RecomputeTangents(curve);
  return curve;
}

// What simplify promises of every curve it thins: both ends and every
// keyframe of a jump kept, the others a subsequence of the original ones
// with their times and values, and the curve within the tolerance at every
// original keyframe time and every turning point of the old and the new
// segments (and at the times between that the sampling looks at), the
// reported error included.
void ExpectThePromisesKept(const MadCurve& original, const MadCurve& thinned, const tool::SimplifyResult& result,
                           double tolerance) {
  const int n = original.KeyframeCount;
  const int m = thinned.KeyframeCount;
  ASSERT_EQ(result.keyframesAfter, m);
  ASSERT_GE(m, 2);
  int i = 0;
  for (int k = 1; k <= m; ++k) {
    const MadKeyframe& key = thinned.Keyframes(k);
    while (i < n && !(original.Keyframes(i + 1).Time == key.Time && original.Keyframes(i + 1).Value == key.Value)) {
      const bool jump = (i > 0 && original.Keyframes(i).Time == original.Keyframes(i + 1).Time) ||
                        (i + 1 < n && original.Keyframes(i + 2).Time == original.Keyframes(i + 1).Time);
      EXPECT_FALSE(jump || i == 0) << "keyframe " << i + 1 << " went";
      ++i;
    }
    ASSERT_LT(i, n) << "kept keyframe " << k << " is not one of the original ones in order";
    ++i;
  }
  EXPECT_EQ(i, n) << "the last keyframe went";
  const double farthest = FarthestAtKeysAndTurns(original, thinned);
  EXPECT_LE(farthest, tolerance);
  EXPECT_LE(LargestError(original, thinned), tolerance);
  EXPECT_GE(result.largestError, farthest);
  EXPECT_LE(result.largestError, tolerance);
}

// The curves the closeness to the fewest keyframes is measured on, each at a
// low, a middle and a high tolerance.
struct NearFewestCase {
  Kind kind;
  double tolerance;
};
constexpr NearFewestCase kNearFewestCases[] = {
    {Kind::kSmooth, 0.001},
    {Kind::kSmooth, 0.01},
    {Kind::kSmooth, 0.05},
    {Kind::kNoisy, 0.001},
    {Kind::kNoisy, 0.01},
    {Kind::kNoisy, 0.05},
    {Kind::kJumps, 0.001},
    {Kind::kJumps, 0.01},
    {Kind::kJumps, 0.05},
    {Kind::kSkeletonTranslate, 0.01},
    {Kind::kSkeletonTranslate, 0.1},
    {Kind::kSkeletonTranslate, 0.5},
    {Kind::kSkeletonRotate, 0.001},
    {Kind::kSkeletonRotate, 0.01},
    {Kind::kSkeletonRotate, 0.05},
};

// The goal: no more than a tenth more keyframes than the fewest that the
// same tangents allow, found by trying every choice.
TEST(SimplifyCurveTest, KeepsAtMostATenthMoreKeyframesThanTheFewestPossible) {
  for (const NearFewestCase& c : kNearFewestCases) {
    const MadCurve original = Generated(c.kind, 2000);
    for (KeptTangents tangents : {KeptTangents::kOwnOrFitted, KeptTangents::kOwn}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", tolerance " << c.tolerance
                                      << ", tangents " << static_cast<int>(tangents));
      MadCurve thinned = original;
      tool::SimplifyResult result;
      ASSERT_TRUE(tool::SimplifyCurve(thinned, c.tolerance, tangents, result));
      ExpectThePromisesKept(original, thinned, result, c.tolerance);
      const tool::SimplifySegments segments(original.Keyframes.Data(), 2000, c.tolerance, tangents, false);
      const int fewest = test::FewestKeyframes(segments);
      EXPECT_GE(thinned.KeyframeCount, fewest);
      EXPECT_LE(thinned.KeyframeCount, fewest + fewest / 10);
    }
  }
}

// The same for the editor's tangents and the centred ones, whose tangents
// depend on the kept keyframes next to a segment: trying every choice costs
// the cube of the keyframes for the editor's tangents and the fourth power
// for the centred ones (less the segments no tangents could make hold), so
// the centred ones are held to it on shorter curves.
TEST(SimplifyCurveTest, WithTangentsFromTheNeighboursKeepsAtMostATenthMoreKeyframesThanTheFewestPossible) {
  for (const NearFewestCase& c : kNearFewestCases) {
    for (KeptTangents tangents : {KeptTangents::kForward, KeptTangents::kSmooth}) {
      const int keys = tangents == KeptTangents::kForward ? 2000 : 300;
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", tolerance " << c.tolerance
                                      << ", tangents " << static_cast<int>(tangents));
      const MadCurve original = Generated(c.kind, keys);
      MadCurve thinned = original;
      tool::SimplifyResult result;
      ASSERT_TRUE(tool::SimplifyCurve(thinned, c.tolerance, tangents, result));
      ExpectThePromisesKept(original, thinned, result, c.tolerance);
      const tool::SimplifySegments segments(original.Keyframes.Data(), keys, c.tolerance, tangents, false);
      const int fewest = test::FewestKeyframes(segments);
      EXPECT_GE(thinned.KeyframeCount, fewest);
      EXPECT_LE(thinned.KeyframeCount, fewest + fewest / 10);
    }
  }
}

// Long curves are searched in pieces that share the two keyframes of each
// cut: the curve keeps its promise across the cuts, and keeps about as many
// keyframes for each stretch as a short curve of the same shape does. A
// curve whose segments run long (a straight line) is left to the search for
// the farthest reach, which thins it to its ends.
TEST(SimplifyCurveTest, LongCurvesKeepThePromiseAcrossTheCutsOfTheirSearch) {
  constexpr int kLong = 120000;
  for (KeptTangents tangents : {KeptTangents::kForward, KeptTangents::kSmooth}) {
    SCOPED_TRACE(testing::Message() << "tangents " << static_cast<int>(tangents));
    const MadCurve original = Generated(Kind::kNoisy, kLong);
    MadCurve thinned = original;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(thinned, 0.01, tangents, result));
    ExpectThePromisesKept(original, thinned, result, 0.01);
    MadCurve part = Generated(Kind::kNoisy, 2000);
    ASSERT_TRUE(tool::SimplifyCurve(part, 0.01, tangents, result));
    EXPECT_LE(thinned.KeyframeCount, part.KeyframeCount * (kLong / 2000) * 11 / 10);

    MadCurve line;
    line.Name = "Line";
    line.Keyframes.ResizeForOverwrite(kLong);
    line.KeyframeCount = kLong;
    for (int k = 0; k < kLong; ++k) line.Keyframes(k + 1) = SampleDocuments::Key(k / 30.0, 0.5 + k / 3000.0);
    RecomputeTangents(line);
    const MadCurve straight = line;
    ASSERT_TRUE(tool::SimplifyCurve(line, 1e-6, tangents, result));
    EXPECT_EQ(line.KeyframeCount, 2);
    ExpectThePromisesKept(straight, line, result, 1e-6);
  }
}

// Values far beyond a float's range: the search's ranges of tangents, kept
// as floats, must not grow to the whole line and let a segment through
// unmeasured. And an original segment kept between two neighbours strays
// nowhere, even with tangents that are not finite, so a tolerance of 0
// reports 0.
TEST(SimplifyCurveTest, KeepsThePromiseWithValuesPastTheFloatsAndTangentsThatAreNotFinite) {
  for (KeptTangents tangents : {KeptTangents::kForward, KeptTangents::kSmooth}) {
    SCOPED_TRACE(testing::Message() << "tangents " << static_cast<int>(tangents));
    MadCurve huge = Generated(Kind::kNoisy, 300);
    for (MadKeyframe& key : huge.Keyframes) key.Value *= 1e60;
    RecomputeTangents(huge);
    MadCurve thinned = huge;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(thinned, 1e58, tangents, result));
    EXPECT_LT(thinned.KeyframeCount, 300);
    ExpectThePromisesKept(huge, thinned, result, 1e58);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (KeptTangents tangents :
       {KeptTangents::kOwnOrFitted, KeptTangents::kForward, KeptTangents::kSmooth, KeptTangents::kOwn}) {
    SCOPED_TRACE(testing::Message() << "tangents " << static_cast<int>(tangents));
    // A flat stretch that can go, then a spike that dips before it rises
    // (a turning point inside the segment) and whose tangents are not
    // finite after it.
    MadCurve spike;
    spike.Name = "Spike";
    for (int k = 0; k < 7; ++k) spike.Keyframes.Append(SampleDocuments::Key(0.37 * k + 0.1, k == 5 ? 5.3e6 : 0.0));
    spike.KeyframeCount = 7;
    spike.Keyframes(5).OutTangentX = 0.1f;
    spike.Keyframes(5).OutTangentY = -0.99f;
    spike.Keyframes(6).InTangentX = 0.6f;
    spike.Keyframes(6).InTangentY = 0.8f;
    spike.Keyframes(6).OutTangentX = nan;
    spike.Keyframes(7).InTangentY = inf;
    MadCurve thinned = spike;
    tool::SimplifyResult result;
    ASSERT_TRUE(tool::SimplifyCurve(thinned, 0.0, tangents, result));
    EXPECT_LT(thinned.KeyframeCount, 7);
    EXPECT_EQ(result.largestError, 0.0);
  }
}

TEST(SimplifyCurveTest, RefusesAToleranceBelowZeroOrNaNAndLeavesTheCurve) {
  // A wavy curve, and a straight line whose inner keyframes are off by exactly 0.
  MadCurve line;
  line.Name = "Line";
  for (int k = 0; k < 6; ++k) line.Keyframes.Append(SampleDocuments::Key(k * 0.5, k * 0.25));
  line.KeyframeCount = 6;
  RecomputeTangents(line);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double tolerance;
    bool refused;
  };
  const Case cases[] = {
      {-1.0, true},  {-1e-300, true}, {-kInf, true}, {std::numeric_limits<double>::quiet_NaN(), true},
      {-0.0, false}, {0.0, false},    {kInf, false},
  };
  for (const MadCurve& original : {Captured("Hip", 40), line}) {
    for (const Case& c : cases) {
      for (KeptTangents mode :
           {KeptTangents::kOwnOrFitted, KeptTangents::kForward, KeptTangents::kSmooth, KeptTangents::kOwn}) {
        SCOPED_TRACE(testing::Message() << original.Name << ", tolerance " << c.tolerance << ", tangents "
                                        << static_cast<int>(mode));
        MadCurve curve = original;
        tool::SimplifyResult result;
        result.keyframesBefore = -7;  // untouched by a refusal
        const MadStatus status = tool::SimplifyCurve(curve, c.tolerance, mode, result);
        EXPECT_EQ(status.ok, !c.refused);
        if (c.refused) {
          EXPECT_EQ(status.message.rfind("the tolerance must be a number from 0, not ", 0), 0u) << status.message;
          EXPECT_EQ(curve, original);
          EXPECT_EQ(result.keyframesBefore, -7);
        } else {
          EXPECT_EQ(result.keyframesBefore, original.KeyframeCount);
          EXPECT_EQ(result.keyframesAfter, curve.KeyframeCount);
          if (c.tolerance == kInf) {
            EXPECT_EQ(curve.KeyframeCount, 2) << "only the ends stay";
          }
          EXPECT_LE(LargestError(original, curve), c.tolerance);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orbel
