#include <gtest/gtest.h>

#include "ToolTesting.h"

namespace orbel::test {
namespace {

// Standard input is read once and cannot be written to: commands that would
// need either are refused before anything is read. (Reading it is checked
// through pipes by stdin.sh.)
TEST(MadStandardInput, CommandsThatWouldReadItTwiceOrWriteItBackAreWrongUsage) {
  const std::vector<std::string> cases[] = {{"diff", "-", "-"}, {"rename", "-", "Walk", "Run"}};
  for (const std::vector<std::string>& args : cases) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, kExitUsage) << args[0];
    EXPECT_NE(run.err.find("standard input"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace orbel::test
