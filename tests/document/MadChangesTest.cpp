/*
 * Checks that a MadChangeSet filled by the edit operations takes a document back to its state
 * before the edits and forward again, bit for bit. The tests pass a set to the operations as their
 * last argument, then call Undo and Redo in turn on the same document and compare it with copies
 * taken before and after. A set belongs to the state its edits left: Undo expects that state, Redo
 * the one before, and of several sets the newest is undone first. Further tests look at what a set
 * holds: which changes of a field merge into one record, and how much memory the records take.
 */
#include "MadChanges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MadEdit.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::SavedBytes;

// Equal field by field and bit by bit: what a save writes, and the string
// table as it stands (operator== would call a NaN unequal to itself).
bool Same(const MadDocument& a, const MadDocument& b) {
  // The saved bytes alone would not show a wrong string table, because a save builds it anew from
  // the names; the last check of ARenameAfterASaveLeavesTheRebuiltTableAlone passes with "extra"
  // still in the table.
  return SavedBytes(a) == SavedBytes(b) && a.StringTable == b.StringTable && a.Sizes == b.Sizes;
}

// The sample with a string table as read from a file, a NaN time and a
// keyframe with hand-set tangents, so that bits that are easy to lose are there.
MadDocument Sample() {
  MadDocument doc = SampleDocuments::Walk();
  RebuildStringTable(doc);
  // The case "NaN marker time to a number" overwrites this value, and its undo must bring the NaN
  // back. As a NaN is unequal to itself, comparing by value could not show that.
  doc.Markers(2).LoopStartTime = std::numeric_limits<float>::quiet_NaN();
  // -0.0f equals 0.0f by value, so only a comparison of bits notices a lost sign. Several cases
  // below set or remove this very keyframe.
  doc.Curves(1).Keyframes(2).OutTangentY = -0.0f;
  doc.JointMapCount = 7;  // a total out of step in the file stays as it was
  return doc;
}

