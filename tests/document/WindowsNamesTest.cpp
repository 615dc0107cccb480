/*
 * Checks which file names IsWindowsDeviceName takes for a device and which it lets through.
 */
#include <gtest/gtest.h>

#include <string>

#include "WindowsNames.h"

namespace orbel {
namespace {

// Saves on Windows refuse the names its devices take; the check itself runs
// everywhere.
TEST(WindowsNames, TheDeviceNamesInAnyCaseWithAnExtensionOrTrailingSpacesAndDots) {
  // What counts is the part before the first dot or colon, without trailing spaces: "CON .MAD" is
  // a device.
  const char* devices[] = {
      "NUL",     "nul",         "Nul.MAD",         "CON",         "con.tar.gz", "PRN.txt",  "aux",  "AUX.", "NUL...",
      "nul   ",  "CON .MAD",    "prn  . x",        "nul:",        "COM1",       "com5.MAD", "CoM9", "LPT1", "lpt7.bak",
      "LPT9   ", "COM\xC2\xB9", "lpt\xC2\xB2.MAD", "COM\xC2\xB3",
  };
  for (const char* name : devices) EXPECT_TRUE(IsWindowsDeviceName(name)) << name;

  // Near misses: the whole part must match, so "CONSOLE" and " NUL" pass, and COM needs exactly
  // one digit that is not 0, so "COM0" and "COM10" pass too.
  const char* files[] = {
      "",
      ".",
      "walk.MAD",
      "NULL",
      "nul1",
      "xNUL",
      " NUL",
      "_CON",
      "CONSOLE",
      "AUXILIARY.txt",
      "PRN_walk.MAD",
      "COM",
      "COM0",
      "COM10",
      "lpt0.MAD",
      "LPT",
      "COMA",
      "COM\xC2\xB4",
      "LPT\xC2\xB9\xC2\xB9",
      ".nul",
      "walk.nul",
      "my CON.MAD",
  };
  for (const char* name : files) EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
}

}  // namespace
}  // namespace orbel
