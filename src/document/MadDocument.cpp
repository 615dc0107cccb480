/*
 * Holds the editor's document and the operations that work on all of it: clearing it to the
 * defaults and renaming a text throughout. RenameEverywhere goes through the markers with their
 * joint maps, then the curves, then the string table, and passes names and table alike through
 * ReplaceAll, so both change by one rule. When a change set is given, it is told of a change
 * before the old value is overwritten.
 */
#include "MadDocument.h"

#include <optional>
#include <utility>
#include <vector>

#include "MadChanges.h"

namespace orbel {

// Built on the first call; later calls return the same object.
MadDocument& TheDocument() {
  static MadDocument document;
  return document;
}

void ResetDocument(MadDocument& doc) {
  // Taken out first, because the assignment below overwrites the whole document. The NAME, VERS,
  // INFO and STRI sizes are not put back and so return to their defaults.
  std::string fileName = std::move(doc.FileName);
  MadChunkSizes sizes = doc.Sizes;
  doc = MadDocument{};
  doc.FileName = std::move(fileName);
  // The FORM, MARK and CURV sizes are left alone; they are recomputed before every write.
  doc.Sizes.Form = sizes.Form;
  doc.Sizes.Mark = sizes.Mark;
  doc.Sizes.Curv = sizes.Curv;
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
  if (oldText.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t hit = text.find(oldText); hit != std::string_view::npos; hit = text.find(oldText, from)) {
    result.append(text.substr(from, hit - from));
    result.append(newText);
    // Continuing behind the match keeps matches from overlapping: "aa" replaced by "b" in "aaa"
    // gives "ba", since the search resumes at offset 2.
    from = hit + oldText.size();
  }
  result.append(text.substr(from));
  return result;
}

void RenameEverywhere(MadDocument& doc, std::string_view oldText, std::string_view newText, MadChangeSet* changes) {
  if (oldText.empty()) return;
  // The renamed text of a name that holds `oldText`; nothing for the others.
  auto renamed = [&](const std::string& name) -> std::optional<std::string> {
    if (name.find(oldText) == std::string::npos) return std::nullopt;
    return ReplaceAll(name, oldText, newText);
  };
  int32_t m = 0;
  for (MadMarker& marker : doc.Markers) {
    ++m;
    if (std::optional<std::string> name = renamed(marker.Name)) {
      // The old name is moved into the record, so the assignment that follows must stay.
      if (changes != nullptr) changes->MarkerName(m, std::move(marker.Name), *name);
      marker.Name = std::move(*name);
    }
    int32_t j = 0;
    for (MadJointMap& jointMap : marker.JointMaps) {
      ++j;
      if (std::optional<std::string> name = renamed(jointMap.Name)) {
        if (changes != nullptr) changes->JointMapName(m, j, std::move(jointMap.Name), *name);
        jointMap.Name = std::move(*name);
      }
    }
  }
  int32_t c = 0;
  for (MadCurve& curve : doc.Curves) {
    ++c;
    if (std::optional<std::string> name = renamed(curve.Name)) {
      if (changes != nullptr) changes->CurveName(c, std::move(curve.Name), *name);
      curve.Name = std::move(*name);
    }
  }
  if (doc.StringTable.find(oldText) == std::string::npos) return;
  if (changes != nullptr) {
    // Where the table changes, as ReplaceAll scans it.
    std::vector<std::size_t> offsets;
    for (std::size_t hit = doc.StringTable.find(oldText); hit != std::string::npos;
         hit = doc.StringTable.find(oldText, hit + oldText.size())) {
      offsets.push_back(hit);
    }
    // Offsets and size describe the old table, so this comes before the replacement.
    changes->StringTableReplaced(oldText, newText, std::move(offsets), doc.StringTable.size());
  }
  doc.StringTable = ReplaceAll(doc.StringTable, oldText, newText);
}

}  // namespace orbel
