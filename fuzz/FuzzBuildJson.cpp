// libFuzzer target for the JSON that `madtool build` reads.
//
// Besides "no crash, no sanitizer report", every input is checked against the
// properties of ReadDocumentJson; a broken property aborts with a note on
// stderr, which libFuzzer saves as a crash:
//
//  1. A refused input leaves the document exactly as it was before the call,
//     and its message starts with the JSON path of the fault
//     (`$`, `$.curves[3].name`, ...) followed by ": " and a reason.
//  2. An accepted input gives a document that can be saved (its chunk sizes
//     fit the format) and keeps the FileName it had.
//  3. Dump, build, dump gives the same text, in both forms of the dump
//     (channel indices as numbers and as curve names), and the by-name dump
//     builds the same document as the plain one.
//  4. The reader takes only JSON, and what it calls invalid JSON is not JSON
//     to another reader either: nlohmann-json is asked. Every such refusal
//     names the byte, line and column of the fault.
//
// Each input is read twice: into a new document and into one full of other
// data. The same entry point is called by json_corpus_replay, built with the
// normal compiler, so the corpus and the saved regressions run in the test
// suite.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "MadDocument.h"
#include "MadJson.h"
#include "MadWriter.h"

namespace {

using orbel::JsonLinks;
using orbel::MadDocument;
using orbel::MadStatus;

[[noreturn]] void Violated(const char* property, const std::string& detail = {}) {
  std::fprintf(stderr, "JSON build property violated: %s\n", property);
  if (!detail.empty()) std::fprintf(stderr, "  %.2000s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

MadDocument BusyDocument() {
  MadDocument doc;
  doc.DocumentName = std::string("busy\0doc \xE9", 10);
  doc.Version = -7;
  doc.FileName = "/nonexistent/previous.mad";
  orbel::MadCurve arm;
  arm.Name = "Arm_RotateX";
  orbel::MadKeyframe key;
  key.Time = 1.5;
  key.Value = -2.0;
  arm.Keyframes.Append(key);
  arm.KeyframeCount = 1;
  doc.Curves.Append(arm);
  doc.CurveCount = 1;
  orbel::MadMarker walk;
  walk.Name = "Walk";
  orbel::MadJointMap hip;
  hip.Name = "Hip";
  hip.ChannelIndices.Append(0);
  hip.IndexCount = 1;
  walk.JointMaps.Append(hip);
  walk.JointCount = 1;
  doc.Markers.Append(walk);
  doc.MarkerCount = 1;
  doc.JointMapCount = 7;
  doc.IndexCount = -1;
  doc.StringTable = std::string("stale\0", 6);
  doc.Sizes.Form = 12345;
  return doc;
}

// `$`, then any number of `.key` and `[N]`, then ": " and some text: the
// length of the path, or 0.
std::size_t JsonPathLength(std::string_view message) {
  if (message.empty() || message[0] != '$') return 0;
  std::size_t i = 1;
  while (i < message.size()) {
    if (message[i] == '.') {
      const std::size_t start = ++i;
      while (i < message.size() &&
             ((message[i] >= 'a' && message[i] <= 'z') || (message[i] >= 'A' && message[i] <= 'Z')))
        ++i;
      if (i == start) return 0;
    } else if (message[i] == '[') {
      const std::size_t start = ++i;
      while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
      if (i == start || i == message.size() || message[i] != ']') return 0;
      ++i;
    } else {
      break;
    }
  }
  return message.substr(i, 2) == ": " && message.size() > i + 2 ? i : 0;
}

std::string Dump(const MadDocument& doc, JsonLinks links) {
  std::ostringstream out;
  orbel::WriteDocumentJson(doc, out, std::nullopt, links);
  return out.str();
}

// The dump of `doc` in the form `links` builds again and dumps to the same
// text; returns the document it built.
MadDocument CheckRoundTrip(const MadDocument& doc, JsonLinks links) {
  const char* form = links == JsonLinks::kByName ? "by-name dump" : "plain dump";
  const std::string text = Dump(doc, links);
  MadDocument again;
  const MadStatus status = orbel::ReadDocumentJson(text, again);
  if (!status) Violated("a dump is not built again", std::string(form) + ": " + status.message + "\n  " + text);
  if (Dump(again, links) != text) Violated("dump, build, dump does not give the same text", form);
  return again;
}

void CheckOneRead(std::string_view input, const MadDocument& before) {
  MadDocument doc = before;
  const MadStatus status = orbel::ReadDocumentJson(input, doc);
  // nlohmann-json takes a 0 byte for the end of the text: what comes after
  // one is not JSON to this reader, nor any text with such a byte.
  const bool json = nlohmann::json::accept(input) && input.find('\0') == std::string_view::npos;
  if (!status) {
    const std::size_t path = JsonPathLength(status.message);
    if (path == 0) Violated("a refusal does not name its JSON path", status.message);
    if (doc != before) Violated("a refused input changed the document", status.message);
    const std::string_view reason = std::string_view(status.message).substr(path + 2);
    if (reason.starts_with("invalid JSON")) {
      if (json) Violated("JSON that nlohmann-json takes is refused as invalid JSON", status.message);
      if (!reason.starts_with("invalid JSON at byte "))
        Violated("invalid JSON is refused without its place", status.message);
    }
    return;
  }
  if (!json) Violated("a text that nlohmann-json refuses is built");
  if (doc.FileName != before.FileName) Violated("an accepted input changed FileName");
  MadDocument saved = doc;
  orbel::RebuildStringTable(saved);
  if (const MadStatus sizes = orbel::ComputeChunkSizes(saved); !sizes)
    Violated("an accepted document cannot be saved", sizes.message);

  const MadDocument plain = CheckRoundTrip(doc, JsonLinks::kNumbers);
  const MadDocument byName = CheckRoundTrip(doc, JsonLinks::kByName);
  if (Dump(byName, JsonLinks::kNumbers) != Dump(plain, JsonLinks::kNumbers))
    Violated("the by-name dump builds another document than the plain one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MadDocument fresh = [] {
    MadDocument doc;
    orbel::ResetDocument(doc);
    return doc;
  }();
  static const MadDocument busy = BusyDocument();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckOneRead(input, fresh);
  CheckOneRead(input, busy);
  return 0;
}

// For json_corpus_replay --expect-valid: the seeds are JSON that builds.
bool FuzzInputIsValid(const std::uint8_t* data, std::size_t size, std::string& why) {
  MadDocument doc;
  const MadStatus status = orbel::ReadDocumentJson(std::string_view(reinterpret_cast<const char*>(data), size), doc);
  if (!status) why = "expected JSON that builds, but it was refused: " + status.message;
  return status.ok;
}
