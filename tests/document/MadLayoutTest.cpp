// Reading a file in place: ReadMadLayout and HoldMadOpenFile check a file
// exactly as the reader reads it, and tell where its document lies.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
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

const std::string kMarkerNames("Run\0Hip\0Knee\0", 13);
const std::string kCurveNames("Hip_RotateZ\0Knee_Y\0", 19);
const Bytes kMarkers = MadRecordBytes::Join({MadRecordBytes::Marker(0, 0.f, 2.f, 0.5f, 1.5f, 2),
                                             MadRecordBytes::JointMap(4, {0, 1}), MadRecordBytes::JointMap(8, {1})});
const Bytes kCurves = MadRecordBytes::Join({MadRecordBytes::Curve(0, 3, 2, 4), MadRecordBytes::Curve(12, 0)});

// A file from elsewhere that uses what a reader must get right: a NAME that
// comes twice, an unknown chunk, and the curves' names in a second string
// table that replaces the one the markers were read with.
Bytes Varied() {
  MadFileBuilder file;
  file.Header().Name("first").Vers(300).Info(25, 1, 2, 2, 3).Stri(kMarkerNames);
  file.Chunk("JUNK", MadFileBuilder::Bytes(7, 0xAB)).Chunk("MARK", kMarkers).Name("run");
  file.Stri(kCurveNames).Chunk("CURV", kCurves);
  return file.Build();
}

std::string_view TextOf(const Bytes& bytes, const MadByteRange& range) {
  return {reinterpret_cast<const char*>(bytes.data()) + range.offset, static_cast<std::size_t>(range.size)};
}

TEST(ReadMadLayout, TellsWhereTheDocumentLiesAndReadsTheHeaderAsTheReaderDoes) {
  const Bytes bytes = Varied();
  std::vector<std::string> notices;
  MadLayout layout;
  const MadStatus status = ReadMadLayout(bytes, layout, [&](const std::string& m) { notices.push_back(m); });
  ASSERT_TRUE(status) << status.message;
  EXPECT_EQ(status.unknownChunks, 1u);
  EXPECT_EQ(notices, std::vector<std::string>{UnknownChunkMessage("JUNK", 7)});

  MadDocument doc;
  ASSERT_TRUE(ReadMadBytes(doc, bytes));
  ASSERT_TRUE(layout.name.has_value());
  EXPECT_EQ(TextOf(bytes, *layout.name), doc.DocumentName);
  EXPECT_EQ(layout.version, doc.Version);
  EXPECT_EQ(layout.framesPerSecond, doc.FramesPerSecond);
  EXPECT_EQ(layout.markerCount, doc.MarkerCount);
  EXPECT_EQ(layout.curveCount, doc.CurveCount);
  EXPECT_EQ(layout.jointMapCount, doc.JointMapCount);
  EXPECT_EQ(layout.indexCount, doc.IndexCount);
  EXPECT_EQ(TextOf(bytes, layout.markers),
            std::string_view(reinterpret_cast<const char*>(kMarkers.data()), kMarkers.size()));
  EXPECT_EQ(TextOf(bytes, layout.curves),
            std::string_view(reinterpret_cast<const char*>(kCurves.data()), kCurves.size()));
  EXPECT_EQ(TextOf(bytes, layout.markerNames), kMarkerNames);
  EXPECT_EQ(TextOf(bytes, layout.curveNames), kCurveNames);

  // Without NAME, MARK and CURV: the defaults, and no records.
  MadLayout bare;
  ASSERT_TRUE(ReadMadLayout(MadFileBuilder().Header().Vers(7).Build(), bare));
  EXPECT_FALSE(bare.name.has_value());
  EXPECT_EQ(bare.version, 7);
  EXPECT_EQ(bare.framesPerSecond, kDefaultFramesPerSecond);
  EXPECT_EQ(bare.markers.size, 0u);
  EXPECT_EQ(bare.curves.size, 0u);
}

// The bytes as an open file that is not read from yet.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> FileWith(const Bytes& bytes) { return test::OpenFileHolding(bytes); }

struct Outcome {
  MadStatus status;
  std::vector<std::string> notices;
};

