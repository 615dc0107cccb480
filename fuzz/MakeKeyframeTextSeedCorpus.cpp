// keyframe_text_make_seed_corpus: writes the seed corpus of the fuzz target
// of the keyframe texts of the clipboard (FuzzKeyframeText.cpp).
//
//   keyframe_text_make_seed_corpus FOLDER
//
// Three kinds of seeds: the texts the editor's own Copy writes (KeyframesJson
// and KeyframesTable of a few keyframe lists, odd numbers among them), texts
// in the forms other programs write (spreadsheet tables with decimal commas,
// semicolons or commas, columns of blanks, a byte order mark and CRLF line
// ends, JSON lists and objects with keys of their own), and texts the reader
// must refuse, named refused-*: JSON cut short or with a keyframe that lacks
// its value, numbers out of range, a line of four numbers, and so on. Before
// a seed is written it is checked: a text of keyframes must read into exactly
// the keyframes it was made from, bit for bit, and a refused one must be
// refused, with a message and no keyframes. Exit status 1 when a check fails,
// 2 for a usage error.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "KeyframeText.h"
#include "MadKeyframe.h"
#include "SeedDocuments.h"

namespace {

using namespace orbel;
using Bytes = std::vector<std::uint8_t>;
using seeds::Key;

constexpr std::size_t kLargestSeed = 4096;

bool g_failed = false;
std::vector<std::pair<std::string, Bytes>> g_seeds;

void Fail(const std::string& seed, const std::string& what) {
  std::fprintf(stderr, "keyframe_text_make_seed_corpus: %s: %s\n", seed.c_str(), what.c_str());
  g_failed = true;
}

void AddSeed(const std::string& name, const std::string& text) {
  if (text.size() > kLargestSeed) return Fail(name, "too large a seed");
  g_seeds.emplace_back(name, Bytes(text.begin(), text.end()));
}

// A text that must read into `keys`, bit for bit.
void AddKeysSeed(const std::string& name, const std::string& text, const std::vector<MadKeyframe>& keys) {
  const KeyframeTextRead read = ReadKeyframeText(text);
  if (!read.ok()) return Fail(name, "is refused: " + read.error);
  if (read.keys.size() != keys.size() ||
      std::memcmp(read.keys.data(), keys.data(), keys.size() * sizeof(MadKeyframe)) != 0)
    return Fail(name, "reads as other keyframes");
  AddSeed(name, text);
}

// A text the reader must refuse.
void AddRefusedSeed(const std::string& name, const std::string& text) {
  const KeyframeTextRead read = ReadKeyframeText(text);
  if (read.ok()) return Fail(name, "is read, but should be refused");
  if (read.error.empty() || !read.keys.empty()) return Fail(name, "is refused without a message or with keyframes");
  AddSeed("refused-" + name, text);
}

// The editor's two texts of `keys`, whose first time is +0 so that the
// relative times are the times themselves.
void AddWrittenSeeds(const std::string& name, const std::vector<MadKeyframe>& keys, const std::string& curve,
                     bool rotation) {
  AddKeysSeed(name + ".json", KeyframesJson(keys, curve, rotation), keys);
  AddKeysSeed(name + ".tsv", KeyframesTable(keys), keys);
}

MadKeyframe Flat(double time, double value) { return Key(time, value); }

void Seeds() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float nanF = std::numeric_limits<float>::quiet_NaN();
  const float infF = std::numeric_limits<float>::infinity();

  // What Copy writes.
  AddWrittenSeeds("one-keyframe", {Flat(0, 0.5)}, "Arm_RotateX", true);
  AddWrittenSeeds("knee-swing",
                  {Key(0, 0.0), Key(10, 0.7853981633974483, 0.70710677f, 0.70710677f, 0.70710677f, 0.70710677f),
                   Key(20, -0.2, 1, -0.25f, 1, -0.25f), Key(30, 0.0)},
                  "Knee_RotateX", true);
  AddWrittenSeeds(
      "odd-numbers",
      {Key(0.0, -0.0, 0.70710677f, -0.0f, 1.0f, 0.0f),
       Key(-0.0, nan, infF, -infF, nanF, std::numeric_limits<float>::denorm_min()),
       Key(0.1, 1e-310, std::numeric_limits<float>::max(), -std::numeric_limits<float>::min(), 0.1f, -3.4028235e38f),
       Key(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e-45f, 16777217.0f),
       Key(5e-324, 2.2250738585072014e-308, 0.3f, 1e10f, 2.5f, -1.0f), Key(inf, -inf), Key(nan, 123456789.125)},
      std::string("odd \"name\"\\\x01\xE9\x7F", 14), false);

