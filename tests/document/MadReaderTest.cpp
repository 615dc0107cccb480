/*
 * Checks what the reader makes of valid MAD files, and where it draws the line on some invalid
 * ones. Most tests build bytes with MadFileBuilder, pass them through Read(), which starts from a
 * reset document and collects the notices, and then compare fields, messages and the count of
 * unknown chunks. Typical() is the shared sample; its variations must all write back to the same
 * bytes. The tests at the end go through a file on disk and call the name lookup and the byte swap
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::MadRecordBytes;
using Bytes = MadFileBuilder::Bytes;

// Keeps the document and the notices even when the read fails, so a test can check what a refusal
// left behind.
struct ReadOutcome {
  MadStatus status;
  MadDocument doc;
  std::vector<std::string> messages;
};

// The document is reset first, so a field whose chunk is absent shows its default. The callback
// adds each notice in the order the reader gives it.
ReadOutcome Read(const Bytes& bytes) {
  ReadOutcome out;
  ResetDocument(out.doc);
  out.status = ReadMadBytes(out.doc, bytes, [&](const std::string& m) { out.messages.push_back(m); });
  return out;
}

// A small document from elsewhere: header, one marker with two joint maps, two curves.
MadFileBuilder Typical() {
  MadFileBuilder file;
  // The records below refer to names by offset into this table: Run 0, Hip 4, Knee 8, Hip_RotateZ
  // 13, Knee_Y 25, 32 bytes in all. INFO holds the frame rate, then 1 marker, 2 curves, 2 joint
  // maps and 3 channel indices (two for Hip, one for Knee).
  file.Header()
      .Name("run")
      .Vers(300)
      .Info(25, 1, 2, 2, 3)
      .Stri(std::string("Run\0Hip\0Knee\0Hip_RotateZ\0Knee_Y\0", 32));
  file.Chunk("MARK", MadRecordBytes::Join({MadRecordBytes::Marker(0, 0.f, 2.f, 0.5f, 1.5f, 2),
                                           MadRecordBytes::JointMap(4, {0, 1}), MadRecordBytes::JointMap(8, {1})}));
  // The arguments are name offset, keyframe count, pre-infinity and post-infinity. The builder
  // fills in the keyframes itself; the third one comes out with time 2 and value 20.
  file.Chunk("CURV", MadRecordBytes::Join({MadRecordBytes::Curve(13, 3, 2, 4), MadRecordBytes::Curve(25, 0)}));
  return file;
}

TEST(ReadMadFile, ReadsEveryFieldOfATypicalFile) {
  ReadOutcome r = Read(Typical().Build());
  ASSERT_TRUE(r.status) << r.status.message;
  const MadDocument& d = r.doc;
  EXPECT_EQ(d.DocumentName, "run");
  EXPECT_EQ(d.Version, 300);
  EXPECT_EQ(d.FramesPerSecond, 25);
  EXPECT_EQ(d.MarkerCount, 1);
  EXPECT_EQ(d.CurveCount, 2);
  EXPECT_EQ(d.JointMapCount, 2);
  EXPECT_EQ(d.IndexCount, 3);
  // Sizes hold the payload alone, without the 8 bytes of tag and size: 3 for "run" and 32 for the
  // table.
  EXPECT_EQ(d.Sizes.Name, 3);
  EXPECT_EQ(d.Sizes.Stri, 32);
  ASSERT_EQ(d.Markers.Size(), 1);
  // The document's lists count from 1, so Markers(1) is the first marker and Keyframes(3) the last
  // of three.
  const MadMarker& m = d.Markers(1);
  EXPECT_EQ(m.Name, "Run");
  EXPECT_EQ(m.EndTime, 2.f);
  EXPECT_EQ(m.LoopStartTime, 0.5f);
  EXPECT_EQ(m.LoopEndTime, 1.5f);
  ASSERT_EQ(m.JointCount, 2);
  EXPECT_EQ(m.JointMaps(1).Name, "Hip");
  EXPECT_EQ(m.JointMaps(1).ChannelIndices.Size(), 2);
  EXPECT_EQ(m.JointMaps(1).ChannelIndices(2), 1);
  EXPECT_EQ(m.JointMaps(2).Name, "Knee");
  ASSERT_EQ(d.Curves.Size(), 2);
  const MadCurve& c = d.Curves(1);
  EXPECT_EQ(c.Name, "Hip_RotateZ");
  ASSERT_EQ(c.KeyframeCount, 3);
  EXPECT_EQ(c.Keyframes(3).Time, 2.0);
  EXPECT_EQ(c.Keyframes(3).Value, 20.0);
  EXPECT_EQ(c.Keyframes(3).InTangentX, 1.0f);
  EXPECT_EQ(c.PreInfinity, 2);
  EXPECT_EQ(c.PostInfinity, 4);
  EXPECT_EQ(d.Curves(2).Name, "Knee_Y");
  EXPECT_TRUE(d.Curves(2).Keyframes.Empty());
  EXPECT_TRUE(r.messages.empty());
}

// A document with no records must survive writing and reading. The string table and then the chunk
// sizes are brought up to date first, as WriteMadBytes is given them as part of the document.
TEST(ReadMadFile, ReadsTheFileOfANewDocumentIntoEmptyLists) {
  MadDocument fresh;
  RebuildStringTable(fresh);
  ASSERT_TRUE(ComputeChunkSizes(fresh));
  ReadOutcome r = Read(WriteMadBytes(fresh));
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(r.doc.DocumentName, "Skyfold MAD File");
  EXPECT_EQ(r.doc.Version, 260);
  EXPECT_EQ(r.doc.FramesPerSecond, 24);
  EXPECT_TRUE(r.doc.Markers.Empty());
  EXPECT_TRUE(r.doc.Curves.Empty());
}

// The chunk size alone sets the length of the document's name. Unlike a name in the string table
// it does not end at a 0 byte, so all five bytes are kept.
TEST(ReadMadFile, KeepsAZeroByteAtTheEndOfTheName) {
  ReadOutcome r = Read(MadFileBuilder().Header().Chunk("NAME", std::string("walk\0", 5)).Build());
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(r.doc.DocumentName, std::string("walk\0", 5));
}

// The reader steps over a chunk by its declared size. An empty one still gets its notice, and VERS
// behind both must be found at the right place.
TEST(ReadMadFile, ReportsAndSkipsUnknownChunks) {
  Bytes ten(10, 0xEE);
  ReadOutcome r =
      Read(MadFileBuilder().Header().Name("a").Chunk("ABCD", ten).ChunkWithSize("WXYZ", 0, {}).Vers(7).Build());
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0], "Unknown chunk: ABCD\r\nSkipping 10 bytes...");
  EXPECT_EQ(r.messages[1], "Unknown chunk: WXYZ\r\nSkipping 0 bytes...");
  EXPECT_EQ(r.doc.DocumentName, "a");
  EXPECT_EQ(r.doc.Version, 7) << "reading goes on behind the skipped chunks";
}

// Only the first ten unknown chunks of a read get a notice each; one last
// notice counts the others, which are skipped without a word.
TEST(ReadMadFile, GivesANoticeForTheFirstTenUnknownChunksAndCountsTheRest) {
  struct Case {
    int unknown;
    std::size_t notices;
    const char* last;
  };
  // The rows lie on both sides of the limit. With 9 or 10 chunks the last message is an ordinary
  // notice; 11 leave one over, which takes the singular wording; 25 leave 15.
  const Case cases[] = {
      {9, 9, "Unknown chunk: U008\r\nSkipping 1 bytes..."},
      {10, 10, "Unknown chunk: U009\r\nSkipping 1 bytes..."},
      {11, 11, "1 more unknown chunk was skipped."},
      {25, 11, "15 more unknown chunks were skipped."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unknown);
    MadFileBuilder file;
    file.Header().Name("a");
    for (int i = 0; i < c.unknown; ++i) {
      // The tag is U, 0 and two decimal digits, so i = 24 gives U024; this works for up to 100
      // chunks. The array has no ending 0, hence the explicit length of 4 below.
      const char tag[] = {'U', '0', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
      file.Chunk(std::string_view(tag, 4), Bytes{0xEE});
    }
    ReadOutcome r = Read(file.Vers(7).Build());
    ASSERT_TRUE(r.status) << r.status.message;
    EXPECT_EQ(r.status.unknownChunks, static_cast<std::uint64_t>(c.unknown));
    ASSERT_EQ(r.messages.size(), c.notices);
    EXPECT_EQ(r.messages[0], "Unknown chunk: U000\r\nSkipping 1 bytes...") << "the first notices are as before";
    EXPECT_EQ(r.messages.back(), c.last);
    EXPECT_EQ(r.doc.Version, 7) << "reading goes on behind the skipped chunks";
  }
}

// A chunk of size 0 still takes 8 bytes for its tag and size, so the reader moves on each time and
// ends after 65536 / 8 = 8192 chunks. Ten get a notice and the eleventh message counts the other
// 8182.
TEST(ReadMadFile, ReadsAFileOfZeroBytesAsEmptyUnknownChunksWithElevenNotices) {
  // 64 KiB of zeros: 8192 chunks of tag 00 00 00 00 and size 0.
  ReadOutcome r = Read(Bytes(64 * 1024, 0));
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(r.status.unknownChunks, 8192u);
  ASSERT_EQ(r.messages.size(), 11u);
  // The length is given because the tag's four 0 bytes appear in the message as they are: 15 + 4 +
  // 2 + 19 = 40 characters.
  EXPECT_EQ(r.messages[9], std::string("Unknown chunk: \0\0\0\0\r\nSkipping 0 bytes...", 40));
  EXPECT_EQ(r.messages[10], "8182 more unknown chunks were skipped.");
  EXPECT_TRUE(r.doc.Curves.Empty());
}

// The file breaks off inside the size of NAME, behind 12 skipped chunks. The closing notice for
// the two beyond the first ten must come although the read fails.
TEST(ReadMadFile, CountsTheSkippedChunksAlsoWhenTheFileIsRefusedBehindThem) {
  MadFileBuilder file;
  file.Header();
  for (int i = 0; i < 12; ++i) file.ChunkWithSize("JUNK", 0, {});
  ReadOutcome r = Read(file.Raw(Bytes{'N', 'A', 'M', 'E', 0, 0}).Build());
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.unknownChunks, 12u);
  ASSERT_EQ(r.messages.size(), 11u);
  EXPECT_EQ(r.messages.back(), "2 more unknown chunks were skipped.");
}

// 200,000 curves that all name one entry of the string table: a 3.2 MB file
// whose names are copied 200,000 times. The name budget (4 x the file size +
// 16 MiB, names of more than 15 bytes) takes 100-byte names and refuses
// 199-byte ones; short names fit in their records and are not counted.
TEST(ReadMadFile, RefusesSharedNamesBeyondTheNameBudget) {
  struct Case {
    std::size_t nameLength;
    bool read;
  };
  // With 100-byte names the file has 3,200,157 bytes, so the budget is 29,577,844 and the
  // 20,000,000 bytes of names fit. With 199-byte names the budget hardly grows, to 29,578,240, but
  // the names need 39,800,000.
  for (const Case c : {Case{100, true}, Case{199, false}, Case{15, true}}) {
    SCOPED_TRACE(c.nameLength);
    constexpr std::int32_t kCurves = 200000;
    MadFileBuilder file;
    file.Header().Info(24, 0, kCurves, 0, 0).Stri(std::string(c.nameLength, 'n') + '\0');
    Bytes records;
    const Bytes curve = MadRecordBytes::Curve(0, 0);
    for (std::int32_t i = 0; i < kCurves; ++i) records.insert(records.end(), curve.begin(), curve.end());
    const Bytes bytes = file.Chunk("CURV", records).Build();
    ReadOutcome r = Read(bytes);
    EXPECT_EQ(r.status.ok, c.read) << r.status.message;
    if (c.read) {
      EXPECT_EQ(r.doc.Curves(kCurves).Name.size(), c.nameLength);
    } else {
      EXPECT_NE(r.status.message.find("more than the name budget of " + std::to_string(NameBudget(bytes.size())) +
                                      " bytes (4 times the file size + 16 MiB)"),
                std::string::npos)
          << r.status.message;
      EXPECT_TRUE(r.doc.Curves.Empty()) << "a refused file leaves the document as it was";
    }
  }
}

TEST(ReadMadFile, ResolvesNameOffsetsWhereverTheyPoint) {
  // "Walk\0" then "Arm\0": offset 4 is the 0 that ends Walk, so the name is empty;
  // two records with offset 5 share Arm; offsets need not follow the record order.
  MadFileBuilder file;
  file.Header().Info(24, 2, 2, 1, 0).Stri(std::string("Walk\0Arm\0", 9));
  file.Chunk("MARK", MadRecordBytes::Join({MadRecordBytes::Marker(5, 0, 1, 0, 1, 1), MadRecordBytes::JointMap(0, {}),
                                           MadRecordBytes::Marker(4, 0, 1, 0, 1, 0)}));
  // Offset 1 points into the middle of Walk and gives "alk": a name runs from its offset to the
  // next 0, wherever it starts.
  file.Chunk("CURV", MadRecordBytes::Join({MadRecordBytes::Curve(5, 0), MadRecordBytes::Curve(1, 0)}));
  ReadOutcome r = Read(file.Build());
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(r.doc.Markers(1).Name, "Arm");
  EXPECT_EQ(r.doc.Markers(1).JointMaps(1).Name, "Walk");
  EXPECT_EQ(r.doc.Markers(2).Name, "");
  EXPECT_EQ(r.doc.Curves(1).Name, "Arm");
  EXPECT_EQ(r.doc.Curves(2).Name, "alk");
}

TEST(ReadMadFile, AcceptsTheFormVariationsOfValidFiles) {
  const Bytes typical = Typical().Build();
  ReadOutcome reference = Read(typical);
  ASSERT_TRUE(reference.status) << reference.status.message;

  // One trailing byte is ignored.
  Bytes trailing = typical;
  // One byte is too short to begin a chunk tag and is let pass.
  trailing.push_back(0x7F);
  // Without the FORM header the chunks read the same.
  Bytes headerless(typical.begin() + 12, typical.end());
  // A FORM size that does not match is not looked at.
  Bytes wrongFormSize = typical;
  // Byte 4 is the first byte of the FORM size, right behind the tag.
  wrongFormSize[4] = 0x7F;
  // Header chunks in another order, with a duplicate NAME whose second copy wins.
  MadFileBuilder reordered;
  reordered.Header()
      .Stri(std::string("Run\0Hip\0Knee\0Hip_RotateZ\0Knee_Y\0", 32))
      .Name("first")
      .Info(25, 1, 2, 2, 3)
      .Name("run")
      .Vers(300);
  // CURV may come before MARK, as long as INFO and STRI precede them both.
  reordered.Chunk("CURV", MadRecordBytes::Join({MadRecordBytes::Curve(13, 3, 2, 4), MadRecordBytes::Curve(25, 0)}));
  reordered.Chunk("MARK",
                  MadRecordBytes::Join({MadRecordBytes::Marker(0, 0.f, 2.f, 0.5f, 1.5f, 2),
                                        MadRecordBytes::JointMap(4, {0, 1}), MadRecordBytes::JointMap(8, {1})}));

  const std::pair<const char*, Bytes> variants[] = {{"one trailing byte", trailing},
                                                    {"no FORM header", headerless},
                                                    {"wrong FORM size", wrongFormSize},
                                                    {"other chunk order", reordered.Build()}};
  // Documents are compared by writing them back, which covers whatever the writer puts in a file.
  // Rebuilding the table on each side evens out differences in the tables as read. The lambda uses
  // EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot stand in a function that
  // returns one.
  const Bytes expected = [&] {
    MadDocument d = reference.doc;
    RebuildStringTable(d);
    EXPECT_TRUE(ComputeChunkSizes(d));
    return WriteMadBytes(d);
  }();
  for (const auto& [what, bytes] : variants) {
    ReadOutcome r = Read(bytes);
    ASSERT_TRUE(r.status) << what << ": " << r.status.message;
    RebuildStringTable(r.doc);
    ASSERT_TRUE(ComputeChunkSizes(r.doc));
    EXPECT_EQ(WriteMadBytes(r.doc), expected) << what;
  }
}

// INFO counts one marker, and each MARK chunk is read against that count by itself. The second
// replaces the first, so the list holds B (offset 2) and not A and B.
TEST(ReadMadFile, ASecondMarkChunkBuildsTheMarkerListAnew) {
  MadFileBuilder file;
  file.Header().Info(24, 1, 0, 0, 0).Stri(std::string("A\0B\0", 4));
  file.Chunk("MARK", MadRecordBytes::Marker(0, 1, 2, 3, 4, 0));
  file.Chunk("MARK", MadRecordBytes::Marker(2, 5, 6, 7, 8, 0));
  ReadOutcome r = Read(file.Build());
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_EQ(r.doc.Markers.Size(), 1);
  EXPECT_EQ(r.doc.Markers(1).Name, "B");
  EXPECT_EQ(r.doc.Markers(1).StartTime, 5.f);
}

TEST(ReadMadFile, AbsentChunksKeepTheDefaults) {
  ReadOutcome r = Read(MadFileBuilder().Header().Vers(1).Build());
  ASSERT_TRUE(r.status) << r.status.message;
  EXPECT_EQ(r.doc.Version, 1);
  EXPECT_EQ(r.doc.DocumentName, "Skyfold MAD File");
  EXPECT_EQ(r.doc.FramesPerSecond, 24);
}

TEST(ReadMadFile, ReadsFromDiskAndReportsFilesThatCannotBeOpened) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "orbel_reader_disk";
  std::filesystem::create_directories(dir);
  const Bytes bytes = Typical().Build();
  const std::string path = (dir / "run.MAD").string();
  // Binary mode keeps Windows from changing bytes that look like line ends. The stream is a
  // temporary, so the file is flushed and closed at the end of this statement, before it is read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  MadDocument doc;
  doc.FileName = path;
  ASSERT_TRUE(ReadMadFile(doc)) << "reading from disk";
  EXPECT_EQ(doc.Curves(1).Name, "Hip_RotateZ");
  EXPECT_EQ(doc.FileName, path);

  MadDocument missing;
  missing.FileName = (dir / "missing.MAD").string();
  MadStatus status = ReadMadFile(missing);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("missing.MAD"), std::string::npos) << status.message;
  EXPECT_NE(status.message.find("does not exist"), std::string::npos) << status.message;

  // A path that exists but is a folder must fail with its own wording, apart from that of a
  // missing file.
  MadDocument folder;
  folder.FileName = dir.string();
  status = ReadMadFile(folder);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("folder"), std::string::npos) << status.message;
  std::filesystem::remove_all(dir);
}

// An empty name and no name are different results. Offset 4 is the 0 behind Walk and gives an
// empty string; offset 9 equals the table's size and gives nullopt, as do a negative offset and
// text with no 0 after it.
TEST(NameAtOffset, ReturnsTheTextUpToTheNextZeroByte) {
  const MadStringTable table("Walk\0Arm\0", 9);
  EXPECT_EQ(NameAtOffset(0, table), "Walk");
  EXPECT_EQ(NameAtOffset(2, table), "lk");
  EXPECT_EQ(NameAtOffset(4, table), "");
  EXPECT_EQ(NameAtOffset(5, table), "Arm");
  EXPECT_EQ(NameAtOffset(9, table), std::nullopt);
  EXPECT_EQ(NameAtOffset(-1, table), std::nullopt);
  EXPECT_EQ(NameAtOffset(0, MadStringTable("NoEnd")), std::nullopt);
}

TEST(SwapBytes32, ReversesTheFourBytes) {
  // The static_assert also requires that the function can be evaluated at compile time. Swapping
  // twice must give the first value back.
  static_assert(SwapBytes32(0x11223344u) == 0x44332211u);
  EXPECT_EQ(SwapBytes32(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

}  // namespace
}  // namespace orbel
