/*
 * Feeds broken MAD files to the reader and checks that each is refused with a message naming its
 * place and fault, while the target document stays as it was. Cases() builds the files from
 * Start() and the record builders. The parameterised tests then run each case through
 * ReadMadBytes, and again through ReadMadLayout and HoldMadOpenFile, whose messages must agree
 * with it. Two more tests refuse a file late, over a loaded document, and cut a valid file at
 * every length. The expected offsets rest on the header chunks Start() writes, so a change there
 * shifts the numbers in the cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "TestFolder.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::MadRecordBytes;
using Bytes = MadFileBuilder::Bytes;

// A broken file and the words its refusal must contain (the chunk, the byte offset, the fault).
struct MalformedCase {
  // Also becomes the test's name, so two cases must still differ once every character but letters
  // and digits is an underscore.
  std::string what;
  Bytes bytes;
  // Every entry must occur somewhere in the message; their order and the words between them are
  // left open.
  std::vector<std::string> expected;
};

// gtest finds this through the argument's namespace and prints a failing case by its label instead
// of dumping the object's bytes.
std::ostream& operator<<(std::ostream& os, const MalformedCase& c) { return os << c.what; }

// The length is given because a string built from the bare literal would end at the first 0. Walk
// lies at offset 0 and Arm at 5; offset 9 is the first one outside the table.
const std::string kTable("Walk\0Arm\0", 9);

// Header chunks: FORM+MAD (12 bytes), NAME "n" (9), VERS (12), INFO (28), STRI of kTable (17):
// MARK starts at byte 78.
MadFileBuilder Start(std::int32_t markers, std::int32_t curves) {
  // The counts go into INFO unchecked, so a case can declare -1 markers or two billion curves and
  // then add whatever records it likes.
  MadFileBuilder file;
  file.Header().Name("n").Vers(260).Info(24, markers, curves, 0, 0).Stri(kTable);
  return file;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A message gives the start of the chunk and often the field at fault. Payloads begin 8 bytes into
// a chunk, so for a chunk at 78 the first name offset is at 86. A curve's keyframe count follows
// it at 90; a marker's joint-map count comes after four floats, at 106. The marker ends at 110,
// which puts the index count of its first joint map at 114.
std::vector<MalformedCase> Cases() {
  // One marker (24 bytes) and one curve with a keyframe (48 bytes) make this 78 + 32 + 56 = 166
  // bytes long. A chunk appended to it starts at 166 and has its size at 170, which is why that
  // case computes its offsets from valid.size().
  const Bytes valid = Start(1, 1)
                          .Chunk("MARK", MadRecordBytes::Marker(0, 0, 1, 0, 1, 0))
                          .Chunk("CURV", MadRecordBytes::Curve(5, 1))
                          .Build();
  // A table of one long name that a great many records share.
  std::string longName(100000, 'x');
  // The 0 byte makes this a proper table entry, so the case fails on the budget and not on a
  // missing end. 1000 curves times 100,000 bytes is 100 MB of names, while the budget for this
  // file of about 116 KB is some 17 MB.
  longName += '\0';
  Bytes manyCurves;
  for (int i = 0; i < 1000; ++i) manyCurves = Concat(manyCurves, MadRecordBytes::Curve(0, 0));

  // The "need at least" figures add the smallest size of everything that must still follow in the
  // chunk. Three joint maps of 8 bytes plus one later marker of 24 make 48; six indices of 4 bytes
  // plus that marker also make 48; two indices plus a later joint map make 16. A keyframe takes 32
  // bytes and the curve's two infinity fields 8, so 40, or 56 with another curve of 16 behind it.
  // Two billion curves would need 32,000,000,000 bytes, more than 32 bits can count.
  return {
      {"empty file", {}, {"byte 0: the file is empty"}},
      {"a single byte", {'F'}, {"byte 0", "1 byte where 4 are needed for a chunk tag"}},
      {"FORM without its size", MadFileBuilder().Raw({'F', 'O', 'R', 'M'}).Build(), {"byte 4", "the FORM size"}},
      {"header without chunks", MadFileBuilder().Header().Build(), {"byte 12", "chunk tag"}},
      {"file ends inside a chunk header",
       Concat(valid, {'N', 'A', 'M', 'E', 0, 0}),
       {"NAME chunk at byte " + std::to_string(valid.size()), "byte " + std::to_string(valid.size() + 4),
        "2 bytes where 4 are needed for the chunk size"}},
      {"file ends inside the name",
       MadFileBuilder().Header().ChunkWithSize("NAME", 10, {'a', 'b', 'c'}).Build(),
       {"NAME chunk at byte 12, byte 16", "declares 10 bytes, but only 3 bytes are left"}},
      {"negative chunk size",
       MadFileBuilder().Header().ChunkWithSize("STRI", -2, {}).Build(),
       {"STRI chunk at byte 12, byte 16", "negative (-2)"}},
      {"negative size of an unknown chunk",
       MadFileBuilder().Header().ChunkWithSize("\x01Z\xFFZ", -1, {}).Build(),
       {"\\x01Z\\xFFZ chunk at byte 12", "negative (-1)"}},
      {"unknown chunk runs past the end",
       MadFileBuilder().Header().ChunkWithSize("ABCD", 100, Bytes(10)).Build(),
       {"ABCD chunk at byte 12", "declares 100 bytes, but only 10 bytes are left"}},
      {"VERS of another size",
       MadFileBuilder().Header().Chunk("VERS", MadFileBuilder::Ints({1, 2})).Build(),
       {"VERS chunk at byte 12", "must be 4 bytes, not 8"}},
      {"INFO of another size",
       MadFileBuilder().Header().Chunk("INFO", MadFileBuilder::Ints({24, 0, 0, 0})).Build(),
       {"INFO chunk at byte 12", "must be 20 bytes, not 16"}},
      {"MARK before INFO",
       MadFileBuilder().Header().Stri(kTable).Chunk("MARK", Bytes{}).Info(24, 0, 0, 0, 0).Build(),
       {"MARK chunk at byte 29", "before the INFO chunk"}},
      {"CURV before STRI",
       MadFileBuilder().Header().Info(24, 0, 0, 0, 0).Chunk("CURV", Bytes{}).Stri(kTable).Build(),
       {"CURV chunk at byte 40", "before the STRI chunk"}},
      {"negative marker count",
       Start(-1, 0).Chunk("MARK", Bytes{}).Build(),
       {"MARK chunk at byte 78", "negative marker count (-1)"}},
      {"two billion curves in a tiny file",
       Start(0, 2000000000).Chunk("CURV", MadRecordBytes::Curve(0, 0)).Build(),
       {"CURV chunk at byte 78", "2000000000 curves", "payload holds 16"}},
      {"huge keyframe count",
       Start(0, 1).Chunk("CURV", MadRecordBytes::Join({MadFileBuilder::Ints({0, 100000000}), Bytes(40)})).Build(),
       {"CURV chunk at byte 78, byte 90", "curve 1 of 1 has 100000000 keyframes",
        "only 40 bytes are left in the chunk"}},
      {"negative keyframe count",
       Start(0, 1).Chunk("CURV", MadFileBuilder::Ints({0, -5, 0, 0})).Build(),
       {"CURV chunk at byte 78, byte 90", "negative keyframe count (-5)"}},
      {"huge joint-map count",
       Start(1, 0).Chunk("MARK", MadRecordBytes::Marker(0, 0, 1, 0, 1, 0x7FFFFFFF)).Build(),
       {"MARK chunk at byte 78, byte 106", "marker 1 of 1 has 2147483647 joint maps"}},
      {"huge channel-index count",
       Start(1, 0)
           .Chunk("MARK",
                  MadRecordBytes::Join({MadRecordBytes::Marker(0, 0, 1, 0, 1, 1), MadFileBuilder::Ints({5, 1000000})}))
           .Build(),
       {"MARK chunk at byte 78, byte 114", "joint map 1 of marker 1 of 1 has 1000000 channel indices"}},
      // Counts that fit the bytes left only if the later records are forgotten:
      // the refusal names the record whose count is too large, not a later one.
      {"joint maps that leave no room for the later markers",
       Start(2, 0).Chunk("MARK", MadRecordBytes::Join({MadRecordBytes::Marker(0, 0, 1, 0, 1, 3), Bytes(24)})).Build(),
       {"MARK chunk at byte 78, byte 106",
        "marker 1 of 2 has 3 joint maps, which need at least 48 bytes, but only 24 bytes are left in the chunk"}},
      {"channel indices that leave no room for the later markers",
       Start(2, 0)
           .Chunk("MARK", MadRecordBytes::Join({MadRecordBytes::Marker(0, 0, 1, 0, 1, 1), MadFileBuilder::Ints({5, 6}),
                                                Bytes(24)}))
           .Build(),
       {"MARK chunk at byte 78, byte 114",
        "joint map 1 of marker 1 of 2 has 6 channel indices, which need at least 48 bytes, but only 24 bytes are "
        "left in the chunk"}},
      {"channel indices that leave no room for the later joint maps",
       Start(1, 0)
           .Chunk("MARK", MadRecordBytes::Join({MadRecordBytes::Marker(0, 0, 1, 0, 1, 2), MadFileBuilder::Ints({5, 2}),
                                                Bytes(8)}))
           .Build(),
       {"MARK chunk at byte 78, byte 114",
        "joint map 1 of marker 1 of 1 has 2 channel indices, which need at least 16 bytes, but only 8 bytes are "
        "left in the chunk"}},
      {"keyframes that leave no room for the later curves",
       Start(0, 2).Chunk("CURV", MadRecordBytes::Join({MadFileBuilder::Ints({0, 1}), Bytes(40)})).Build(),
       {"CURV chunk at byte 78, byte 90",
        "curve 1 of 2 has 1 keyframe, which need at least 56 bytes, but only 40 bytes are left in the chunk"}},
      {"name offset past the table",
       Start(0, 1).Chunk("CURV", MadRecordBytes::Curve(9, 0)).Build(),
       {"CURV chunk at byte 78, byte 86", "name offset 9 of curve 1 of 1 lies outside the string table (9 bytes)"}},
      {"negative name offset",
       Start(1, 0).Chunk("MARK", MadRecordBytes::Marker(-4, 0, 1, 0, 1, 0)).Build(),
       {"MARK chunk at byte 78, byte 86", "name offset -4 of marker 1 of 1"}},
      {"name without a 0 byte after it",
       MadFileBuilder().Header().Info(24, 0, 1, 0, 0).Stri("Walk").Chunk("CURV", MadRecordBytes::Curve(1, 0)).Build(),
       {"CURV chunk at byte 52, byte 60", "has no 0 byte after it"}},
      {"payload longer than its records",
       Start(1, 0).Chunk("MARK", Concat(MadRecordBytes::Marker(0, 0, 1, 0, 1, 0), Bytes(4))).Build(),
       {"MARK chunk at byte 78, byte 110", "4 bytes are left in the payload after the last of the markers"}},
      {"records longer than their payload",
       Start(0, 1).ChunkWithSize("CURV", 16, MadRecordBytes::Curve(0, 1)).Build(),
       {"CURV chunk at byte 78, byte 90",
        "curve 1 of 1 has 1 keyframe, which need at least 40 bytes, but only 8 bytes are left in the chunk"}},
      {"markers counted but no MARK chunk",
       Start(2, 0).Build(),
       {"INFO chunk at byte 33, byte 45", "declares 2 markers, but the file has no MARK chunk"}},
      {"INFO changed behind the curves",
       Start(0, 1).Chunk("CURV", MadRecordBytes::Curve(0, 0)).Info(24, 0, 3, 0, 0).Build(),
       {"INFO chunk at byte 102, byte 118", "declares 3 curves, but the CURV chunk holds 1"}},
      {"one long name shared by very many records",
       MadFileBuilder().Header().Info(24, 0, 1000, 0, 0).Stri(longName).Chunk("CURV", manyCurves).Build(),
       {"CURV chunk at byte", "names of the records need more than the name budget"}},
  };
}

class MalformedFileTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedFileTest, IsRefusedWithItsPlaceAndLeavesTheDocumentAsItWas) {
  const MalformedCase& c = GetParam();
  // As before a load: a reset document, here with a header of its own to notice changes.
  MadDocument doc;
  // These values differ from what the cases' files hold, such as the name "n" and version 260 from
  // Start(). Many cases fail only in MARK or CURV, after the header chunks were read, so a reader
  // that stored fields as it went would be caught by the comparisons below.
  doc.FileName = "kept.MAD";
  doc.DocumentName = "before";
  doc.Version = -9;
  doc.FramesPerSecond = 1000;
  doc.StringTable = std::string("Kept\0", 5);
  doc.Sizes.Name = 6;
  const MadDocument before = doc;

  MadStatus status = ReadMadBytes(doc, c.bytes);

  ASSERT_FALSE(status) << "accepted";
  for (const std::string& part : c.expected) EXPECT_NE(status.message.find(part), std::string::npos) << status.message;
  EXPECT_EQ(doc.DocumentName, before.DocumentName);
  EXPECT_EQ(doc.Version, before.Version);
  EXPECT_EQ(doc.MarkerCount, before.MarkerCount);
  EXPECT_EQ(doc.CurveCount, before.CurveCount);
  EXPECT_EQ(doc.Markers, before.Markers);
  EXPECT_EQ(doc.Curves, before.Curves);
  EXPECT_EQ(doc.StringTable, before.StringTable);
  EXPECT_EQ(doc.Sizes, before.Sizes);
  EXPECT_EQ(doc.FileName, "kept.MAD");
}

// The reads in place, which diff uses, refuse it with the same message.
TEST_P(MalformedFileTest, IsRefusedAlikeWhenReadInPlace) {
  // ReadMadBytes serves as the reference here; the test above has already checked its wording
  // against the case.
  const MalformedCase& c = GetParam();
  MadDocument doc;
  const MadStatus read = ReadMadBytes(doc, c.bytes);
  MadLayout layout;
  const MadStatus inPlace = ReadMadLayout(c.bytes, layout);
  EXPECT_FALSE(inPlace);
  EXPECT_EQ(inPlace.message, read.message);

  const auto file = test::OpenFileHolding(c.bytes);
  ASSERT_TRUE(file);
  MadHeldFile held;
  const MadStatus fromFile = HoldMadOpenFile(file.get(), c.bytes.size(), "\"x.MAD\"", held);
  EXPECT_FALSE(fromFile);
  // Only the opening differs between bytes and a file: the prefix is cut from the reader's message
  // by its length and the wording with the file's name put before the rest. The place and fault
  // must match to the letter. A message shorter than the prefix would make substr throw.
  EXPECT_EQ(fromFile.message, "Cannot open \"x.MAD\": it is not a valid MAD file: " +
                                  read.message.substr(std::string("not a valid MAD file: ").size()));
}

INSTANTIATE_TEST_SUITE_P(Corpus, MalformedFileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                           std::string name;
                           // gtest accepts only letters, digits and underscores in a test name, so
                           // "huge joint-map count" becomes huge_joint_map_count. The cast is
                           // needed because isalnum is undefined for a negative char.
                           for (char ch : info.param.what)
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(MalformedFile, ARefusedFileLeavesALoadedDocumentUntouched) {
  MadDocument doc = test::SampleDocuments::Walk();
  const MadDocument before = doc;
  // Valid up to a second CURV chunk whose keyframes run past the end of the file.
  const Bytes bytes = Start(0, 1)
                          .Chunk("CURV", MadRecordBytes::Curve(0, 0))
                          .ChunkWithSize("CURV", 48, MadRecordBytes::Curve(0, 1))
                          .Build();
  // The second CURV still declares 48 bytes, but only 38 are left. By then the first CURV has been
  // passed, so the refusal comes when there are already curves that could have replaced the loaded
  // ones.
  Bytes cut(bytes.begin(), bytes.end() - 10);
  ASSERT_FALSE(ReadMadBytes(doc, cut));
  EXPECT_EQ(doc.Curves, before.Curves);
  EXPECT_EQ(doc.Markers, before.Markers);
  EXPECT_EQ(doc.DocumentName, before.DocumentName);
  EXPECT_EQ(doc.CurveCount, before.CurveCount);
}

TEST(MalformedFile, EveryTruncationOfAValidFileIsRefusedUnlessItEndsBehindNameOrVersion) {
  MadDocument doc = test::SampleDocuments::Walk();
  // The table is rebuilt before the sizes are computed, because the sizes include that of the STRI
  // chunk, and both must be current before the document is written.
  RebuildStringTable(doc);
  ASSERT_TRUE(ComputeChunkSizes(doc));
  const Bytes whole = WriteMadBytes(doc);
  // Cut just behind NAME or VERS (or one byte later), the file is a shorter
  // valid one: the chunks that follow are absent and keep their defaults.
  const std::size_t afterName = 12 + 8 + doc.DocumentName.size();
  // VERS is 12 bytes: tag, size and one 4-byte value. The cuts one byte later pass because a
  // single leftover byte is ignored; with two, the reader expects a whole chunk tag. A cut behind
  // INFO or STRI is refused, since INFO then counts records whose chunk is gone.
  const std::size_t afterVers = afterName + 12;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    MadDocument target;
    MadStatus status = ReadMadBytes(target, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    const bool shorterValidFile =
        length == afterName || length == afterName + 1 || length == afterVers || length == afterVers + 1;
    EXPECT_EQ(bool(status), shorterValidFile)
        << "cut to " << length << " of " << whole.size() << " bytes: " << status.message;
    // An accepted file must also leave the message empty, and a refused one must give a reason.
    EXPECT_EQ(status.message.empty(), shorterValidFile);
  }
  // Shows that the uncut bytes are valid, so the refusals above come from the cuts and not from
  // the sample.
  MadDocument target;
  EXPECT_TRUE(ReadMadBytes(target, whole));
}

}  // namespace
}  // namespace orbel
