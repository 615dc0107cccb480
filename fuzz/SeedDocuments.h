// The small documents the seed-corpus makers build their seeds from: a new
// document, keyframes, curves and markers that keep every count, and a walk
// cycle both corpora start from.

#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "MadDocument.h"
#include "MadWriter.h"

namespace orbel::seeds {

// The bytes the editor would save for `doc`; a document that cannot be saved
// ends the program with `program`'s name and the reason.
inline std::vector<std::uint8_t> Save(MadDocument doc, const char* program) {
  RebuildStringTable(doc);
  const MadStatus status = ComputeChunkSizes(doc);
  if (!status) {
    std::fprintf(stderr, "%s: %s\n", program, status.message.c_str());
    std::exit(1);
  }
  return WriteMadBytes(doc);
}

inline MadDocument NewDocument() {
  MadDocument doc;
  ResetDocument(doc);
  return doc;
}

inline MadKeyframe Key(double time, double value, float inX = 1.0f, float inY = 0.0f, float outX = 1.0f,
                       float outY = 0.0f) {
  MadKeyframe key;
  key.Time = time;
  key.Value = value;
  key.InTangentX = inX;
  key.InTangentY = inY;
  key.OutTangentX = outX;
  key.OutTangentY = outY;
  return key;
}

// Appends a curve and keeps the count.
inline MadCurve& AddCurve(MadDocument& doc, const std::string& name, const std::vector<MadKeyframe>& keys,
                          std::int32_t pre = 0, std::int32_t post = 0) {
  MadCurve curve;
  curve.Name = name;
  for (const MadKeyframe& key : keys) curve.Keyframes.Append(key);
  curve.KeyframeCount = static_cast<std::int32_t>(keys.size());
  curve.PreInfinity = pre;
  curve.PostInfinity = post;
  ++doc.CurveCount;
  return doc.Curves.Append(std::move(curve));
}

struct Joint {
  std::string name;
  std::vector<std::int32_t> indices;
};

// Appends a marker with its joint maps and keeps every count, the INFO totals included.
inline MadMarker& AddMarker(MadDocument& doc, const std::string& name, float start, float end, float loopStart,
                            float loopEnd, const std::vector<Joint>& joints = {}) {
  MadMarker marker;
  marker.Name = name;
  marker.StartTime = start;
  marker.EndTime = end;
  marker.LoopStartTime = loopStart;
  marker.LoopEndTime = loopEnd;
  for (const Joint& joint : joints) {
    MadJointMap map;
    map.Name = joint.name;
    for (std::int32_t index : joint.indices) map.ChannelIndices.Append(index);
    map.IndexCount = static_cast<std::int32_t>(joint.indices.size());
    doc.IndexCount += map.IndexCount;
    marker.JointMaps.Append(std::move(map));
  }
  marker.JointCount = static_cast<std::int32_t>(joints.size());
  doc.JointMapCount += marker.JointCount;
  ++doc.MarkerCount;
  return doc.Markers.Append(std::move(marker));
}

// A small walk cycle: three curves, two markers tied to them.
inline MadDocument WalkDocument() {
  MadDocument doc = NewDocument();
  doc.DocumentName = "walk";
  doc.FramesPerSecond = 30;
  AddCurve(doc, "Hip_TranslateY", {Key(0, 1.0), Key(15, 1.1, 1, 0.5f, 1, 0.5f), Key(30, 1.0)}, 0, 3);
  AddCurve(doc, "Knee_RotateX", {Key(0, 0.0), Key(10, 0.7853981633974483), Key(20, -0.2), Key(30, 0.0)}, 1, 1);
  AddCurve(doc, "Arm_RotateZ", {Key(0, 0.1), Key(30, -0.1)});
  AddMarker(doc, "Walk", 0, 30, 5, 25, {{"Hip", {0}}, {"Knee", {1, 2}}});
  AddMarker(doc, "Stop", 30, 45, 30, 30, {{"Hip", {0}}});
  return doc;
}

// Writes each (name, bytes) seed into `folder`; 0, or 1 with a message
// naming `program` when a file cannot be written.
inline int WriteSeeds(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& seeds,
                      const std::filesystem::path& folder, const char* program) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& [fileName, bytes] : seeds) {
    std::ofstream out(folder / fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", program, (folder / fileName).string().c_str());
      return 1;
    }
  }
  std::printf("wrote %zu seed files to %s\n", seeds.size(), folder.string().c_str());
  return 0;
}

}  // namespace orbel::seeds