TEST(MadChangesTest, EveryOperationIsUndoneAndRedoneBitForBit) {
  struct Case {
    const char* what;
    // Returns nothing because ASSERT_TRUE can only be used in a function that returns void. When
    // it fails it ends the edit alone; the loop below goes on with the document as it is then.
    std::function<void(MadDocument&, MadChangeSet*)> edit;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Curves, markers, keyframes and the other lists are numbered from 1. The name "a\0b" is given
  // with its length, as it would otherwise end at the zero byte.
  const std::vector<Case> cases = {
      {"document name", [](MadDocument& d, MadChangeSet* c) { SetDocumentName(d, std::string("a\0b", 3), c); }},
      {"version", [](MadDocument& d, MadChangeSet* c) { SetVersion(d, -7, c); }},
      {"frame rate", [](MadDocument& d, MadChangeSet* c) { SetFramesPerSecond(d, 60, c); }},
      {"NaN marker time to a number", [](MadDocument& d, MadChangeSet* c) { SetMarkerTime(d, 2, 2, 0.5f, c); }},
      {"marker time to NaN", [nan](MadDocument& d, MadChangeSet* c) { SetMarkerTime(d, 1, 0, nan, c); }},
      {"channel index", [](MadDocument& d, MadChangeSet* c) { SetChannelIndex(d, 1, 3, 2, 2, c); }},
      {"infinities", [](MadDocument& d, MadChangeSet* c) { SetInfinities(d, 1, -2147483647, 9, c); }},
      {"keyframe",
       [](MadDocument& d, MadChangeSet* c) {
         SetKeyframe(d, 1, 2, MadKeyframe{-0.0, 1e-310, 0, 1, -0.0f, 2}, c);
       }},
      {"rename everywhere", [](MadDocument& d, MadChangeSet* c) { RenameEverywhere(d, "A", "Left_A", c); }},
      {"rename to nothing", [](MadDocument& d, MadChangeSet* c) { RenameEverywhere(d, "e", "", c); }},
      {"add curve", [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(AppendCurve(d, c)); }},
      {"remove curve with links", [](MadDocument& d, MadChangeSet* c) { RemoveCurve(d, 1, c); }},
      {"remove the last curve", [](MadDocument& d, MadChangeSet* c) { RemoveCurve(d, 3, c); }},
      {"add keyframe to an empty curve", [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(AppendKeyframe(d, 2, c)); }},
      {"remove keyframe", [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(RemoveKeyframe(d, 1, 2, c)); }},
      {"remove keyframes",
       [](MadDocument& d, MadChangeSet* c) {
         ASSERT_TRUE(RemoveKeyframes(d, 1, {1, 2, 4}, c));
       }},
      {"insert keyframes at both ends",
       [](MadDocument& d, MadChangeSet* c) {
         ASSERT_TRUE(InsertKeyframes(d, 1,
                                     {{1, MadKeyframe{-1, 2, 3, -0.0f, 5, 6}}, {7, MadKeyframe{9, 1, 1, 0, 1, 0}}}, c));
       }},
      {"insert keyframes into an empty curve",
       [](MadDocument& d, MadChangeSet* c) {
         // Positions count in the list as it is after the insertion: curve 2 is empty, yet the
         // second key goes to position 2, which exists only once the first is in.
         ASSERT_TRUE(InsertKeyframes(d, 2, {{1, MadKeyframe{0, 1, 1, 0, 1, 0}}, {2, MadKeyframe{1, 1, 1, 0, 1, 0}}},
                                     c));
       }},
      {"paste keyframes, one at a time the curve has",
       [](MadDocument& d, MadChangeSet* c) {
         // A key pasted at a time the curve already has, here 2 / 24.0, replaces the key there, so
         // one set has to take back a replacement as well as insertions. The keys are given out of
         // time order on purpose.
         ASSERT_TRUE(PasteKeyframes(d, 1,
                                    {MadKeyframe{2 / 24.0, 7, 1, 0.5f, 1, 0.5f}, MadKeyframe{0.01, 8, 1, 0, 1, 0},
                                     MadKeyframe{-0.0, 9, 1, 0, 1, 0}},
                                    c)
                         .status);
       }},
      {"add marker", [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(AppendMarker(d, c)); }},
      {"remove marker with joint maps", [](MadDocument& d, MadChangeSet* c) { RemoveMarker(d, 1, c); }},
      {"add joint map", [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(AppendJointMap(d, 2, c)); }},
      {"remove joint map", [](MadDocument& d, MadChangeSet* c) { RemoveJointMap(d, 1, 3, c); }},
      {"add channel index to none",
       [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(AppendChannelIndex(d, 1, 2, c)); }},
      {"remove channel index", [](MadDocument& d, MadChangeSet* c) { RemoveChannelIndex(d, 1, 1, 1, c); }},
      {"empty the lists",
       [](MadDocument& d, MadChangeSet* c) {
         // Entries after a removed one move down, so removing number 1 again and again empties a
         // list; the three curves all go as curve 1. Undo has to put them back last removed first
         // to restore their order.
         RemoveChannelIndex(d, 1, 1, 1, c);
         RemoveChannelIndex(d, 1, 1, 1, c);
         RemoveMarker(d, 2, c);
         RemoveMarker(d, 1, c);
         for (int i = 0; i < 3; ++i) RemoveCurve(d, 1, c);
       }},
      {"a run of many edits",
       [](MadDocument& d, MadChangeSet* c) {
         // Each record's index holds only at its own point in the run. The appended curve is
         // number 4 until curve 2 is removed, then number 3, which is where the infinities go.
         // Undo must therefore run backwards: with curve 2 back in place first, number 3 would be
         // another curve.
         ASSERT_TRUE(AppendCurve(d, c));
         SetKeyframe(d, 4, 2, MadKeyframe{5, 6, 7, 8, 9, 10}, c);
         RenameEverywhere(d, "New", "Old", c);
         RemoveCurve(d, 2, c);
         SetInfinities(d, 3, 1, 2, c);
         ASSERT_TRUE(AppendJointMap(d, 1, c));
         ASSERT_TRUE(AppendChannelIndex(d, 1, 4, c));
         SetChannelIndex(d, 1, 4, 1, 2, c);
         RemoveJointMap(d, 1, 1, c);
       }},
  };
  for (const Case& c : cases) {
    MadDocument doc = Sample();
    const MadDocument before = doc;
    MadChangeSet changes;
    c.edit(doc, &changes);
    changes.Finish();
    const MadDocument after = doc;
    ASSERT_FALSE(changes.Empty()) << c.what;
    // An edit that changed nothing would pass the rounds below without testing anything.
    ASSERT_FALSE(Same(after, before)) << c.what;
    // The second round shows that Undo and Redo leave the set usable: had the first round moved
    // the removed keyframes or names out of the records, they would be missing now.
    for (int round = 0; round < 2; ++round) {
      changes.Undo(doc);
      EXPECT_TRUE(Same(doc, before)) << c.what << ", undone " << round + 1 << " times";
      changes.Redo(doc);
      EXPECT_TRUE(Same(doc, after)) << c.what << ", redone " << round + 1 << " times";
    }
  }
}

TEST(MadChangesTest, WithoutASetTheOperationsDoTheSame) {
  // The set is optional, and recording must not alter what an operation does. Removing curve 1 and
  // marker 1 renumbers the rest, so both documents have to go through the same edits in the same
  // order.
  MadDocument recorded = Sample();
  MadDocument plain = Sample();
  MadChangeSet changes;
  RemoveCurve(recorded, 1, &changes);
  RemoveCurve(plain, 1);
  RenameEverywhere(recorded, "Leg", "Foot", &changes);
  RenameEverywhere(plain, "Leg", "Foot");
  RemoveMarker(recorded, 1, &changes);
  RemoveMarker(plain, 1);
  EXPECT_TRUE(Same(recorded, plain));
}

TEST(MadChangesTest, AFieldChangedAgainKeepsOneRecordWithItsFirstValueBefore) {
  MadDocument doc = Sample();
  const MadDocument before = doc;
  MadChangeSet run;
  for (int key = 0; key < 1000; ++key) {
    MadChangeSet keystroke;
    SetKeyframe(doc, 1, 2, MadKeyframe{key * 0.5, 1, 1, 0, 1, 0}, &keystroke);
    SetMarkerTime(doc, 1, 1, static_cast<float>(key), &keystroke);
    // Each keystroke brings two records, and Absorb merges them by field into those the run has,
    // so 1000 keystrokes leave 2 records and not 2000. The first value before must survive: if
    // each merge took the newer one, Undo would stop at the time of keystroke 998, 499.0, instead
    // of the original.
    run.Absorb(std::move(keystroke));
  }
  EXPECT_EQ(run.Size(), 2U);
  const MadDocument after = doc;
  run.Undo(doc);
  EXPECT_TRUE(Same(doc, before));
  run.Redo(doc);
  EXPECT_TRUE(Same(doc, after));

  // Typed back to where it began: nothing is left to take back.
  SetKeyframe(doc, 1, 2, before.Curves(1).Keyframes(2), &run);
  SetMarkerTime(doc, 1, 1, before.Markers(1).EndTime, &run);
  // After Finish, a record whose field is back at its first value is gone, so a set can be empty
  // although edits were made with it.
  run.Finish();
  EXPECT_TRUE(run.Empty());
  EXPECT_FALSE(run.ChangesListsOrNames());
}

TEST(MadChangesTest, FieldsAfterAnAdditionOrRemovalAreNotMergedAcrossIt) {
  // Keyframe 2 before and after keyframe 1 is removed are different keyframes.
  MadDocument doc = Sample();
  const MadDocument before = doc;
  MadChangeSet changes;
  SetKeyframe(doc, 1, 2, MadKeyframe{9, 9, 9, 9, 9, 9}, &changes);
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 1, &changes));
  // Position 2 now holds the former keyframe 3; the one given the 9s has moved to position 1. One
  // merged record for "curve 1, keyframe 2" would forget what the former keyframe 3 held, and Undo
  // could not restore it.
  SetKeyframe(doc, 1, 2, MadKeyframe{8, 8, 8, 8, 8, 8}, &changes);
  changes.Finish();
  EXPECT_EQ(changes.Size(), 3U);
  EXPECT_TRUE(changes.ChangesListsOrNames());
  changes.Undo(doc);
  EXPECT_TRUE(Same(doc, before));
}

