// libFuzzer target for the MAD reader.
//
// Besides "no crash, no sanitizer report", every input is checked against the
// properties the editor relies on; a broken property aborts with a note on
// stderr, which libFuzzer saves as a crash:
//
//  1. A refused file leaves the document exactly as it was before the call and
//     comes with a non-empty message.
//  2. A read file can be saved (RebuildStringTable, ComputeChunkSizes,
//     WriteMadBytes); the bytes are 8 + FormSize long and read back without a
//     notice into the same document, bit for bit, which is written again to
//     the identical bytes.
//  3. Those saved bytes hold the whole document: read into a document that
//     already holds other data, they give the same document and bytes again.
//
// Each input is read twice: into a freshly reset document (what File > Open
// does) and into a document full of other data, so that "leaves the document
// as it was" is tested on something other than the defaults.
//
// The same entry point is called by mad_corpus_replay, built with the normal
// compiler, so the corpus and the saved regressions run in the test suite.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "MadDocument.h"
#include "MadReader.h"
#include "MadWriter.h"

namespace {

using orbel::MadCurve;
using orbel::MadDocument;
using orbel::MadJointMap;
using orbel::MadKeyframe;
using orbel::MadMarker;
using orbel::MadStatus;

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void Violated(const char* property, const std::string& detail = {}) {
  std::fprintf(stderr, "MAD reader property violated: %s\n", property);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// A document that differs from a new one in every field, the way one looks
// while the editor works on it: a name with a 0 byte and bytes above 127, a
// string table that no longer matches the names, stale sizes, a file name,
// and placeholders of empty lists that display code has written into.
MadDocument BusyDocument() {
  MadDocument doc;
  doc.DocumentName = std::string("busy\0doc \xE9\xFF", 11);
  doc.Version = -7;
  doc.FramesPerSecond = 30;
  doc.FileName = "/nonexistent/previous.mad";

  MadMarker walk;
  walk.Name = "Walk";
  walk.StartTime = 1.0f;
  walk.EndTime = 2.5f;
  walk.LoopStartTime = 1.25f;
  walk.LoopEndTime = -3.0f;
  MadJointMap hip;
  hip.Name = "Hip";
  hip.IndexCount = 2;
  hip.ChannelIndices.Append(1);
  hip.ChannelIndices.Append(0);
  MadJointMap knee;
  knee.Name = "Knee";
  knee.ChannelIndices(0) = 99;  // placeholder of an empty index list
  walk.JointMaps.Append(hip);
  walk.JointMaps.Append(knee);
  walk.JointCount = 2;
  MadMarker idle;
  idle.Name = "Idle";
  idle.JointMaps(0).Name = "shown while nothing is selected";
  doc.Markers.Append(walk);
  doc.Markers.Append(idle);
  doc.MarkerCount = 2;
  doc.JointMapCount = 2;
  doc.IndexCount = 2;

  MadCurve arm;
  arm.Name = "Arm_RotateX";
  for (int i = 0; i < 3; ++i) {
    MadKeyframe key;
    key.Time = i;
    key.Value = 0.5 * i;
    key.InTangentX = 1.0f;
    key.OutTangentY = -0.25f;
    arm.Keyframes.Append(key);
  }
  arm.KeyframeCount = 3;
  arm.PreInfinity = 1;
  arm.PostInfinity = 4;
  MadCurve empty;
  empty.Name = "Empty";
  empty.Keyframes(0).Value = 7.0;
  doc.Curves.Append(arm);
  doc.Curves.Append(empty);
  doc.CurveCount = 2;

  doc.StringTable = std::string("stale\0table\0", 12);
  doc.Sizes.Form = 12345;
  doc.Sizes.Name = 3;
  doc.Sizes.Stri = 77;
  doc.Sizes.Mark = 1;
  doc.Sizes.Curv = -2;
  return doc;
}

template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T, typename Same>
bool SameElements(const orbel::MadList<T>& a, const orbel::MadList<T>& b, Same same) {
  return a.Size() == b.Size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

// What a file holds of a document, compared bit for bit (a NaN equals the same
// NaN): the header, the counts, the string table and the elements of every
// list. Not compared: FileName, the sizes and the placeholders of empty lists,
// which no file holds.
bool SameFileContent(const MadDocument& a, const MadDocument& b) {
  auto sameJointMap = [](const MadJointMap& x, const MadJointMap& y) {
    return x.Name == y.Name && x.IndexCount == y.IndexCount &&
           SameElements(x.ChannelIndices, y.ChannelIndices, std::equal_to<>());
  };
  auto sameMarker = [&](const MadMarker& x, const MadMarker& y) {
    return x.Name == y.Name && SameBits(x.StartTime, y.StartTime) && SameBits(x.EndTime, y.EndTime) &&
           SameBits(x.LoopStartTime, y.LoopStartTime) && SameBits(x.LoopEndTime, y.LoopEndTime) &&
           x.JointCount == y.JointCount && SameElements(x.JointMaps, y.JointMaps, sameJointMap);
  };
  auto sameCurve = [](const MadCurve& x, const MadCurve& y) {
    return x.Name == y.Name && x.KeyframeCount == y.KeyframeCount && x.PreInfinity == y.PreInfinity &&
           x.PostInfinity == y.PostInfinity &&
           SameElements(x.Keyframes, y.Keyframes, SameBits<MadKeyframe>);  // 32 bytes, no padding
  };
  return a.DocumentName == b.DocumentName && a.Version == b.Version && a.FramesPerSecond == b.FramesPerSecond &&
         a.MarkerCount == b.MarkerCount && a.CurveCount == b.CurveCount && a.JointMapCount == b.JointMapCount &&
         a.IndexCount == b.IndexCount && a.StringTable == b.StringTable &&
         SameElements(a.Markers, b.Markers, sameMarker) && SameElements(a.Curves, b.Curves, sameCurve);
}

MadDocument NewDocument() {
  MadDocument doc;
  orbel::ResetDocument(doc);
  return doc;
}

// The editor's save path, in memory.
Bytes Save(MadDocument& doc, const char* what) {
  orbel::RebuildStringTable(doc);
  const MadStatus sizes = orbel::ComputeChunkSizes(doc);
  if (!sizes) Violated("a document the reader accepted cannot be saved", std::string(what) + ": " + sizes.message);
  Bytes bytes = orbel::WriteMadBytes(doc);
  if (doc.Sizes.Form < 0 || bytes.size() != 8 + static_cast<std::size_t>(doc.Sizes.Form)) {
    Violated("the saved file is not 8 + FormSize bytes long", std::string(what) + ": " + std::to_string(bytes.size()) +
                                                                  " bytes, FormSize " + std::to_string(doc.Sizes.Form));
  }
  return bytes;
}

// `saved` are the bytes of `original` (just saved); read into a copy of
// `before`, they must give `original` again and be written to the same bytes.
void CheckSavedBytesReadBack(const Bytes& saved, const MadDocument& original, const MadDocument& before,
                             const char* what) {
  MadDocument doc = before;
  int notices = 0;
  const MadStatus status = orbel::ReadMadBytes(doc, saved, [&notices](const std::string&) { ++notices; });
  if (!status) Violated("a saved file cannot be read back", std::string(what) + ": " + status.message);
  if (notices != 0) Violated("a saved file reads back with notices (unknown chunks)", what);
  if (!SameFileContent(doc, original)) Violated("a saved file reads back as another document", what);
  if (Save(doc, what) != saved) Violated("a saved file is not written again to the identical bytes", what);
}

void CheckOneRead(std::span<const std::uint8_t> input, const MadDocument& before) {
  MadDocument doc = before;
  int notices = 0;
  const MadStatus status = orbel::ReadMadBytes(doc, input, [&notices](const std::string&) { ++notices; });
  if (!status) {
    if (status.message.empty()) Violated("a refused file has no message");
    if (doc != before) Violated("a refused file changed the document", status.message);
    return;
  }
  const Bytes saved = Save(doc, "first save");
  CheckSavedBytesReadBack(saved, doc, NewDocument(), "read back into a new document");
  CheckSavedBytesReadBack(saved, doc, before, "read back into a document holding other data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MadDocument fresh = NewDocument();
  static const MadDocument busy = BusyDocument();
  const std::span<const std::uint8_t> input(data, size);
  CheckOneRead(input, fresh);
  CheckOneRead(input, busy);
  return 0;
}

// For mad_corpus_replay --expect-valid: the seeds are valid MAD files.
bool FuzzInputIsValid(const std::uint8_t* data, std::size_t size, std::string& why) {
  MadDocument doc = NewDocument();
  const MadStatus status = orbel::ReadMadBytes(doc, std::span<const std::uint8_t>(data, size));
  if (!status) why = "expected a valid MAD file, but the reader refused it: " + status.message;
  return status.ok;
}
