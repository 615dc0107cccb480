// Writes the example documents of the repository: walk.MAD, a short walk cycle
// with two markers, joint maps and three curves (one of them a rotation curve).
// Usage: mad_make_examples FOLDER

#include <cmath>
#include <cstdio>
#include <string>

#include "MadDocument.h"
#include "MadWriter.h"

namespace {

using namespace orbel;

// Samples one full sine period in nine keys, an eighth of a second apart. The last key comes back
// to the first key's value, up to rounding, so the motion can repeat. With amplitude 0.6 and
// offset 0.6 the value peaks at 1.2 on the third key and falls to 0 on the seventh.
void AddCurve(MadDocument& doc, std::string name, double amplitude, double offset) {
  MadCurve curve;
  curve.Name = std::move(name);
  const int keys = 9;
  for (int k = 0; k < keys; ++k) {
    MadKeyframe key;
    key.Time = k / 8.0;
    key.Value = offset + amplitude * std::sin(k * 3.141592653589793 / 4.0);
    curve.Keyframes.Append(key);
  }
  curve.KeyframeCount = keys;
  // Each tangent points along the line to the next key (the last one to the previous).
  for (int i = 1; i <= keys; ++i) {
    // Keys count from 1 here. Key 9 has no successor and uses the pair 8 and 9, so at least two
    // keys are needed.
    const MadKeyframe& a = curve.Keyframes(i < keys ? i : i - 1);
    const MadKeyframe& b = curve.Keyframes(i < keys ? i + 1 : i);
    const double angle = std::atan((b.Value - a.Value) / (b.Time - a.Time));
    MadKeyframe& key = curve.Keyframes(i);
    // Cosine and sine of the angle give a tangent of length 1 with a positive X: a slope of 1
    // gives about 0.707 for both.
    key.InTangentX = key.OutTangentX = static_cast<float>(std::cos(angle));
    key.InTangentY = key.OutTangentY = static_cast<float>(std::sin(angle));
  }
  ++doc.CurveCount;
  doc.Curves.Append(std::move(curve));
}

// The indices count curves from 0 in the order of the AddCurve calls, and they are stored
// unchecked.
void AddMarker(MadDocument& doc, std::string name, float start, float end,
               std::initializer_list<std::pair<const char*, std::initializer_list<int>>> joints) {
  MadMarker marker;
  marker.Name = std::move(name);
  marker.StartTime = start;
  marker.EndTime = end;
  marker.LoopStartTime = start;
  marker.LoopEndTime = end;
  for (const auto& [jointName, indices] : joints) {
    MadJointMap jointMap;
    jointMap.Name = jointName;
    for (int index : indices) jointMap.ChannelIndices.Append(index);
    jointMap.IndexCount = static_cast<std::int32_t>(indices.size());
    doc.IndexCount += jointMap.IndexCount;
    marker.JointMaps.Append(std::move(jointMap));
  }
  marker.JointCount = static_cast<std::int32_t>(joints.size());
  doc.JointMapCount += marker.JointCount;
  ++doc.MarkerCount;
  doc.Markers.Append(std::move(marker));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mad_make_examples FOLDER\n");
    return 2;
  }
  MadDocument walk;
  walk.DocumentName = "Walk cycle";
  AddCurve(walk, "Hip_RotateX", 0.35, 0.0);
  AddCurve(walk, "Hip_TranslateY", 0.05, 1.0);
  AddCurve(walk, "Knee_RotateX", 0.6, 0.6);
  // 0 and 1 are the two Hip curves and 2 is the Knee curve, so reordering the calls above means
  // renumbering here.
  AddMarker(walk, "Walk", 0.0f, 1.0f, {{"Hip", {0, 1}}, {"Knee", {2}}});
  AddMarker(walk, "Walk_Start", 0.0f, 0.25f, {{"Hip", {0}}});
  // SaveMadFile is given no path of its own, so the name is set before the call.
  walk.FileName = std::string(argv[1]) + "/walk.MAD";
  MadStatus status = SaveMadFile(walk);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    return 1;
  }
  return 0;
}
