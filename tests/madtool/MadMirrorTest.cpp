/*
 * Runs the mirror command on a body whose curves carry distinct marks, so that motion landing on
 * the wrong curve changes the bytes of the result. One test compares the output with a document
 * swapped and negated by hand, one mirrors twice and expects the first file back, and one goes
 * through refused files and command lines. Curves(n) counts from 1, whereas the paths in messages,
 * such as $.curves[1], and the joint map indices count from 0.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadMirrorTest = test::ToolTest;

// A curve whose keys say which curve they came from.
MadCurve& AddMarked(MadDocument& doc, const std::string& name, double mark, std::int32_t keys = 2) {
  MadCurve& curve = SampleDocuments::AddCurve(doc, name, keys);
  for (MadKeyframe& key : curve.Keyframes) {
    key.Value += mark;
    // Cosine and sine of one angle give a vector of length 1, and flipping the sign of Y keeps
    // that length. The marks 1 to 9 give angles from 0.1 to 0.9, so Y is never zero and a negation
    // is visible in the file.
    key.InTangentX = static_cast<float>(std::cos(mark / 10.0));
    key.InTangentY = static_cast<float>(std::sin(mark / 10.0));
    key.OutTangentX = key.InTangentX;
    key.OutTangentY = -key.InTangentY;
  }
  curve.PreInfinity = static_cast<std::int32_t>(mark);
  return curve;
}

// Left and right as a name's first part and as a later one, a centre joint,
// and names that only look like left or right.
MadDocument Body() {
  MadDocument doc;
  doc.DocumentName = "body";
  // Each mark equals the curve's position counted from 1, which makes the swaps below easy to
  // follow.
  AddMarked(doc, "L_Arm0_RotateX", 1);
  // Three keys here against two on its partner, so the key count has to move together with the
  // keys.
  AddMarked(doc, "L_Arm0_RotateY", 2, 3);
  AddMarked(doc, "Root_TranslateX", 3);
  AddMarked(doc, "R_Arm0_RotateX", 4);
  AddMarked(doc, "R_Arm0_RotateY", 5);
  AddMarked(doc, "Leg_L_TranslateX", 6);
  AddMarked(doc, "Leg_R_TranslateX", 7);
  AddMarked(doc, "LR_Tail_RotateZ", 8);  // LR is not L
  AddMarked(doc, "Lid_TranslateXL", 9);  // ends in TranslateXL, not TranslateX
  // The marker begins with L as well, but its name is expected to stay: mirror pairs curves, not
  // markers.
  MadMarker& walk = SampleDocuments::AddMarker(doc, "L_Punch", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, walk, "L_Arm0", {0, 1});
  SampleDocuments::AddJointMap(doc, walk, "R_Arm0", {3, 4});
  return doc;
}

void NegateByHand(MadCurve& curve) {
  // X is left alone, because turning a value upside down reverses the slope of a tangent but not
  // its direction in time.
  for (MadKeyframe& key : curve.Keyframes) {
    key.Value = -key.Value;
    key.InTangentY = -key.InTangentY;
    key.OutTangentY = -key.OutTangentY;
  }
}

TEST_F(MadMirrorTest, SwapsTheMotionOfLeftAndRightAndNegatesTheNamedChannels) {
  const MadDocument body = Body();
  const std::string in = Save("body.MAD", body);

  // Names, positions and joint maps stay; the motion moves to the other side.
  MadDocument expected = body;
  const auto swap = [&](std::int32_t a, std::int32_t b) {
    // Moves what AddMarked marked, along with the key count, and leaves Name where it is.
    std::swap(expected.Curves(a).Keyframes, expected.Curves(b).Keyframes);
    std::swap(expected.Curves(a).KeyframeCount, expected.Curves(b).KeyframeCount);
    std::swap(expected.Curves(a).PreInfinity, expected.Curves(b).PreInfinity);
  };
  swap(1, 4);
  swap(2, 5);
  swap(6, 7);
  // Positions 2 and 5 are the RotateY pair; 3, 6 and 7 end in TranslateX. Both curves of a pair
  // have the same channel, so negating before or after the swap gives the same result.
  for (std::int32_t c : {2, 3, 5, 6, 7}) NegateByHand(expected.Curves(c));  // RotateY and TranslateX
  const std::string wanted = Save("expected.MAD", expected);

  const std::string out = PathOf("mirrored.MAD");
  // The two --negate options add up, one written with a space and one with an equals sign.
  ToolRun r = Tool({"mirror", in, out, "--swap", "L,R", "--negate", "TranslateX", "--negate=RotateY"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "3 pairs of curves swapped, 5 curves negated\n");
  EXPECT_EQ(Contents(out), Contents(wanted));
  EXPECT_EQ(Tool({"lint", out}).status, 0) << "the tangents are still unit vectors";
}

TEST_F(MadMirrorTest, MirroringTwiceGivesTheOriginalBytes) {
  MadDocument body = Body();
  // Signs a plain negation could lose: zeros of both signs, NaNs with a
  // payload and either sign bit, infinities.
  const double quiet = std::bit_cast<double>(std::uint64_t{0x7FF8000000000123});
  const double negativeQuiet = std::bit_cast<double>(std::uint64_t{0xFFF8000000000456});
  const float floatNaN = std::bit_cast<float>(std::uint32_t{0xFFC00077});
  // Data() counts from 0, so this curve has keys[0] and keys[1], and the three-key curve below has
  // left[0] to left[2].
  MadKeyframe* keys = body.Curves(3).Keyframes.Data();  // Root_TranslateX: negated, not swapped
  keys[0].Value = -0.0;
  keys[0].InTangentY = floatNaN;
  keys[0].OutTangentY = -0.0f;
  keys[1].Value = quiet;
  keys[1].InTangentY = std::numeric_limits<float>::infinity();
  MadKeyframe* left = body.Curves(2).Keyframes.Data();  // L_Arm0_RotateY: swapped and negated
  left[0].Value = negativeQuiet;
  left[1].Value = 0.0;
  left[2].OutTangentY = floatNaN;
  const std::string in = Save("body.MAD", body);

  const std::string once = PathOf("once.MAD");
  const std::string twice = PathOf("twice.MAD");
  // RotateZ adds LR_Tail, a second curve that is negated without being swapped.
  const std::vector<std::string> options = {"--swap", "L,R", "--negate", "TranslateX,RotateY,RotateZ"};
  std::vector<std::string> first = {"mirror", in, once};
  first.insert(first.end(), options.begin(), options.end());
  std::vector<std::string> second = {"mirror", once, twice};
  second.insert(second.end(), options.begin(), options.end());
  ASSERT_EQ(Tool(first).status, 0);
  ASSERT_EQ(Tool(second).status, 0);
  // Without this check, a mirror that merely copied its input would pass the comparison below.
  EXPECT_NE(Contents(once), Contents(in));
  EXPECT_EQ(Contents(twice), Contents(in));
}

TEST_F(MadMirrorTest, RefusesCurvesWithoutOnePartnerAndWrongUsage) {
  MadDocument lonely = Body();
  // One new name leaves two curves alone: L_Arm0_RotateY loses its partner and R_Arm0_RotateZ
  // never had one. Both must be reported in the same run.
  lonely.Curves(5).Name = "R_Arm0_RotateZ";
  const std::string lonelyPath = Save("lonely.MAD", lonely);
  MadDocument twice = Body();
  // The root curve becomes a second L_Arm0_RotateX, so two left curves face one right curve.
  twice.Curves(3).Name = "L_Arm0_RotateX";
  const std::string twicePath = Save("twice.MAD", twice);
  const std::string in = Save("body.MAD", Body());
  const std::string out = PathOf("out.MAD");
  struct Case {
    std::vector<std::string> args;
    // 1 when the curves in the file do not pair up, 2 when the command line itself is wrong.
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"mirror", lonelyPath, out, "--swap", "L,R"},
       1,
       "madtool: mirror: $.curves[1]: the curve \"L_Arm0_RotateY\" has no partner \"R_Arm0_RotateY\"\n"
       "madtool: mirror: $.curves[4]: the curve \"R_Arm0_RotateZ\" has no partner \"L_Arm0_RotateZ\"\n"
       "madtool: mirror: " +
           lonelyPath + " was not mirrored\n"},
      {{"mirror", twicePath, out, "--swap", "L,R"},
       1,
       "madtool: mirror: $.curves[0]: the curves \"L_Arm0_RotateX\" and \"R_Arm0_RotateX\" are not one of each\n"},
      {{"mirror", in, out}, 2, "madtool: mirror needs --swap LEFT,RIGHT"},
      {{"mirror", in, out, "--swap", "L"}, 2, "madtool: --swap takes LEFT,RIGHT (for example L,R), not 'L'"},
      {{"mirror", in, out, "--swap", "L,L"}, 2, "LEFT and RIGHT are the same text 'L'"},
      {{"mirror", in, out, "--swap", "L_,R_"}, 2, "'L_' holds an underscore"},
      {{"mirror", in, out, "--swap", "L,R", "--swap", "Left,Right"}, 2, "mirror takes one --swap"},
      {{"mirror", in, out, "--swap", "L,R", "--negate", "RotateX,,RotateY"}, 2, "--negate takes channels separated"},
      {{"mirror", in, out, "--swap"}, 2, "--swap takes LEFT,RIGHT"},
      {{"mirror", in, "--swap", "L,R"}, 2, "mirror takes IN and OUT"},
      {{"mirror", in, out, "--swap", "L,R", "-n"}, 2, "mirror does not know the option '-n'"},
      // Negated on one curve of each pair only, this could not be undone.
      {{"mirror", in, out, "--negate", "RotateX,R", "--swap", "L,R"}, 2, "--negate: 'R' is a side of --swap"},
      {{"mirror", in, out, "--swap", "Left,Right", "--negate", "Left"}, 2, "--negate: 'Left' is a side of --swap"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // No refused case may leave an output behind, not even those that fail after the input was read.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace orbel