// Every cut of the file, as it is and as a file that shrank while it was read
// (its length promised whole): the same outcome from ReadMadOpenFile, from
// HoldMadOpenFile and, for the bytes themselves, from ReadMadBytes and
// ReadMadLayout; what HoldMadOpenFile holds is the file's bytes, with the
// layout of them.
TEST(HoldMadOpenFile, ChecksEveryCutOfAFileAsTheReaderReadsIt) {
  const Bytes whole = Varied();
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    for (const std::uint64_t promised : {std::uint64_t{length}, std::uint64_t{whole.size()}}) {
      SCOPED_TRACE("cut to " + std::to_string(length) + " bytes of a file of " + std::to_string(promised));
      Outcome read;
      {
        auto file = FileWith(cut);
        ASSERT_TRUE(file);
        MadDocument doc;
        read.status = ReadMadOpenFile(doc, file.get(), promised, "\"x.MAD\"",
                                      [&](const std::string& m) { read.notices.push_back(m); });
      }
      Outcome held;
      MadHeldFile file;
      {
        auto open = FileWith(cut);
        ASSERT_TRUE(open);
        held.status = HoldMadOpenFile(open.get(), promised, "\"x.MAD\"", file,
                                      [&](const std::string& m) { held.notices.push_back(m); });
      }
      EXPECT_EQ(held.status.ok, read.status.ok);
      EXPECT_EQ(held.status.message, read.status.message);
      EXPECT_EQ(held.status.unknownChunks, read.status.unknownChunks);
      EXPECT_EQ(held.notices, read.notices);
      if (held.status) {
        ASSERT_LE(file.size, cut.size());
        EXPECT_EQ(Bytes(file.bytes.get(), file.bytes.get() + file.size),
                  Bytes(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(file.size)));
        MadLayout layout;
        ASSERT_TRUE(ReadMadLayout(cut, layout));
        EXPECT_EQ(file.layout.markers, layout.markers);
        EXPECT_EQ(file.layout.curves, layout.curves);
        EXPECT_EQ(file.layout.curveNames, layout.curveNames);
        EXPECT_EQ(file.layout.name, layout.name);
      } else {
        EXPECT_EQ(file.bytes, nullptr) << "a refused file leaves what was held";
      }
      if (promised == length) {
        MadDocument doc;
        MadLayout layout;
        const MadStatus bytes = ReadMadBytes(doc, cut);
        const MadStatus inPlace = ReadMadLayout(cut, layout);
        EXPECT_EQ(inPlace.ok, bytes.ok);
        EXPECT_EQ(inPlace.message, bytes.message);
      }
    }
  }
}

// A refused file is read about as far as its fault, not to its end; a valid
// one is read to its end.
TEST(HoldMadOpenFile, ReadsARefusedFileNoFurtherThanAWindowPastItsFault) {
  constexpr std::size_t kTail = std::size_t{8} << 20;
  MadFileBuilder broken;
  broken.Header().Info(24, 0, 2000000000, 0, 0).Stri("").Chunk("CURV", MadFileBuilder::Bytes(16));
  Bytes bytes = broken.Build();
  bytes.resize(bytes.size() + kTail, 0);
  auto file = FileWith(bytes);
  ASSERT_TRUE(file);
  MadHeldFile held;
  const MadStatus status = HoldMadOpenFile(file.get(), bytes.size(), "\"broken.MAD\"", held);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("CURV chunk at byte 48"), std::string::npos) << status.message;
  EXPECT_LE(std::ftell(file.get()), 1 << 20);

  MadDocument doc = test::SampleDocuments::Walk();
  test::SampleDocuments::AddCurve(doc, "Long", 300000);
  RebuildStringTable(doc);
  ASSERT_TRUE(ComputeChunkSizes(doc));
  const Bytes valid = WriteMadBytes(doc);
  auto whole = FileWith(valid);
  ASSERT_TRUE(whole);
  ASSERT_TRUE(HoldMadOpenFile(whole.get(), valid.size(), "\"valid.MAD\"", held));
  EXPECT_EQ(held.size, valid.size());
}

}  // namespace
}  // namespace orbel
