// Running out of memory on a valid file: reading, and saving, report it as a
// failure and leave the document and the file on disk as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "TestFolder.h"

namespace orbel {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

// The child may grow by this much; every large document here needs twice as much.
constexpr std::size_t kHeadroom = std::size_t{16} << 20;

// A valid document of one curve whose keyframes take 32 MiB.
MadDocument LargeDocument() {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Big_RotateX", 0);
  curve.KeyframeCount = 1 << 20;
  curve.Keyframes.Resize(curve.KeyframeCount);
  return doc;
}

[[maybe_unused]] bool Same(const MadDocument& a, const MadDocument& b) {
  return a.DocumentName == b.DocumentName && a.Version == b.Version && a.CurveCount == b.CurveCount &&
         a.Curves == b.Curves && a.MarkerCount == b.MarkerCount && a.Markers == b.Markers &&
         a.StringTable == b.StringTable && a.FileName == b.FileName;
}

class MadMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kCanLimitAddressSpace) GTEST_SKIP() << test::AddressSpaceLimitUnavailable();
    dir_ = test::FreshTestFolder("orbel memory ");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string SaveLarge() {
    MadDocument doc = LargeDocument();
    doc.FileName = (dir_ / "large.MAD").string();
    EXPECT_TRUE(SaveMadFile(doc));
    return doc.FileName;
  }
  fs::path dir_;
};

#ifndef _WIN32
TEST_F(MadMemoryTest, ReadingAValidFileTooLargeForMemoryFailsAndKeepsTheDocument) {
  const std::string path = SaveLarge();
  std::vector<std::uint8_t> bytes;
  {
    const std::string text = test::FileContents(path);
    bytes.assign(text.begin(), text.end());
  }
  MadDocument before = SampleDocuments::Walk();
  before.FileName = path;
  const std::string problem = test::RunWithLittleMemory(kHeadroom, [&]() -> std::string {
    MadDocument doc = before;
    const MadStatus status = ReadMadFile(doc);
    if (status) return "the file was read within the limit";
    if (status.message != "Cannot open \"" + path + "\": not enough memory.") return "ReadMadFile: " + status.message;
    if (!Same(doc, before)) return "ReadMadFile changed the document";
    const MadStatus fromBytes = ReadMadBytes(doc, bytes);
    if (fromBytes.ok || fromBytes.message != "not enough memory") return "ReadMadBytes: " + fromBytes.message;
    if (!Same(doc, before)) return "ReadMadBytes changed the document";
    return "";
  });
  EXPECT_EQ(problem, "");
}

TEST_F(MadMemoryTest, SavingADocumentTooLargeForMemoryFailsAndKeepsTheFile) {
  const fs::path target = dir_ / "walk.MAD";
  MadDocument walk = SampleDocuments::Walk();
  walk.FileName = target.string();
  ASSERT_TRUE(SaveMadFile(walk));
  const std::string old = test::FileContents(target);
  // A name of 32 MiB: the string table it goes into does not fit.
  MadDocument doc = walk;
  doc.Curves(1).Name.assign(std::size_t{32} << 20, 'n');
  const std::string problem = test::RunWithLittleMemory(kHeadroom, [&]() -> std::string {
    const MadStatus status = SaveMadFile(doc);
    if (status) return "the document was saved within the limit";
    if (status.message != "Could not save \"" + target.string() + "\": not enough memory.") return status.message;
    if (doc.StringTable != walk.StringTable) return "the string table changed";
    return "";
  });
  EXPECT_EQ(problem, "");
  EXPECT_EQ(test::FileContents(target), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file is left";
}
#endif

}  // namespace
}  // namespace orbel
