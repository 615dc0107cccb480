/*
 * Checks the text of madtool's progress line, and that nothing is drawn when there is no terminal.
 * The first test walks a table and calls Line directly with an amount done, an elapsed time and a
 * width, so no clock or stream takes part. The second goes through Update and Finish after the
 * output stream has been set to null.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "Progress.h"

namespace orbel::tool {
namespace {

using std::chrono::seconds;

TEST(ProgressTest, TheLineTellsTheShareTheAmountsAndTheTimeLeft) {
  struct Case {
    const char* what;
    std::uint64_t total;
    const char* unit;
    std::uint64_t done;
    seconds elapsed;
    int columns;
    const char* line;
  };
  // An empty unit means bytes, shown in kB, MB or GB. The share is cut, not rounded: 1200 of 32767
  // is 3.66% and shows as 3%. The time left is elapsed * remaining / done, here 10 * 31567 / 1200
  // = 263 s. With nothing done or nothing remaining it is left out, and 9000 of 5000 is held at
  // 100%.
  const Case cases[] = {
      {"reading \"big.MAD\"", 192'000'000, "", 86'400'000, seconds(2), 200,
       "madtool: reading \"big.MAD\"  45%  86.4 MB of 192.0 MB, 2 s left"},
      {"simplifying", 32767, "curves", 1200, seconds(10), 200,
       "madtool: simplifying  3%  1200 of 32767 curves, 4 min 23 s left"},
      {"reading \"huge.json\"", 100'000'000'000, "", 1'000'000'000, seconds(60), 200,
       "madtool: reading \"huge.json\"  1%  1.0 GB of 100.0 GB, 1 h 39 min left"},
      {"reading \"a.MAD\"", 5000, "", 0, seconds(1), 200, "madtool: reading \"a.MAD\"  0%  0.0 kB of 5.0 kB"},
      {"reading \"a.MAD\"", 5000, "", 5000, seconds(1), 200, "madtool: reading \"a.MAD\"  100%  5.0 kB of 5.0 kB"},
      {"reading \"a.MAD\"", 5000, "", 9000, seconds(1), 200, "madtool: reading \"a.MAD\"  100%  5.0 kB of 5.0 kB"},
      {"reading standard input", 0, "", 0, seconds(1), 200, "madtool: reading standard input  0.0 kB of 0.0 kB"},
      // Cut to the columns, counting characters, not bytes; a name's
      // control bytes are written out.
      {"reading \"\xC3\xA9t\xC3\xA9.MAD\"", 5000, "", 5000, seconds(1), 22, "madtool: reading \"\xC3\xA9t\xC3\xA9."},
      {"reading \"a\x1B[2J.MAD\"", 5000, "", 0, seconds(1), 200,
       "madtool: reading \"a\\x1B[2J.MAD\"  0%  0.0 kB of 5.0 kB"},
  };
  for (const Case& c : cases) {
    const Progress progress(c.what, c.total, c.unit);
    EXPECT_EQ(progress.Line(c.done, c.elapsed, c.columns), c.line) << c.what << " " << c.done;
  }
}

TEST(ProgressTest, NothingIsDrawnWhereNoTerminalWasGiven) {
  // The stream is set by a free function and not on the object, so it has to be cleared before the
  // Progress is made.
  ShowProgressOn(nullptr);
  EXPECT_FALSE(ProgressShown());
  Progress progress("reading \"a.MAD\"", 10);
  progress.Update(5);  // must not touch any stream
  progress.Finish();
}

}  // namespace
}  // namespace orbel::tool
