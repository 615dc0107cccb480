/*
 * Reads registry values as text through a scripted system and checks three things: the returned
 * success, the text left in the caller's string, and that the key is closed again. The table
 * varies the type and bytes of one existing value. The last test covers keys and values that
 * cannot be read, and a system without a registry.
 */
#include <gtest/gtest.h>

#include <string>

#include "NoRegistrySystemAccess.h"
#include "ScriptedSystemAccess.h"
#include "SystemAccess.h"

namespace orbel {
namespace {

const std::string kKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

struct ValueCase {
  const char* what;
  std::uint32_t type;
  std::string stored;
  bool read;
  std::string text;  // what the value holds afterwards; it held "kept" before
};

class GetKeyValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(GetKeyValueTest, ReadsTheValueAsText) {
  const ValueCase& c = GetParam();
  ScriptedSystemAccess system;
  system.keys[kKey]["PATH"] = {c.type, c.stored};
  // A starting text that tells a string left alone ("kept") from one that was emptied ("").
  std::string value = "kept";
  EXPECT_EQ(GetKeyValue(system, SystemAccess::kLocalMachine, kKey, "PATH", value), c.read);
  EXPECT_EQ(value, c.text);
  EXPECT_EQ(system.openKeys, 0) << "the key is closed again";
  ASSERT_EQ(system.opened.size(), 1u);
  EXPECT_EQ(system.opened[0].second, SystemAccess::kQueryValue) << "read access only";
}

// Type 1 loses one final zero at most. Type 4 is a little-endian number: the bytes 00 04 00 00
// give 0x400, written "1024". Type 3 succeeds but leaves the string alone, while a text that is
// too long fails and empties it.
INSTANTIATE_TEST_SUITE_P(
    Values, GetKeyValueTest,
    ::testing::Values(ValueCase{"text with its terminator", 1, std::string("C:\\msinfo32.exe\0", 16), true,
                                "C:\\msinfo32.exe"},
                      ValueCase{"text without a terminator", 1, "C:\\msinfo32.exe", true, "C:\\msinfo32.exe"},
                      ValueCase{"only the last zero goes", 1, std::string("a\0\0", 3), true, std::string("a\0", 2)},
                      ValueCase{"no data", 1, "", true, ""},
                      ValueCase{"number", 4, std::string("\x00\x04\x00\x00", 4), true, "1024"},
                      ValueCase{"largest number", 4, "\xFF\xFF\xFF\xFF", true, "4294967295"},
                      ValueCase{"another type", 3, "\x01\x02", true, "kept"},
                      ValueCase{"too long for the buffer", 1, std::string(2000, 'x'), false, ""}),
    [](const auto& info) {
      std::string name;
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(GetKeyValue, AKeyThatIsMissingOrCannotBeOpenedCountsAsNotRead) {
  ScriptedSystemAccess system;
  system.keys[kKey]["PATH"] = {1, "x"};
  system.lockedKeys.insert(kKey);
  std::string value = "kept";
  EXPECT_FALSE(GetKeyValue(system, SystemAccess::kLocalMachine, kKey, "PATH", value));
  EXPECT_EQ(value, "");
  // Filled again, so that the next failure has to empty it by itself.
  value = "kept";
  EXPECT_FALSE(GetKeyValue(system, SystemAccess::kLocalMachine, "SOFTWARE\\Other", "PATH", value));
  EXPECT_EQ(value, "");
  system.lockedKeys.clear();
  // With the lock gone the key opens and only the value is missing, so the check below also covers
  // closing after a failed read.
  EXPECT_FALSE(GetKeyValue(system, SystemAccess::kLocalMachine, kKey, "MISSING", value));
  EXPECT_EQ(system.openKeys, 0);

  NoRegistrySystemAccess none;
  value = "kept";
  EXPECT_FALSE(GetKeyValue(none, SystemAccess::kLocalMachine, kKey, "PATH", value));
  EXPECT_EQ(value, "");
}

}  // namespace
}  // namespace orbel
