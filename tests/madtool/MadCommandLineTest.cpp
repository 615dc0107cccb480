// The command line of every command: an option it does not know is wrong
// usage wherever it stands, and so are options that contradict each other.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel::test {
namespace {

// Gives the tests a working set of inputs: a MAD file with content, an empty one, two JSON texts
// that the tool itself makes from the first, and a rename map. With real inputs in place, a
// refused command line has its options to blame and not an absent file.
class MadCommandLineTest : public ToolTest {
 protected:
  // The order of the steps matters: walk.MAD must be saved before the two dumps that read it, and
  // their output becomes the contents of the JSON files.
  void SetUp() override {
    ToolTest::SetUp();
    MadDocument doc;
    SampleDocuments::AddCurve(doc, "L_Hip_RotateX", 2);
    SampleDocuments::AddCurve(doc, "R_Hip_RotateX", 2);
    SampleDocuments::AddJointMap(doc, SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f), "L_Hip", {0, 1});
    walk_ = Save("walk.MAD", doc);
    other_ = Save("other.MAD", MadDocument{});
    json_ = Put("walk.json", Tool({"dump", walk_}).out);
    names_ = Put("names.json", Tool({"dump", "--by-name", walk_}).out);
    map_ = Put("map.txt", "L_Hip Left_Hip\n");
  }

  std::string walk_, other_, json_, names_, map_;
};

TEST_F(MadCommandLineTest, AnUnknownOptionIsWrongUsageWhereverItStands) {
  const std::string out = PathOf("out.MAD");
  struct Case {
    std::vector<std::string> args;
    std::string option;
  };
  // The option stands before, between and behind the operands, since a parser that stopped looking
  // at the first operand would take a later option for a file. With --flip=1 the message is
  // expected to repeat the argument together with its value.
  const Case cases[] = {
      {{"dump", "--frob", walk_}, "--frob"},
      {{"dump", walk_, "-x"}, "-x"},
      {{"dump", "--by-name", walk_, "--frob", other_}, "--frob"},
      {{"build", "--force", json_, out}, "--force"},
      {{"build", json_, "--force", out}, "--force"},
      {{"build", json_, out, "-f"}, "-f"},
      {{"resave", "-v", walk_, out}, "-v"},
      {{"resave", walk_, out, "--verbose"}, "--verbose"},
      {{"check", "--silent", walk_}, "--silent"},
      {{"check", walk_, other_, "-q"}, "-q"},
      {{"diff", "--brief", walk_, other_}, "--brief"},
      {{"diff", walk_, other_, "-q"}, "-q"},
      {{"lint", "--strict", walk_}, "--strict"},
      {{"lint", walk_, "--ignore=time-order", "--strict"}, "--strict"},
      {{"rename", "--force", walk_, "L_Hip", "Hip"}, "--force"},
      {{"rename", walk_, "L_Hip", "--force", "Hip"}, "--force"},
      {{"rename", walk_, "L_Hip", "Hip", "-o", out, "--force"}, "--force"},
      {{"merge", "-f", walk_, other_, out}, "-f"},
      {{"merge", "--prefer", "a", walk_, other_, out, "--force"}, "--force"},
      {{"mirror", "--flip", walk_, out, "--swap", "L,R"}, "--flip"},
      {{"mirror", walk_, out, "--swap", "L,R", "--flip=1"}, "--flip=1"},
      {{"relink", "--verbose", walk_, out, "--by-name", names_}, "--verbose"},
      {{"relink", walk_, out, "--map", "0=1", "--force"}, "--force"},
  };
  // Taken once before the loop, so a file that one case leaves behind fails that case and the ones
  // after it. This covers out.MAD, which many of the cases name as their output.
  const std::vector<std::string> listing = Listing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " with " + c.option);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    // The message must name both the command and the option, so that a refusal for another reason,
    // which could also have status 2, does not pass.
    EXPECT_NE(r.err.find(c.args[0] + " does not know the option '" + c.option + "'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(), listing) << "nothing is written";
  }
}

TEST_F(MadCommandLineTest, AfterDashDashAnOperandThatStartsWithADashIsAFile) {
  const std::string dashed = Save("-walk.MAD", MadDocument{});
  const std::string json = Put("-walk.json", Tool({"dump", walk_}).out);
  // An option before the separator, such as --indent 2 here, still counts as an option.
  const std::vector<std::vector<std::string>> commands = {
      {"check", "--", dashed},
      {"dump", "--indent", "2", "--", dashed},
      {"build", "--", json, PathOf("-built.MAD")},
      {"resave", "--", dashed, PathOf("-resaved.MAD")},
  };
  for (const std::vector<std::string>& command : commands) {
    const ToolRun r = Tool(command);
    EXPECT_EQ(r.status, 0) << command[0] << ": " << r.err;
  }
  // The JSON came from a dump of walk.MAD, so dump followed by build must give back the same
  // bytes.
  EXPECT_EQ(Contents(PathOf("-built.MAD")), Contents(walk_));
  EXPECT_EQ(Contents(PathOf("-resaved.MAD")), Contents(dashed));
}

TEST_F(MadCommandLineTest, OptionsThatContradictEachOtherAreWrongUsage) {
  const std::string out = PathOf("out.MAD");
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  // Each problem is searched for right behind the prefix "madtool: ". The two spellings of an
  // option, --indent 2 and --indent=4, count as the same one. The relink message speaks of 0 given
  // more than once, not of --map repeated: the pairs 0=1 and 0=0 share their left side.
  const Case cases[] = {
      {{"dump", "--indent", "2", walk_, "--indent=4"}, "dump takes one --indent"},
      {{"merge", "--prefer", "a", walk_, other_, out, "--prefer=b"}, "merge takes one --prefer"},
      {{"mirror", walk_, out, "--swap", "L,R", "--swap=Left,Right"}, "mirror takes one --swap"},
      {{"relink", walk_, out, "--by-name", names_, "--map", "0=1"}, "relink takes either --by-name"},
      {{"relink", walk_, out, "--by-name", names_, "--by-name", names_}, "relink takes one --by-name"},
      {{"relink", walk_, out, "--map", "0=1", "--map", "0=0"}, "--map gives 0 more than once"},
      {{"rename", "--dry-run", walk_, "L_Hip", "Hip", "-o", out}, "rename --dry-run writes nothing; leave out -o"},
      {{"rename", walk_, "L_Hip", "Hip", "-o", out, "--output", PathOf("other out.MAD")}, "rename takes one OUT"},
      {{"rename", "--map", map_, "--map=" + map_, walk_}, "rename takes one --map"},
      {{"rename", "--map", map_, walk_, "L_Hip", "Hip"}, "rename --map MAP takes FILE only"},
  };
  const std::vector<std::string> listing = Listing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("madtool: " + c.problem), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(), listing);
  }
}

}  // namespace
}  // namespace orbel::test
