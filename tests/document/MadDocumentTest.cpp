/*
 * Checks resetting a document to its defaults, the list type that counts positions from 1, and
 * text replacement across names and the string table. Element counts are stored in fields apart
 * from the lists, so the tests look at both. The rename table puts the same text in every place a
 * name can stand and expects the same result in each. The last test renames in a sample document
 * and compares it with a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "MadDocument.h"
#include "SampleDocuments.h"

namespace orbel {
namespace {

using test::SampleDocuments;

TEST(ResetDocument, TurnsALoadedDocumentIntoTheDefaultsButKeepsTheFileName) {
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = "/tmp/walk.MAD";
  // The length is given because the text holds zero bytes; without it the string would end after
  // "Walk". It is 4 + 1 + 3 + 1 = 9 bytes.
  doc.StringTable = std::string("Walk\0Arm\0", 9);
  // Both sizes are set to values the reset must overwrite, so a reset that left Sizes alone would
  // fail below.
  doc.Sizes.Name = 99;
  doc.Sizes.Stri = 9;

  ResetDocument(doc);

  EXPECT_EQ(doc.DocumentName, "Skyfold MAD File");
  EXPECT_EQ(doc.Version, 260);
  EXPECT_EQ(doc.FramesPerSecond, 24);
  EXPECT_EQ(doc.MarkerCount, 0);
  EXPECT_EQ(doc.CurveCount, 0);
  EXPECT_EQ(doc.JointMapCount, 0);
  EXPECT_EQ(doc.IndexCount, 0);
  EXPECT_TRUE(doc.StringTable.empty());
  EXPECT_TRUE(doc.Markers.Empty());
  EXPECT_TRUE(doc.Curves.Empty());
  EXPECT_EQ(doc.FileName, "/tmp/walk.MAD");
  // 16 is the length of "Skyfold MAD File", so the size agrees with the default name.
  EXPECT_EQ(doc.Sizes.Name, 16);
  EXPECT_EQ(doc.Sizes.Vers, 4);
  EXPECT_EQ(doc.Sizes.Info, 20);
  EXPECT_EQ(doc.Sizes.Stri, 0);
  // The placeholder of the emptied lists is blank again.
  EXPECT_EQ(doc.Markers(0).Name, "");
  EXPECT_EQ(doc.Markers(0).JointCount, 0);
  EXPECT_TRUE(doc.Markers(0).JointMaps.Empty());
  EXPECT_EQ(doc.Curves(0).KeyframeCount, 0);
}

TEST(MadList, EmptyListHoldsOnlyAPlaceholderAtPositionZero) {
  MadList<MadCurve> curves;
  EXPECT_EQ(curves.Size(), 0);
  // Position 0 can be written only while the list is empty, and the text must not survive: the
  // same position is expected to be blank once the list has been filled and emptied again.
  curves(0).Name = "written while nothing is selected";
  EXPECT_THROW(curves(1), std::out_of_range);
  EXPECT_EQ(curves.begin(), curves.end());

  curves.Append(MadCurve{.Name = "A", .Keyframes = {}});
  EXPECT_EQ(curves.Size(), 1);
  EXPECT_EQ(curves(1).Name, "A");
  EXPECT_THROW(curves(0), std::out_of_range) << "a list with elements has positions 1..count only";
  EXPECT_THROW(curves(2), std::out_of_range);

  curves.Append(MadCurve{.Name = "B", .Keyframes = {}});
  // Removing A moves B down to position 1, so the second removal at 1 takes B.
  curves.Remove(1);
  EXPECT_EQ(curves(1).Name, "B");
  curves.Remove(1);
  EXPECT_TRUE(curves.Empty());
  EXPECT_EQ(curves(0).Name, "") << "removing the last element leaves a blank placeholder";

  curves.Resize(3);
  EXPECT_EQ(curves.Size(), 3);
  curves(3).Name = "C";
  curves.Resize(1);
  EXPECT_EQ(curves.Size(), 1);
  curves.Resize(0);
  EXPECT_TRUE(curves.Empty());
}

// One row of the rename table: the text to find, its replacement, and a name before and after the
// call.
struct RenameCase {
  const char* oldText;
  const char* newText;
  const char* before;
  const char* after;
};

class RenameEverywhereTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameEverywhereTest, ReplacesInEveryKindOfName) {
  const RenameCase& c = GetParam();
  MadDocument doc;
  MadMarker& marker = SampleDocuments::AddMarker(doc, c.before, 0, 1);
  SampleDocuments::AddJointMap(doc, marker, c.before, {0});
  SampleDocuments::AddCurve(doc, c.before, 2);
  // The single table entry ends in a zero byte that the rename must keep, even when the name
  // itself becomes empty.
  doc.StringTable = std::string(c.before) + '\0';

  RenameEverywhere(doc, c.oldText, c.newText);

  EXPECT_EQ(doc.Markers(1).Name, c.after);
  EXPECT_EQ(doc.Markers(1).JointMaps(1).Name, c.after);
  EXPECT_EQ(doc.Curves(1).Name, c.after);
  EXPECT_EQ(doc.StringTable, std::string(c.after) + '\0');
}

// In "aaaa" the two matches of "aa" give "aa"; scanning the result again would give "a". The \xE9
// row holds a lone byte that is not valid UTF-8, so matching has to work on bytes.
INSTANTIATE_TEST_SUITE_P(Cases, RenameEverywhereTest,
                         ::testing::Values(RenameCase{"Arm", "Leg", "LeftArm", "LeftLeg"},
                                           RenameCase{"Arm", "Leg", "Armature", "Legature"},
                                           RenameCase{"Arm", "Leg", "ArmArm", "LegLeg"},
                                           RenameCase{"Arm", "Leg", "leftarm", "leftarm"},  // letter case matters
                                           RenameCase{"aa", "a", "aaaa", "aa"},  // inserted text is not scanned again
                                           RenameCase{"a", "aa", "aba", "aabaa"},
                                           RenameCase{"Arm", "", "LeftArm", "Left"}, RenameCase{"Arm", "", "Arm", ""},
                                           RenameCase{"", "X", "Arm", "Arm"},  // empty old text: no change
                                           RenameCase{"\xE9", "e", "caf\xE9", "cafe"}));

TEST(RenameEverywhere, KeepsCountsAndOrderOfAllLists) {
  MadDocument doc = SampleDocuments::Walk();
  const MadDocument before = doc;
  RenameEverywhere(doc, "Arm", "Wing");

  ASSERT_EQ(doc.Markers.Size(), before.Markers.Size());
  ASSERT_EQ(doc.Curves.Size(), before.Curves.Size());
  EXPECT_EQ(doc.MarkerCount, before.MarkerCount);
  EXPECT_EQ(doc.CurveCount, before.CurveCount);
  EXPECT_EQ(doc.JointMapCount, before.JointMapCount);
  EXPECT_EQ(doc.IndexCount, before.IndexCount);
  EXPECT_EQ(doc.Curves(1).Name, "Wing_RotateX");
  // This name does not contain "Arm", so it shows that other names keep both their text and their
  // position.
  EXPECT_EQ(doc.Curves(2).Name, "Empty");
  EXPECT_EQ(doc.Curves(3).Keyframes, before.Curves(3).Keyframes);
  EXPECT_EQ(doc.Markers(1).JointMaps(1).Name, "Wing");
  EXPECT_EQ(doc.Markers(1).JointMaps(3).Name, "Root");
  EXPECT_EQ(doc.Markers(1).JointMaps(3).ChannelIndices, before.Markers(1).JointMaps(3).ChannelIndices);
  EXPECT_EQ(doc.Markers(2).Name, "Idle");
}

}  // namespace
}  // namespace orbel
