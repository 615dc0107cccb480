#include "MadDocument.h"

namespace orbel {

MadDocument& TheDocument() {
  static MadDocument document;
  return document;
}

void ResetDocument(MadDocument& doc) {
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
    from = hit + oldText.size();
  }
  result.append(text.substr(from));
  return result;
}

void RenameEverywhere(MadDocument& doc, std::string_view oldText, std::string_view newText) {
  if (oldText.empty()) return;
  auto rename = [&](std::string& name) {
    if (name.find(oldText) != std::string::npos) name = ReplaceAll(name, oldText, newText);
  };
  for (MadMarker& marker : doc.Markers) {
    rename(marker.Name);
    for (MadJointMap& jointMap : marker.JointMaps) rename(jointMap.Name);
  }
  for (MadCurve& curve : doc.Curves) rename(curve.Name);
  rename(doc.StringTable);
}

}  // namespace orbel
