#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "MadCurve.h"
#include "MadList.h"
#include "MadMarker.h"

namespace orbel {

// The string block of the STRI chunk: names one after another, each followed by
// one 0 byte. A name is addressed by the byte offset of its first character.
using MadStringTable = std::string;

inline constexpr std::string_view kDefaultDocumentName = "Skyfold MAD File";
inline constexpr int32_t kDefaultVersion = 260;
inline constexpr int32_t kDefaultFramesPerSecond = 24;

// Payload sizes of the six chunks and the FORM size, as read (NAME, VERS, INFO,
// STRI) or as last computed before a write.
struct MadChunkSizes {
  int32_t Form = 0;
  int32_t Name = static_cast<int32_t>(kDefaultDocumentName.size());
  int32_t Vers = 4;
  int32_t Info = 20;
  int32_t Stri = 0;
  int32_t Mark = 0;
  int32_t Curv = 0;

  bool operator==(const MadChunkSizes&) const = default;
};

// The in-memory MAD document. Texts are byte strings, kept byte for byte as in
// the file. Counts are stored beside their lists and are adjusted by whoever
// adds or removes elements; they are never recounted.
struct MadDocument {
  std::string DocumentName{kDefaultDocumentName};
  int32_t Version = kDefaultVersion;
  int32_t FramesPerSecond = kDefaultFramesPerSecond;
  int32_t MarkerCount = 0;
  int32_t CurveCount = 0;
  int32_t JointMapCount = 0;  // joint maps over all markers
  int32_t IndexCount = 0;     // channel indices over all joint maps of all markers
  MadStringTable StringTable;
  MadList<MadMarker> Markers;
  MadList<MadCurve> Curves;
  std::string FileName;  // the file last opened or chosen for saving; empty for none
  MadChunkSizes Sizes;

  // Every field alike; the records compare with their own operator== (a NaN
  // keyframe is unequal even to itself).
  bool operator==(const MadDocument&) const = default;
};

// The one document of the editor process.
MadDocument& TheDocument();

// Turns `doc` into a new, empty document with the default header. FileName stays.
void ResetDocument(MadDocument& doc);

class MadChangeSet;

// Replaces every non-overlapping occurrence of `oldText` by `newText` in every
// marker, joint-map and curve name and in the string table. Byte-exact, one
// left-to-right scan, inserted text is not scanned again. An empty `oldText`
// changes nothing. The names that changed, and where the table changed, are
// recorded into `changes` when it is given (MadChanges.h).
void RenameEverywhere(MadDocument& doc, std::string_view oldText, std::string_view newText,
                      MadChangeSet* changes = nullptr);

// The same replacement on one text; exposed for the callers that show a name.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);

}  // namespace orbel
