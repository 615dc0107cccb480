// madtool on a valid file too large for the memory it may use: the usual
// message and exit status of a file it cannot read, never an abort.

#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel::test {
namespace {

class MadToolMemoryTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!kCanLimitAddressSpace) GTEST_SKIP() << AddressSpaceLimitUnavailable();
    ToolTest::SetUp();
  }
};

#ifndef _WIN32
TEST_F(MadToolMemoryTest, EveryCommandReportsNotEnoughMemoryForALargeValidFile) {
  // One curve whose keyframes take 32 MiB; the child may grow by 16 MiB.
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Big_RotateX", 0);
  curve.KeyframeCount = 1 << 20;
  curve.Keyframes.Resize(curve.KeyframeCount);
  const std::string large = Save("large.MAD", std::move(doc));
  const std::string small = Save("small.MAD", SampleDocuments::Walk());
  const std::string message = "madtool: Cannot open \"" + large + "\": not enough memory.\n";

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{"check", large}, 1},
      {{"dump", large}, 1},
      {{"resave", large, PathOf("out.MAD")}, 1},
      {{"rename", large, "Big", "Small"}, 1},
      {{"diff", small, large}, 2},
      {{"lint", large}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string problem = RunWithLittleMemory(std::size_t{16} << 20, [&]() -> std::string {
      const ToolRun r = Tool(c.args);
      if (r.status != c.status) return "exit status " + std::to_string(r.status) + ": " + r.err;
      if (r.err != message) return "standard error: " + r.err;
      if (!r.out.empty()) return "standard output: " + r.out;
      return "";
    });
    EXPECT_EQ(problem, "");
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.MAD")));
}
#endif

}  // namespace
}  // namespace orbel::test