TEST(MadChangesTest, FieldsAroundASpliceOfKeyframesAreNotMergedAcrossIt) {
  const std::vector<std::function<void(MadDocument&, MadChangeSet*)>> splices = {
      [](MadDocument& d, MadChangeSet* c) { ASSERT_TRUE(RemoveKeyframes(d, 1, {1}, c)); },
      [](MadDocument& d, MadChangeSet* c) {
        // Here the keys move up instead: the new one is at 1, the former keyframe 1 at 2 and the
        // one with the 9s at 3. The second SetKeyframe thus changes the former keyframe 1.
        ASSERT_TRUE(InsertKeyframes(d, 1, {{1, MadKeyframe{-1, 0, 1, 0, 1, 0}}}, c));
      },
  };
  for (std::size_t i = 0; i < splices.size(); ++i) {
    MadDocument doc = Sample();
    const MadDocument before = doc;
    MadChangeSet changes;
    SetKeyframe(doc, 1, 2, MadKeyframe{9, 9, 9, 9, 9, 9}, &changes);
    splices[i](doc, &changes);
    SetKeyframe(doc, 1, 2, MadKeyframe{8, 8, 8, 8, 8, 8}, &changes);
    changes.Finish();
    EXPECT_EQ(changes.Size(), 3U) << i;
    EXPECT_TRUE(changes.ChangesListsOrNames()) << i;
    const MadDocument after = doc;
    changes.Undo(doc);
    EXPECT_TRUE(Same(doc, before)) << i;
    changes.Redo(doc);
    EXPECT_TRUE(Same(doc, after)) << i;
  }
}

