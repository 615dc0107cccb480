// mad_make_seed_corpus: writes the seed corpus of the MAD reader's fuzz target.
//
//   mad_make_seed_corpus FOLDER
//
// Every file is a small, valid MAD file. Most are documents built with
// orbel_document and saved the way the editor saves; the others are laid out
// by hand the way files from elsewhere may be: shared string-table entries,
// unknown chunks, another chunk order, no FORM header, a trailing byte,
// repeated chunks. Before a file is written it is read back and checked: it
// must read without error, a hand-made file must give the same document as the
// one it was made from (compared by saving both), and each unknown chunk must
// give one notice. Exit status 1 when a check fails, 2 for a usage error.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "MadDocument.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SeedDocuments.h"

namespace {

namespace fs = std::filesystem;
using namespace orbel;
using Bytes = std::vector<std::uint8_t>;
using namespace orbel::seeds;

constexpr std::size_t kLargestSeed = 4096;

bool g_failed = false;

void Fail(const std::string& seed, const std::string& what) {
  std::fprintf(stderr, "mad_make_seed_corpus: %s: %s\n", seed.c_str(), what.c_str());
  g_failed = true;
}

Bytes Save(const MadDocument& doc) { return seeds::Save(doc, "mad_make_seed_corpus"); }

// ---- bytes --------------------------------------------------------------

void PutBytes(Bytes& out, const void* data, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), b, b + size);
}
void PutText(Bytes& out, const std::string& text) { PutBytes(out, text.data(), text.size()); }
void PutU32LE(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutU32BE(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutI32(Bytes& out, std::int32_t v) { PutU32LE(out, static_cast<std::uint32_t>(v)); }
void PutF32(Bytes& out, float v) {
  std::uint32_t raw;
  std::memcpy(&raw, &v, 4);
  PutU32LE(out, raw);
}
void PutF64(Bytes& out, double v) {
  std::uint64_t raw;
  std::memcpy(&raw, &v, 8);
  PutU32LE(out, static_cast<std::uint32_t>(raw));
  PutU32LE(out, static_cast<std::uint32_t>(raw >> 32));
}

struct Chunk {
  std::string tag;
  Bytes payload;
};

// The chunks of a file as the editor writes it: the 12-byte FORM header, then
// tag, big-endian size and payload, back to back.
std::vector<Chunk> SplitChunks(const Bytes& file) {
  std::vector<Chunk> chunks;
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    Chunk chunk;
    chunk.tag.assign(reinterpret_cast<const char*>(file.data() + at), 4);
    const std::size_t size = std::size_t{file[at + 4]} << 24 | std::size_t{file[at + 5]} << 16 |
                             std::size_t{file[at + 6]} << 8 | std::size_t{file[at + 7]};
    chunk.payload.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
    chunks.push_back(std::move(chunk));
    at += 8 + size;
  }
  return chunks;
}

const Chunk& Find(const std::vector<Chunk>& chunks, const std::string& tag) {
  for (const Chunk& chunk : chunks)
    if (chunk.tag == tag) return chunk;
  std::fprintf(stderr, "mad_make_seed_corpus: no %s chunk\n", tag.c_str());
  std::exit(1);
}

void PutChunk(Bytes& out, const std::string& tag, const Bytes& payload) {
  PutText(out, tag);
  PutU32BE(out, static_cast<std::uint32_t>(payload.size()));
  PutBytes(out, payload.data(), payload.size());
}

// A file of the given chunks, with or without the FORM header.
Bytes Assemble(const std::vector<Chunk>& chunks, bool withForm = true) {
  Bytes body;
  for (const Chunk& chunk : chunks) PutChunk(body, chunk.tag, chunk.payload);
  Bytes file;
  if (withForm) {
    PutText(file, "FORM");
    PutU32BE(file, static_cast<std::uint32_t>(4 + body.size()));
    PutText(file, "MAD ");
  }
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// ---- documents ----------------------------------------------------------

// ---- the seeds ----------------------------------------------------------

std::vector<std::pair<std::string, Bytes>> g_seeds;

// Adds a file that must read without error into a new document and, when
// `expected` is given, give the same document (both saved and compared).
void AddSeed(const std::string& name, const Bytes& file, const MadDocument* expected = nullptr,
             int expectedNotices = 0) {
  MadDocument doc = NewDocument();
  int notices = 0;
  const MadStatus status = ReadMadBytes(doc, file, [&notices](const std::string&) { ++notices; });
  if (!status) return Fail(name, "does not read: " + status.message);
  if (notices != expectedNotices)
    return Fail(name, std::to_string(notices) + " notices, expected " + std::to_string(expectedNotices));
  if (expected != nullptr && Save(doc) != Save(*expected)) return Fail(name, "reads as another document");
  if (file.size() >= kLargestSeed) return Fail(name, std::to_string(file.size()) + " bytes is too large a seed");
  g_seeds.emplace_back(name + ".mad", file);
}

void AddSaved(const std::string& name, const MadDocument& doc) { AddSeed(name, Save(doc), &doc); }

void DocumentsSavedByTheEditor() {
  AddSaved("new-document", NewDocument());

  {
    MadDocument doc = NewDocument();
    AddMarker(doc, "Idle", 0, 10, 0, 10);
    AddSaved("marker-without-joint-maps", doc);
  }
  {
    MadDocument doc = NewDocument();
    AddCurve(doc, "Root_TranslateX", {Key(0, 0)});
    AddMarker(doc, "Idle", 0, 10, 2, 8, {{"Root", {}}});
    AddSaved("marker-joint-map-without-indices", doc);
  }
  {
    MadDocument doc = NewDocument();
    AddCurve(doc, "Spine_RotateX", {Key(0, 0)});
    AddCurve(doc, "Spine_RotateY", {Key(0, 0)});
    AddCurve(doc, "Spine_RotateZ", {Key(0, 0)});
    AddMarker(doc, "Turn", 0, 12, 0, 12, {{"Spine", {0, 1, 2}}, {"Neck", {2}}});
    AddSaved("marker-joint-maps-with-channel-indices", doc);
  }
  {
    MadDocument doc = NewDocument();
    AddCurve(doc, "A", {Key(0, 0)});
    AddMarker(doc, "First", 0, 1, 0, 1);
    AddMarker(doc, "Second", 1, 2, 1.5f, 2, {{"J1", {0}}, {"J2", {}}, {"J3", {0, 0}}});
    AddMarker(doc, "Third", 2, 3, 2, 2.5f, {{"J1", {}}});
    AddSaved("several-markers", doc);
  }
  {
    MadDocument doc = NewDocument();
    AddCurve(doc, "Empty", {}, 0, 0);
    AddSaved("curve-0-keyframes", doc);
  }
  {
    MadDocument doc = NewDocument();
    AddCurve(doc, "Hand_TranslateX", {Key(0, 2.5, 0.5f, 0.25f, 0.75f, -0.25f)}, 1, 2);
    AddSaved("curve-1-keyframe", doc);
  }
  {
    MadDocument doc = NewDocument();
    AddCurve(doc, "Hand_RotateY", {Key(0, 0), Key(24, 1.5707963267948966, 0.7071068f, 0.7071068f)});
    AddSaved("curve-2-keyframes-rotation", doc);
  }
  {
    MadDocument doc = NewDocument();
    std::vector<MadKeyframe> keys;
    for (int i = 0; i < 9; ++i) keys.push_back(Key(i * 3.0, std::sin(i * 0.5), 1, 0.1f * static_cast<float>(i)));
    AddCurve(doc, "Tail_TranslateZ", keys, 3, 4);
    AddCurve(doc, "Empty", {});
    AddCurve(doc, "Tail_ROTATEX", {Key(0, -3.14159), Key(1, 3.14159)});
    AddSaved("curves-several-keyframes", doc);
  }
  {
    // Bytes above 127 in every kind of name; empty names.
    MadDocument doc = NewDocument();
    doc.DocumentName = "Gel\xE4nde \xA9 \xFF\x80";
    AddCurve(doc, "Gel\xE4nk_RotateX", {Key(0, 0.5)});
    AddCurve(doc, "", {Key(0, 1)});
    AddMarker(doc, "\xC4rger", 0, 5, 0, 5,
              {{"H\xFC"
                "fte",
                {0}},
               {"", {1}}});
    AddMarker(doc, "", 5, 6, 5, 6);
    AddSaved("names-with-high-bytes-and-empty-names", doc);
  }
  {
    // The document name is the whole NAME payload, 0 bytes and all.
    MadDocument doc = NewDocument();
    doc.DocumentName = std::string("name\0with zero\0", 15);
    AddSaved("document-name-with-zero-bytes", doc);
  }
  {
    MadDocument doc = NewDocument();
    doc.DocumentName.clear();
    AddSaved("document-name-empty", doc);
  }
  {
    // Numbers at their limits; the reader keeps every bit of them.
    MadDocument doc = NewDocument();
    doc.Version = std::numeric_limits<std::int32_t>::min();
    doc.FramesPerSecond = -1;
    const double sNaN = std::numeric_limits<double>::signaling_NaN();
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    AddCurve(doc, "Odd_RotateX",
             {Key(-0.0, sNaN, inf, -inf, fNaN, std::numeric_limits<float>::denorm_min()),
              Key(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                  std::numeric_limits<float>::max(), -0.0f, 0.0f, std::numeric_limits<float>::min())},
             std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    AddMarker(doc, "Odd", -inf, inf, fNaN, -0.0f, {{"Joint", {-1, 2147483647, 0}}});
    AddSaved("numbers-at-their-limits", doc);
  }
  AddSaved("walk-cycle", WalkDocument());
}

// Files laid out by hand, each compared with the document it was made from.
void FilesFromElsewhere() {
  const MadDocument walk = WalkDocument();
  const Bytes saved = Save(walk);
  const std::vector<Chunk> chunks = SplitChunks(saved);
  const Chunk& name = Find(chunks, "NAME");
  const Chunk& vers = Find(chunks, "VERS");
  const Chunk& info = Find(chunks, "INFO");
  const Chunk& stri = Find(chunks, "STRI");
  const Chunk& mark = Find(chunks, "MARK");
  const Chunk& curv = Find(chunks, "CURV");

  {
    // Equal names share one table entry, offsets do not follow the record
    // order, one offset points into the middle of a name (its tail) and one at
    // the 0 byte that ends a name (the empty name).
    //   table: "Hip\0Walk\0Knee_RotateX\0Stop\0Hip_TranslateY\0Arm_RotateZ\0"
    //   offsets:  Hip 0, Walk 4, Knee_RotateX 9, Stop 22, Hip_TranslateY 27,
    //             Arm_RotateZ 42, "RotateX" 14, "" 3
    const std::string table("Hip\0Walk\0Knee_RotateX\0Stop\0Hip_TranslateY\0Arm_RotateZ\0", 54);
    Bytes strPayload(table.begin(), table.end());
    Bytes markPayload;
    auto marker = [&](std::int32_t nameAt, float s, float e, float ls, float le, std::int32_t joints) {
      PutI32(markPayload, nameAt);
      PutF32(markPayload, s);
      PutF32(markPayload, e);
      PutF32(markPayload, ls);
      PutF32(markPayload, le);
      PutI32(markPayload, joints);
    };
    auto joint = [&](std::int32_t nameAt, const std::vector<std::int32_t>& indices) {
      PutI32(markPayload, nameAt);
      PutI32(markPayload, static_cast<std::int32_t>(indices.size()));
      for (std::int32_t index : indices) PutI32(markPayload, index);
    };
    marker(4, 0, 30, 5, 25, 2);
    joint(0, {0});
    joint(14, {1, 2});
    marker(22, 30, 45, 30, 30, 1);
    joint(3, {0});
    Bytes curvPayload;
    auto curve = [&](std::int32_t nameAt, const std::vector<MadKeyframe>& keys, std::int32_t pre, std::int32_t post) {
      PutI32(curvPayload, nameAt);
      PutI32(curvPayload, static_cast<std::int32_t>(keys.size()));
      for (const MadKeyframe& k : keys) {
        PutF64(curvPayload, k.Time);
        PutF64(curvPayload, k.Value);
        PutF32(curvPayload, k.InTangentX);
        PutF32(curvPayload, k.InTangentY);
        PutF32(curvPayload, k.OutTangentX);
        PutF32(curvPayload, k.OutTangentY);
      }
      PutI32(curvPayload, pre);
      PutI32(curvPayload, post);
    };
    curve(27, {Key(0, 1.0)}, 0, 0);
    curve(9, {Key(0, 0.0), Key(10, 0.5)}, 1, 1);
    curve(27, {Key(0, 2.0)}, 0, 0);
    Bytes infoPayload;
    for (std::int32_t v : {24, 2, 3, 3, 4}) PutI32(infoPayload, v);
    const Bytes file = Assemble(
        {name, vers, {"INFO", infoPayload}, {"STRI", strPayload}, {"MARK", markPayload}, {"CURV", curvPayload}});

    MadDocument expected = NewDocument();
    expected.DocumentName = "walk";
    AddCurve(expected, "Hip_TranslateY", {Key(0, 1.0)});
    AddCurve(expected, "Knee_RotateX", {Key(0, 0.0), Key(10, 0.5)}, 1, 1);
    AddCurve(expected, "Hip_TranslateY", {Key(0, 2.0)});
    AddMarker(expected, "Walk", 0, 30, 5, 25, {{"Hip", {0}}, {"RotateX", {1, 2}}});
    AddMarker(expected, "Stop", 30, 45, 30, 30, {{"", {0}}});
    AddSeed("shared-names-in-the-string-table", file, &expected);
  }

  const Bytes abcd = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  AddSeed("unknown-chunk", Assemble({name, vers, info, stri, {"ABCD", abcd}, mark, curv}), &walk, 1);
  AddSeed("unknown-chunks-empty-and-odd-sized",
          Assemble({{"ZERO", {}}, name, vers, info, stri, mark, curv, {"odd!", {1, 2, 3}}}), &walk, 2);
  AddSeed("chunks-in-another-order", Assemble({stri, vers, info, curv, mark, name}), &walk);
  AddSeed("chunks-in-reverse-header-order", Assemble({info, stri, mark, curv, vers, name}), &walk);

  Bytes noForm = Assemble(chunks, false);
  AddSeed("without-form-header", noForm, &walk);

  Bytes trailing = saved;
  trailing.push_back(0xEE);
  AddSeed("one-trailing-byte", trailing, &walk);

  Bytes wrongForm = saved;
  wrongForm[4] = 0x7F;  // the FORM size is not used by the reader
  wrongForm[7] = 0x01;
  AddSeed("form-size-not-matching", wrongForm, &walk);

  {
    // A second NAME and a second MARK replace what the first ones stored.
    Bytes otherName;
    PutText(otherName, "first name");
    Chunk otherMark = mark;
    for (std::size_t i = 4; i < 8; ++i) otherMark.payload[i] = 0x42;  // the first marker's start time
    AddSeed("repeated-chunks", Assemble({{"NAME", otherName}, vers, info, stri, otherMark, mark, name, curv}), &walk);
  }
  {
    // NAME and VERS absent: their defaults stay.
    MadDocument expected = walk;
    expected.DocumentName = std::string(kDefaultDocumentName);
    AddSeed("without-name-and-version", Assemble({info, stri, mark, curv}), &expected);
  }
  {
    // A document without markers and curves needs no MARK and CURV chunks.
    const std::vector<Chunk> emptyChunks = SplitChunks(Save(NewDocument()));
    MadDocument expected = NewDocument();
    AddSeed("without-mark-and-curv",
            Assemble({Find(emptyChunks, "NAME"), Find(emptyChunks, "INFO"), Find(emptyChunks, "STRI")}), &expected);
  }
  {
    // The header read twice, as the reader takes FORM and MAD  for tags.
    Bytes twice;
    PutText(twice, "FORM");
    PutU32BE(twice, 4);
    PutText(twice, "MAD ");
    twice.insert(twice.end(), saved.begin(), saved.end());
    AddSeed("form-header-twice", twice, &walk);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mad_make_seed_corpus FOLDER\n");
    return 2;
  }
  DocumentsSavedByTheEditor();
  FilesFromElsewhere();
  if (g_failed) return 1;

  return seeds::WriteSeeds(g_seeds, argv[1], "mad_make_seed_corpus");
}
