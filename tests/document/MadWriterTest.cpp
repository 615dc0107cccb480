/*
 * Checks the bytes WriteMadBytes produces against files put together by hand with MadFileBuilder
 * and MadRecordBytes. Save runs three steps in the order they depend on each other: the string
 * table, the chunk sizes, then the bytes; Load goes the other way through ReadMadBytes.
 * RandomDocument feeds a round trip in which a saved file must load and save again unchanged. The
 * last test covers documents whose counts disagree with their lists, which ComputeChunkSizes
 * refuses.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::MadRecordBytes;
using test::SampleDocuments;
using Bytes = MadFileBuilder::Bytes;

// Works on a copy of the caller's document. The table is rebuilt first because the chunk sizes
// count its bytes. EXPECT is used since gtest's ASSERT macros need a function returning void.
Bytes Save(MadDocument doc) {
  RebuildStringTable(doc);
  MadStatus sizes = ComputeChunkSizes(doc);
  EXPECT_TRUE(sizes) << sizes.message;
  return WriteMadBytes(doc);
}

MadDocument Load(const Bytes& bytes) {
  MadDocument doc;
  MadStatus status = ReadMadBytes(doc, bytes);
  EXPECT_TRUE(status) << status.message;
  return doc;
}

TEST(WriteMadFile, WritesANewDocumentAsTheValidEmptyFile) {
  MadDocument doc;
  RebuildStringTable(doc);
  ASSERT_TRUE(ComputeChunkSizes(doc));
  // 16 is the length of the name "Skyfold MAD File"; the 76 include 4 bytes of version and 20 of
  // info. The form size leaves out the file's first 8 bytes, so 92 here means 100 bytes in all.
  EXPECT_EQ(doc.Sizes.Form, 76 + 16);

  const Bytes expected = MadFileBuilder()
                             .Header(92)
                             .Name("Skyfold MAD File")
                             .Vers(260)
                             .Info(24, 0, 0, 0, 0)
                             .Stri("")
                             .Chunk("MARK", Bytes{})
                             .Chunk("CURV", Bytes{})
                             .Build();
  EXPECT_EQ(WriteMadBytes(doc), expected);
  EXPECT_EQ(expected.size(), 100u);
}

TEST(WriteMadFile, LaysOutTheStringTableAndNameOffsetsRecordByRecord) {
  MadDocument doc;
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0, 1);
  SampleDocuments::AddJointMap(doc, walk, "Hip", {1});
  SampleDocuments::AddJointMap(doc, walk, "Knee", {});  // written as its 8 bytes only
  SampleDocuments::AddMarker(doc, "Walk", 2, 3);        // equal names are not shared
  SampleDocuments::AddCurve(doc, "Hip", 0);
  SampleDocuments::AddCurve(doc, "Knee_rotate", 1);

  RebuildStringTable(doc);
  // The length 35 is passed because the literal holds zero bytes. Each marker's name is followed
  // by those of its joint maps, and the curves come last, which gives the offsets 0, 5, 9, 14, 19
  // and 23 used below.
  EXPECT_EQ(doc.StringTable, std::string("Walk\0Hip\0Knee\0Walk\0Hip\0Knee_rotate\0", 35));
  EXPECT_EQ(doc.Sizes.Stri, 35);
  ASSERT_TRUE(ComputeChunkSizes(doc));
  // A marker takes 24 bytes, a joint map 8 plus 4 per index, a curve 16 plus 32 per keyframe: 68
  // for MARK, 64 for CURV and 259 for the form.
  EXPECT_EQ(doc.Sizes.Mark, 24 + (8 + 4) + 8 + 24);
  EXPECT_EQ(doc.Sizes.Curv, 16 + (16 + 32));
  EXPECT_EQ(doc.Sizes.Form, 52 + 16 + 4 + 20 + 35 + doc.Sizes.Mark + doc.Sizes.Curv);

  // The second curve is spelled out field by field: its two closing integers stand after the
  // keyframes, not before them.
  Bytes curves = MadRecordBytes::Curve(19, 0);
  MadFileBuilder::I32(curves, 23);
  MadFileBuilder::I32(curves, 1);
  MadFileBuilder::F64(curves, 0.0);
  MadFileBuilder::F64(curves, -1.0);
  for (float f : {1.0f, 0.0f, 1.0f, 0.0f}) MadFileBuilder::F32(curves, f);
  MadFileBuilder::I32(curves, 0);
  MadFileBuilder::I32(curves, 0);
  const Bytes expected =
      MadFileBuilder()
          .Header()
          .Name("Skyfold MAD File")
          .Vers(260)
          .Info(24, 2, 2, 2, 1)
          .Stri(doc.StringTable)
          .Chunk("MARK",
                 MadRecordBytes::Join({MadRecordBytes::Marker(0, 0, 1, 0, 1, 2), MadRecordBytes::JointMap(5, {1}),
                                       MadRecordBytes::JointMap(9, {}), MadRecordBytes::Marker(14, 2, 3, 2, 3, 0)}))
          .Chunk("CURV", curves)
          .Build();
  EXPECT_EQ(WriteMadBytes(doc), expected);
}

// Documents of varied shapes with values that stress the byte layout.
MadDocument RandomDocument(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<std::int32_t>(rng() % static_cast<unsigned>(n)); };
  auto name = [&] {
    std::string s;
    // pick(12) gives 0 to 11 and the loop includes 0, so a name has 1 to 12 bytes and is never
    // empty.
    for (int i = pick(12); i >= 0; --i) s += static_cast<char>(1 + pick(255));  // any byte but 0
    return s;
  };
  const double specials[] = {0.0,
                             -0.0,
                             1e308,
                             -1e-308,
                             5e-324,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             0.1,
                             -123.456};
  MadDocument doc;
  doc.DocumentName = name() + std::string(1, '\0') + name();  // the document name may hold 0 bytes
  doc.Version = static_cast<std::int32_t>(rng());
  doc.FramesPerSecond = static_cast<std::int32_t>(rng());
  for (int c = pick(6); c > 0; --c) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, name(), pick(5));
    curve.PreInfinity = static_cast<std::int32_t>(rng());
    curve.PostInfinity = -pick(1000);
    for (MadKeyframe& k : curve.Keyframes) {
      k.Time = specials[pick(9)];
      // The first draw is widened before the shift, since shifting a 32-bit type by 32 is
      // undefined.
      k.Value = std::bit_cast<double>((std::uint64_t{rng()} << 32) | rng());
      k.InTangentX = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
      k.OutTangentY = static_cast<float>(specials[pick(9)]);
    }
  }
  for (int m = pick(5); m > 0; --m) {
    MadMarker& marker =
        SampleDocuments::AddMarker(doc, name(), std::bit_cast<float>(static_cast<std::uint32_t>(rng())), -0.0f);
    for (int j = pick(4); j > 0; --j) {
      MadJointMap& jointMap = SampleDocuments::AddJointMap(doc, marker, name(), {});
      for (int i = pick(5); i > 0; --i) {
        // Gives -2 to 7 while there are at most 5 curves, so some indices point at no curve. The
        // joint map's own count must follow its list, or ComputeChunkSizes would refuse the
        // document.
        jointMap.ChannelIndices.Append(pick(10) - 2);
        ++jointMap.IndexCount;
        ++doc.IndexCount;
      }
    }
  }
  doc.JointMapCount += pick(3);  // the totals are written as they stand, even when off
  return doc;
}

TEST(WriteMadFile, AFileItWroteReadsBackAndWritesAgainByteForByte) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    const Bytes first = Save(RandomDocument(seed));
    // Bytes are compared, not documents, because a NaN does not equal itself.
    const Bytes second = Save(Load(first));
    ASSERT_EQ(first, second) << "seed " << seed;
  }
  const Bytes walk = Save(SampleDocuments::Walk());
  EXPECT_EQ(Save(Load(walk)), walk);
}

TEST(WriteMadFile, WritesAFileFromElsewhereInItsOwnLayout) {
  // Shared and out-of-order table entries, chunks in another order, an unknown
  // chunk and one trailing byte.
  MadFileBuilder foreign;
  foreign.Header()
      .Stri(std::string("Hip\0Run\0", 8))
      .Info(25, 1, 2, 1, 2)
      .Chunk("JUNK", Bytes(6, 1))
      .Vers(300)
      .Name("run");
  foreign.Chunk("CURV", MadRecordBytes::Join({MadRecordBytes::Curve(0, 1, 3, 4), MadRecordBytes::Curve(0, 0)}));
  foreign.Chunk("MARK",
                MadRecordBytes::Join({MadRecordBytes::Marker(4, 0, 1, 0, 1, 1), MadRecordBytes::JointMap(0, {0, 1})}));
  Bytes bytes = foreign.Build();
  bytes.push_back(0x55);
  MadDocument doc;
  ASSERT_TRUE(ReadMadBytes(doc, bytes, [](const std::string&) {}));

  // Each record gets a table entry of its own, so the one shared "Hip" becomes three, at offsets
  // 4, 8 and 12.
  const Bytes expected =
      MadFileBuilder()
          .Header()
          .Name("run")
          .Vers(300)
          .Info(25, 1, 2, 1, 2)
          .Stri(std::string("Run\0Hip\0Hip\0Hip\0", 16))
          .Chunk("MARK",
                 MadRecordBytes::Join({MadRecordBytes::Marker(0, 0, 1, 0, 1, 1), MadRecordBytes::JointMap(4, {0, 1})}))
          .Chunk("CURV", MadRecordBytes::Join({MadRecordBytes::Curve(8, 1, 3, 4), MadRecordBytes::Curve(12, 0)}))
          .Build();
  EXPECT_EQ(Save(doc), expected);
}

TEST(ComputeChunkSizes, RefusesADocumentWhoseCountsDoNotMatchItsLists) {
  MadDocument doc = SampleDocuments::Walk();
  // Each case starts from a fresh Walk, so just one count is wrong at a time. Curves(1) is the
  // first curve.
  doc.Curves(1).KeyframeCount = 7;
  MadStatus status = ComputeChunkSizes(doc);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("curve 1 counts 7 keyframes but holds 5"), std::string::npos) << status.message;

  doc = SampleDocuments::Walk();
  doc.MarkerCount = 3;
  EXPECT_FALSE(ComputeChunkSizes(doc));
  doc = SampleDocuments::Walk();
  doc.Markers(1).JointMaps(1).IndexCount = 0;
  EXPECT_FALSE(ComputeChunkSizes(doc));
}

}  // namespace
}  // namespace orbel