  // The forms other programs write.
  AddKeysSeed("spreadsheet-decimal-comma.tsv", "Zeit\tWert\n0,5\t1,25\n-1,5e1\t2\n1\t0,25\t1\t-0,5\t1\t0\n",
              {Flat(0.5, 1.25), Flat(-15, 2), Key(1, 0.25, 1, -0.5f, 1, 0)});
  AddKeysSeed("semicolons.csv", "Time;Value\n0;1,5\n 2 ; 3 ;\n4;5;1;0;0,5;0,5\n",
              {Flat(0, 1.5), Flat(2, 3), Key(4, 5, 1, 0, 0.5f, 0.5f)});
  AddKeysSeed("commas.csv", "time,value\n0, 1\n2,3,1,0,1,0\n", {Flat(0, 1), Flat(2, 3)});
  AddKeysSeed("blanks.txt", "  0   1  \n\n2 3 1 0 1 0\n 4  5 \n", {Flat(0, 1), Flat(2, 3), Flat(4, 5)});
  AddKeysSeed("byte-order-mark-crlf.tsv", "\xEF\xBB\xBFTime\tValue\r\n0\t1\r\n\r\n0.5\t-2\t0.5\t0.25\t1\t0\r\n",
              {Flat(0, 1), Key(0.5, -2, 0.5f, 0.25f, 1, 0)});
  AddKeysSeed("special-words.tsv", "nan\tinf\t\n-inf\tInfinity\t-Infinity\tNaN\t+1\t.5\n1e-400\t-1E+2",
              {Flat(nan, inf), Key(-inf, inf, -infF, nanF, 1, 0.5f), Flat(0, -100)});
  // Relative to an infinite first time, the times are NaN and infinities.
  AddKeysSeed("infinite-first-time.tsv", "inf\t1\n-inf\t2\n5\t3\nNaN\t4\n",
              {Flat(inf, 1), Flat(-inf, 2), Flat(5, 3), Flat(nan, 4)});
  AddKeysSeed("bare-list.json",
              " \r\n[{\"time\": -0, \"value\": 18446744073709551615, \"inTangentX\": 7, \"inTangentY\": -2,"
              " \"outTangentX\": 1E-50, \"outTangentY\": -1e-50},"
              " {\"time\": 1e-400, \"value\": \"Infinity\", \"inTangentY\": \"NaN\", \"outTangentY\": 1.00000001}]",
              {Key(-0.0, 18446744073709551615.0, 7, -2, 0.0f, -0.0f), Key(0.0, inf, 1, nanF, 1, 1)});
  AddKeysSeed("other-keys.json",
              "{\"rotation\": 1, \"extra\": {\"keyframes\": 5, \"deep\": [[{}]]}, \"keyframes\": [\n"
              "  {\"value\": 2, \"time\": 0.5, \"note\": [1, {\"time\": 9}]},\n"
              "  {\"time\": -1, \"value\": 3e2, \"outTangentY\": -0.5, \"name\": \"\xC3\xA9\\u00e9\"}\n"
              "], \"after\": null}\n",
              {Flat(0.5, 2), Key(-1, 300, 1, 0, 1, -0.5f)});

  // Texts to refuse.
  AddRefusedSeed("json-cut-short.json", "{\"keyframes\": [{\"time\": 0, \"value\": 1}");
  AddRefusedSeed("json-keyframe-without-value.json", "[{\"time\": 0, \"value\": 1}, {\"time\": 1}]");
  AddRefusedSeed("json-time-not-a-number.json", "[{\"time\": \"soon\", \"value\": 1}]");
  AddRefusedSeed("json-tangent-out-of-range.json", "[{\"time\": 0, \"value\": 1, \"outTangentX\": -3.5e38}]");
  AddRefusedSeed("json-number-overflow-elsewhere.json",
                 "{\"other\": 1e999, \"keyframes\": [{\"time\": 0, \"value\": 1}]}");
  AddRefusedSeed("json-comma-before-brace.json", "{\n  \"keyframes\": [\n    {\"time\": 0, \"value\": 1,}\n  ]\n}\n");
  AddRefusedSeed("json-keyframes-not-a-list.json", "{\"keyframes\": {\"time\": 0, \"value\": 1}}");
  AddRefusedSeed("json-no-keyframes.json", "{\"curve\": \"Arm\", \"keyframes\": []}");
  AddRefusedSeed("json-text-after-the-end.json", "[{\"time\": 0, \"value\": 1}] x");
  AddRefusedSeed("table-header-only.tsv", "Time\tValue\tIn-Tangent X\tIn-Tangent Y\tOut-Tangent X\tOut-Tangent Y\n");
  AddRefusedSeed("table-four-numbers.tsv", "0\t1\n1\t2\t3\t4\n");
  AddRefusedSeed("table-not-a-number.txt", "Time Value\n0 1\n\n0 0x10\n");
  AddRefusedSeed("table-empty-field.tsv", "0\t1\n0\t\t1\n");
  AddRefusedSeed("table-out-of-range.tsv", "0\t1\n0\t1\t1\t1e39\t1\t0\n0\t-1e400\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: keyframe_text_make_seed_corpus FOLDER\n");
    return 2;
  }
  Seeds();
  if (g_failed) return 1;
  return seeds::WriteSeeds(g_seeds, argv[1], "keyframe_text_make_seed_corpus");
}