TEST(MadChangesTest, ManyKeyframesOfALargeCurveAreUndoneAndRedoneBitForBit) {
  // 1000 of 32767 keyframes, spread out and in runs: the same result as one
  // by one, back and forth, and the set holds those keyframes, not the curve.
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Big", 32767);
  SampleDocuments::AddCurve(doc, "Small", 3);
  std::vector<int32_t> positions;
  // Steps by 1 up to a multiple of 7, then jumps by 61: 1 to 7, then 68 to 70, 131 to 133 and so
  // on in runs of three. The last position is 20860, well inside the curve.
  for (int32_t p = 1; positions.size() < 1000; p += p % 7 == 0 ? 61 : 1) positions.push_back(p);
  const MadDocument original = doc;

  MadDocument single = doc;
  // From the last position to the first, so that a removal does not shift the positions still to
  // come.
  for (auto p = positions.rbegin(); p != positions.rend(); ++p) ASSERT_TRUE(RemoveKeyframe(single, 1, *p));
  MadChangeSet removal;
  ASSERT_TRUE(RemoveKeyframes(doc, 1, positions, &removal));
  EXPECT_TRUE(Same(doc, single));
  EXPECT_EQ(doc.Curves(1).KeyframeCount, 32767 - 1000);
  EXPECT_GE(removal.MemoryBytes(), 1000 * (sizeof(MadKeyframe) + sizeof(int32_t)));
  // Twice the bare size of the removed keys and their positions leaves room for overhead, but not
  // for a copy of the 32767 keyframes.
  EXPECT_LT(removal.MemoryBytes(), 2000 * (sizeof(MadKeyframe) + sizeof(int32_t)));
  EXPECT_TRUE(removal.ChangesListsOrNames());

  // Pasted back at their own times: every one replaces nothing and lands
  // where it was.
  std::vector<MadKeyframe> keys;
  for (int32_t p : positions) keys.push_back(original.Curves(1).Keyframes(p));
  const MadDocument removed = doc;
  MadChangeSet paste;
  const MadPasteResult pasted = PasteKeyframes(doc, 1, keys, &paste);
  ASSERT_TRUE(pasted.status);
  // PasteKeyframes finds the places by time and reports them as they are in the resulting list, so
  // they equal the positions the keys were removed from.
  EXPECT_EQ(pasted.positions, positions);
  EXPECT_TRUE(Same(doc, original));

  for (int round = 0; round < 2; ++round) {
    // Two sets on one document are undone newest first and redone oldest first. Since the paste
    // gave back the original, each round goes from original to removed to original, then the same
    // way again.
    paste.Undo(doc);
    EXPECT_TRUE(Same(doc, removed));
    removal.Undo(doc);
    EXPECT_TRUE(Same(doc, original));
    removal.Redo(doc);
    EXPECT_TRUE(Same(doc, removed));
    paste.Redo(doc);
    EXPECT_TRUE(Same(doc, original));
  }
}

TEST(MadChangesTest, ARenameAfterASaveLeavesTheRebuiltTableAlone) {
  // A save builds the string table anew from the names; undoing a rename
  // made before it restores the names, and the table stays a table of names
  // that the next save builds again anyway.
  MadDocument doc = Sample();
  MadChangeSet changes;
  RenameEverywhere(doc, "Arm", "Wing", &changes);
  const std::string renamedTable = doc.StringTable;
  EXPECT_NE(renamedTable.find("Wing"), std::string::npos);
  RebuildStringTable(doc);
  doc.StringTable += "extra";  // a table the record does not know
  const std::string saved = doc.StringTable;
  // If the table is still as the rename left it, Undo brings the old one back too, as the rename
  // cases above check through Same. Here it has changed since, and putting the old one back would
  // overwrite the newer table.
  changes.Undo(doc);
  EXPECT_EQ(doc.Curves(1).Name, "Arm_RotateX");
  EXPECT_EQ(doc.Markers(1).JointMaps(1).Name, "Arm");
  EXPECT_EQ(doc.StringTable, saved);
  EXPECT_EQ(SavedBytes(doc), SavedBytes(Sample()));
}

TEST(MadChangesTest, HoldsOnlyWhatChanged) {
  // A large curve: one keyframe changed costs a record, not the curve.
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Big", 32767);
  MadChangeSet changes;
  SetKeyframe(doc, 1, 100, MadKeyframe{1, 2, 3, 4, 5, 6}, &changes);
  changes.Finish();
  EXPECT_LT(changes.MemoryBytes(), 200U);

  // A removed curve is held whole, as it must come back.
  MadChangeSet removal;
  RemoveCurve(doc, 1, &removal);
  // A count that left out the storage of the keyframes themselves would pass the upper bound
  // above, but not this lower one.
  EXPECT_GE(removal.MemoryBytes(), 32767 * sizeof(MadKeyframe));
}

}  // namespace
}  // namespace orbel
