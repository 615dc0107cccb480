// madtool eval: a curve's value at given times, as the curve graph draws it.

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "HermiteCurve.h"
#include "NumberText.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadEvalTest = test::ToolTest;

// Checks what eval prints and what it refuses by running the tool on a saved MAD file. Both tests
// save the curves built below and compare status, output and error text. For the rotation curve
// the expected numbers come from CurveValueAt, called on a second copy of the same document, so
// the tool must agree with it to the last digit.
MadKeyframe Key(double time, double value, float x, float y) { return MadKeyframe{time, value, x, y, x, y}; }

// A straight line 0..4 over 0..2 (slope 2, given by tangents of length
// sqrt(1.25)), a rotation curve with a curved segment, and two curves that
// share a name.
MadDocument Lines() {
  MadDocument doc;
  MadCurve& line = SampleDocuments::AddCurve(doc, "Line_TranslateX", 0);
  line.Keyframes.Append(Key(0.0, 0.0, 0.5f, 1.0f));
  line.Keyframes.Append(Key(2.0, 4.0, 0.5f, 1.0f));
  // The count is a field of its own beside the list, so it is set to match the keyframes appended
  // by hand.
  line.KeyframeCount = 2;
  MadCurve& turn = SampleDocuments::AddCurve(doc, "Arm_RotateY", 0);
  turn.Keyframes.Append(Key(0.0, 1.0, 1.0f, 0.0f));
  turn.Keyframes.Append(Key(1.0, 2.0, 0.6f, 0.8f));
  turn.Keyframes.Append(Key(3.0, -0.5, 1.0f, 0.0f));
  turn.KeyframeCount = 3;
  // The twins take positions 2 and 3, which the refusal of the shared name quotes.
  SampleDocuments::AddCurve(doc, "Twin", 3);
  SampleDocuments::AddCurve(doc, "Twin", 4);
  return doc;
}

std::string Lines(const std::vector<double>& values) {
  std::string text;
  for (double v : values) text += RoundTripText(v) + "\n";
  return text;
}

TEST_F(MadEvalTest, PrintsTheCurveAsTheGraphDrawsItAndHoldsTheEndValuesOutside) {
  const std::string path = Save("lines.MAD", Lines());
  ToolRun line = Tool({"eval", path, "Line_TranslateX", "-1", "0", "0.25", "1", "1.5", "2", "7e3"});
  ASSERT_EQ(line.status, 0) << line.err;
  EXPECT_EQ(line.out, "0\n0\n0.5\n2\n3\n4\n4\n");
  EXPECT_EQ(line.err, "");

  // The rotation curve: in radians, or in the graph's unreduced degrees.
  const MadDocument doc = Lines();
  // Curves(2) counts from 1, so this is the curve eval calls #1. The pointer reaches into doc,
  // which therefore has to outlive the loop below.
  const MadKeyframe* keys = doc.Curves(2).Keyframes.Data();
  // With keyframes at 0, 1 and 3, these times fall before the first, on each one, inside both
  // segments and after the last.
  const std::vector<double> times = {-0.5, 0.0, 0.4, 1.0, 2.2, 3.0, 4.0};
  std::vector<std::string> args = {"eval", path, "Arm_RotateY"};
  std::vector<double> radians;
  std::vector<double> degrees;
  for (double t : times) {
    // The time must survive as text unchanged, or the tool would evaluate at a slightly different
    // double and the exact comparison would fail.
    args.push_back(RoundTripText(t));
    radians.push_back(CurveValueAt(keys, 3, t, false));
    degrees.push_back(CurveValueAt(keys, 3, t, true));
  }
  EXPECT_EQ(radians.front(), 1.0);
  EXPECT_EQ(radians.back(), -0.5);
  // The expected value divides by pi rounded to float, then multiplies in double; pi as a double
  // would change the last digits. The result is about -28.65.
  EXPECT_EQ(degrees.back(), -0.5 / static_cast<double>(std::numbers::pi_v<float>) * 180.0) << "not reduced";
  ToolRun plain = Tool(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, Lines(radians));
  args.insert(args.begin() + 1, "--degrees");
  ToolRun shown = Tool(args);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, Lines(degrees));
  // --degrees leaves a curve that holds no angles as it is; #N names by position.
  ToolRun byPosition = Tool({"eval", "--degrees", path, "#0", "1"});
  // The straight line is 2 at time 1; taken as radians it would print about 114.59.
  EXPECT_EQ(byPosition.status, 0) << byPosition.err;
  EXPECT_EQ(byPosition.out, "2\n");
}

TEST_F(MadEvalTest, RefusesCurvesItCannotTellApartOrEvaluate) {
  MadDocument doc = Lines();
  MadCurve& back = SampleDocuments::AddCurve(doc, "Back", 3);
  back.Keyframes(3).Time = 0.0;  // before keyframe 2
  SampleDocuments::AddCurve(doc, "Empty", 0);
  const std::string path = Save("lines.MAD", doc);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 1 is for a curve the file holds but eval cannot single out or evaluate, status 2 for
  // arguments that name nothing or cannot be read. The positions in the messages depend on the
  // order in which the curves were added.
  const std::vector<Case> cases = {
      {{"Twin", "1"}, 1, "2 curves are named 'Twin' (#2, #3); name one by its position, as #2"},
      {{"Leg", "1"}, 2, "no curve is named 'Leg'"},
      {{"#9", "1"}, 2, "no curve is named '#9', and the file has no curve at position 9 (its 6 curves are #0 to #5)"},
      {{"Back", "1"}, 1, "the time of keyframe 3 is not finite or lies before the one ahead of it"},
      {{"Empty", "1"}, 1, "curve 'Empty' has no keyframes"},
      {{"Line_TranslateX", "1,5"}, 2, "TIME '1,5' is not a finite number"},
      {{"Line_TranslateX", "inf"}, 2, "TIME 'inf' is not a finite number"},
      {{"Line_TranslateX"}, 2, "eval takes FILE, CURVE and at least one TIME"},
      {{"Line_TranslateX", "--radians", "1"}, 2, "eval does not know the option '--radians'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"eval", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun r = Tool(args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Either twin by its position.
  EXPECT_EQ(Tool({"eval", path, "#3", "-1"}).out, "-1\n");
  // After "--" come only operands. Time 100 lies past the last keyframe, so its value 0 is held,
  // as -1 above gives the first keyframe's value.
  EXPECT_EQ(Tool({"eval", path, "--", "#2", "100"}).out, "0\n");
}

}  // namespace
}  // namespace orbel
