// ops_make_seed_corpus: writes the seed corpus of the fuzz target of the
// document operations (FuzzDocumentOps.cpp).
//
//   ops_make_seed_corpus FOLDER
//
// Two kinds of seeds, each a small document with every kind of record:
// MAD files as the editor saves them (the target reads them), and programs
// for DocumentFromBytes (DocumentBytes.h), which the reader refuses, each
// followed by choice bytes for the checks (the target reads those from the
// input's end). Before a seed is written it is checked: a MAD seed must read
// into the document it was made from, a program must be refused by the
// reader and, when it encodes a document, give that document (both compared
// by their saved bytes). Exit status 1 when a check fails, 2 for a usage
// error.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "DocumentBytes.h"
#include "MadDocument.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SeedDocuments.h"

namespace {

namespace fs = std::filesystem;
using namespace orbel;
using Bytes = std::vector<std::uint8_t>;
using namespace orbel::seeds;

constexpr std::size_t kLargestSeed = 8192;

bool g_failed = false;

void Fail(const std::string& seed, const std::string& what) {
  std::fprintf(stderr, "ops_make_seed_corpus: %s: %s\n", seed.c_str(), what.c_str());
  g_failed = true;
}

Bytes Save(const MadDocument& doc) { return seeds::Save(doc, "ops_make_seed_corpus"); }

// A unit tangent of the slope.
MadKeyframe Sloped(double time, double value, double slope) {
  const double angle = std::atan(slope);
  const auto x = static_cast<float>(std::cos(angle));
  const auto y = static_cast<float>(std::sin(angle));
  return Key(time, value, x, y, x, y);
}

// A swing of `keys` keys with the slopes of its sine.
std::vector<MadKeyframe> Swing(int keys, double step, double amplitude, double phase) {
  std::vector<MadKeyframe> swing;
  for (int k = 0; k < keys; ++k) {
    const double t = k * step;
    swing.push_back(Sloped(t, amplitude * std::sin(t + phase), amplitude * std::cos(t + phase)));
  }
  return swing;
}

// Left and right joints that pair up for mirror, with markers that link them.
MadDocument SkeletonDocument() {
  MadDocument doc = NewDocument();
  doc.DocumentName = "skeleton";
  const char* joints[] = {"L_Arm0", "R_Arm0", "L_Finger0", "R_Finger0", "Spine"};
  const char* channels[] = {"RotateX", "RotateY", "TranslateX"};
  int n = 0;
  for (const char* joint : joints) {
    for (const char* channel : channels) {
      AddCurve(doc, std::string(joint) + "_" + channel, Swing(5 + n % 4, 0.5, 0.2 + 0.1 * n, 0.3 * n));
      ++n;
    }
  }
  AddMarker(doc, "Idle", 0, 2, 0.5f, 1.5f, {{"L_Arm0", {0, 1, 2}}, {"R_Arm0", {3, 4, 5}}, {"Spine", {12, 13, 14}}});
  AddMarker(doc, "Grab", 2, 4, 2, 4, {{"L_Finger0", {6, 7, 8}}, {"R_Finger0", {9, 10, -1}}});
  return doc;
}

// Jumps (keys that share a time), a ripple that simplify can thin, and
// values between the keys that stray.
MadDocument CurvesToSimplify() {
  MadDocument doc = NewDocument();
  doc.DocumentName = "to simplify";
  AddCurve(doc, "Ripple_TranslateX", Swing(40, 0.25, 1.0, 0.0));
  std::vector<MadKeyframe> line;
  for (int k = 0; k < 30; ++k) line.push_back(Sloped(k, 0.5 * k + 1e-4 * (k % 3), 0.5));
  AddCurve(doc, "Line_TranslateY", line);
  AddCurve(doc, "Jump_RotateZ", {Key(0, 0), Key(1, 1), Key(1, 2), Key(1, 3), Key(2, 3), Key(3, 3)});
  AddCurve(doc, "Overshoot_ScaleX",
           {Sloped(0, 0, 20), Sloped(1, 1, -20), Sloped(2, 0, 20), Sloped(3, 1, 0), Sloped(4, 1, 0)});
  AddMarker(doc, "All", 0, 10, 0, 10, {{"Ripple", {0}}, {"Line", {1}}, {"Jump", {2}}, {"Overshoot", {3}}});
  return doc;
}

// What lint finds and merge refuses: totals out of step, broken links,
// duplicate and empty names, times that go back, a curve of one key, tangents
// that are no unit vectors, markers out of order.
MadDocument DocumentWithSlips() {
  MadDocument doc = NewDocument();
  doc.DocumentName = "";
  AddCurve(doc, "Hip_RotateX", {Key(0, 0), Key(2, 1), Key(1, 2), Key(3, 0, 2.0f, 0.0f, 0.5f, 0.5f)});
  AddCurve(doc, "Hip_RotateX", {Key(0, 1)});
  AddCurve(doc, "", {});
  AddMarker(doc, "Backwards", 5, 1, 4, 2, {{"Hip", {0, 7, -2, -1}}, {"", {1}}});
  AddMarker(doc, "", 0, 1, -1, 3, {{"Hip", {2}}});
  doc.JointMapCount += 3;
  doc.IndexCount -= 2;
  return doc;
}

// Odd numbers where the operations must carry them through: NaNs with
// payloads and signs, infinities, negative zeros, denormals, the largest
// values; in values, tangents and infinity numbers, and NaN and infinite
// times.
MadDocument OddNumbers() {
  MadDocument doc = NewDocument();
  doc.DocumentName = std::string("odd\0numbers", 11);
  doc.Version = std::numeric_limits<std::int32_t>::min();
  doc.FramesPerSecond = -1;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  const float denorm = std::numeric_limits<float>::denorm_min();
  const double payload = [] {
    const std::uint64_t bits = 0xFFF8000000000ABCu;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }();
  AddCurve(doc, "Odd_L_RotateX",
           {Key(0, -0.0, -0.0f, fNaN, fInf, -fInf), Key(1, payload, denorm, -denorm, 0.0f, -0.0f),
            Key(2, std::numeric_limits<double>::max(), std::numeric_limits<float>::max(), 1.0f),
            Key(3, std::numeric_limits<double>::denorm_min()), Key(4, -inf), Key(5, 1e300)},
           std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  AddCurve(doc, "Odd_R_RotateX", {Key(0, nan), Key(1, std::numeric_limits<double>::lowest()), Key(2, -1e-310)});
  AddCurve(doc, "Times_TranslateZ", {Key(0, 1), Key(nan, 2), Key(inf, 3), Key(-inf, 4)});
  AddMarker(doc, "Odd", fNaN, fInf, -fInf, denorm, {{"Odd_L", {0, 1, -1}}});
  AddMarker(doc, "Huge", -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), 1e-30f, 1e30f);
  return doc;
}

// Two documents that merge into one: their halves of a body, each with
// markers of the same names and times.
MadDocument UpperBody() {
  MadDocument doc = NewDocument();
  doc.DocumentName = "upper";
  AddCurve(doc, "Spine_RotateY", Swing(4, 1.0, 0.3, 0.0));
  AddCurve(doc, "L_Arm_RotateX", Swing(4, 1.0, 0.5, 1.0));
  AddCurve(doc, "R_Arm_RotateX", Swing(4, 1.0, 0.5, 2.0));
  AddMarker(doc, "Walk", 0, 3, 0, 3, {{"Spine", {0}}, {"L_Arm", {1}}, {"R_Arm", {2}}});
  AddMarker(doc, "Run", 3, 5, 3, 5, {{"Spine", {0}}});
  return doc;
}

// A little of everything, for the list edits and their undo: many small
// lists, empty ones among them.
MadDocument ManySmallLists() {
  MadDocument doc = NewDocument();
  doc.DocumentName = "lists";
  for (int c = 0; c < 8; ++c) {
    std::vector<MadKeyframe> keys;
    for (int k = 0; k < c % 4; ++k) keys.push_back(Key(k, 0.25 * (c + k)));
    AddCurve(doc, "Curve" + std::to_string(c) + "_TranslateX", keys, c % 3, c % 5);
  }
  for (int m = 0; m < 5; ++m) {
    std::vector<Joint> joints;
    for (int j = 0; j < m; ++j) {
      std::vector<std::int32_t> indices;
      for (int i = 0; i < j; ++i) indices.push_back((m + i) % 8);
      joints.push_back({"Joint" + std::to_string(j), indices});
    }
    AddMarker(doc, "Marker" + std::to_string(m), static_cast<float>(m), static_cast<float>(m + 1), 0.0f, 0.0f, joints);
  }
  return doc;
}

// ---- the seeds ----------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> g_seeds;

void AddSeed(const std::string& name, const Bytes& bytes) {
  if (bytes.size() > kLargestSeed) return Fail(name, std::to_string(bytes.size()) + " bytes is too large a seed");
  g_seeds.emplace_back(name, bytes);
}

// A MAD file that must read into `doc`.
void AddMadSeed(const std::string& name, const MadDocument& doc) {
  const Bytes file = Save(doc);
  MadDocument read = NewDocument();
  if (const MadStatus status = ReadMadBytes(read, file); !status) return Fail(name, "does not read: " + status.message);
  if (Save(read) != file) return Fail(name, "reads as another document");
  AddSeed(name + ".mad", file);
}

// Choice bytes for the checks, read from the input's end backwards: a fixed
// sequence of its own for each seed.
Bytes Choices(std::uint32_t seed, std::size_t count) {
  Bytes choices;
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    choices.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return choices;
}

// A program the reader must refuse; when `expected` is given, it must make
// that document.
void AddProgramSeed(const std::string& name, Bytes program, const MadDocument* expected, std::uint32_t choiceSeed) {
  const Bytes choices = Choices(choiceSeed, 96);
  program.insert(program.end(), choices.begin(), choices.end());
  MadDocument read = NewDocument();
  if (ReadMadBytes(read, program)) return Fail(name, "the reader takes the program for a MAD file");
  if (expected != nullptr && Save(fuzz::DocumentFromBytes(program)) != Save(*expected))
    return Fail(name, "the program makes another document");
  AddSeed(name + ".ops", program);
}

void AddEncodedSeed(const std::string& name, const MadDocument& doc, std::uint32_t choiceSeed) {
  Bytes program;
  if (!fuzz::EncodeDocument(doc, program)) return Fail(name, "the document does not fit a program");
  AddProgramSeed(name, program, &doc, choiceSeed);
}

void Seeds() {
  const std::pair<const char*, MadDocument> documents[] = {
      {"walk-cycle", WalkDocument()},
      {"skeleton-left-and-right", SkeletonDocument()},
      {"curves-to-simplify", CurvesToSimplify()},
      {"slips-lint-finds", DocumentWithSlips()},
      {"odd-numbers", OddNumbers()},
      {"upper-body", UpperBody()},
      {"many-small-lists", ManySmallLists()},
      {"new-document", NewDocument()},
  };
  std::uint32_t choiceSeed = 1;
  for (const auto& [name, doc] : documents) {
    AddMadSeed(name, doc);
    AddEncodedSeed(std::string(name) + "-program", doc, choiceSeed++);
  }

  // Programs in the table forms, byte by byte: the name parts, time steps,
  // odd values, tangents and indices that the fuzzer starts from.
  Bytes tables;
  const auto put = [&](std::initializer_list<std::uint8_t> bytes) { tables.insert(tables.end(), bytes); };
  put({2, 4, 5, 14});           // name of three parts: "Arm0_Arm_Idle"
  put({2});                     // version 1
  put({14 + 30});               // 30 frames per second
  put({2});                     // two curves, the first with a twin:
  put({1, 0, 15});              // "L_RotateX"
  put({1});                     // and its twin "R_RotateX"
  put({4});                     // four keyframes:
  put({0, 64, 32});             //   time 1 (a step of 1), value 1, tangent (1, 0)
  put({2, 200, 40});            //   time 1.5, value 18, a tangent of pi / 8
  put({1, 30, 20});             //   a jump to value -3.25 at 1.5
  put({0, 7, 70, 1, 2, 3, 4});  //   time 2.5, value -0, tangents -NaN, NaN payload, sNaN, infinity
  put({2, 3});                  // infinities 1 and 2
  put({0, 26});                 // "B"
  put({0});                     // no twin
  put({3});                     // three keyframes:
  put({15 + 5, 5, 254});        //   time and value infinity, flat tangents
  put({0, 0, 254});             //   time infinity (plus 1), value NaN
  put({0, 2, 254});             //   value NaN with a payload
  put({0, 1});                  // infinities -1 and 0
  put({2});                     // two markers:
  put({1, 13, 14});             //   "Walk_Idle"
  put({20, 21, 22, 25});        //   times 0, 0.5, 1 and 2.5
  put({2});                     //   two joint maps:
  put({0, 0, 3, 1, 2, 162});    //     "L" with indices 0, 1 and 3, past the curves
  put({254, 0});                //     an empty name without indices
  put({0, 14});                 //   "Idle"
  put({2, 5, 8, 11});           //   times NaN with a payload, -infinity, denormal, largest
  put({0});                     //   no joint maps
  put({0x29});                  // totals 6 below and 1 above the sums

  AddProgramSeed("tables-program", tables, nullptr, choiceSeed++);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ops_make_seed_corpus FOLDER\n");
    return 2;
  }
  Seeds();
  if (g_failed) return 1;

  return seeds::WriteSeeds(g_seeds, argv[1], "ops_make_seed_corpus");
}
