#pragma once

// Documents shaped like an animator's skeleton, for the madtool batch commands
// and their benchmarks: joints named in left/right pairs around a spine, six
// channels per joint (TranslateX/Y/Z, RotateX/Y/Z), one curve per channel, and
// the markers Idle, Walk and Run, each with one joint map per joint whose six
// channel indices point at that joint's curves.
//
//   SkeletonDocument(40, 161)   the 40-joint skeleton, 161 keys per curve
//   SkeletonDocument(300, 556)  300 joints, 1800 curves, about a million keys

#include <cmath>
#include <string>
#include <vector>

#include "MadDocument.h"
#include "Tangents.h"

namespace orbel::bench {

inline constexpr const char* kSkeletonChannels[6] = {"TranslateX", "TranslateY", "TranslateZ",
                                                     "RotateX",    "RotateY",    "RotateZ"};

// Joint names: Root, Spine1.., and pairs L_Arm1/R_Arm1, L_Leg1/R_Leg1, ...
inline std::vector<std::string> SkeletonJointNames(int joints) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(joints));
  names.emplace_back("Root");
  int spine = 0;
  int pair = 0;
  static constexpr const char* kLimbs[4] = {"Arm", "Leg", "Hand", "Finger"};
  while (static_cast<int>(names.size()) < joints) {
    if (static_cast<int>(names.size()) % 10 == 1 || static_cast<int>(names.size()) + 1 == joints) {
      names.push_back("Spine" + std::to_string(++spine));
      continue;
    }
    const std::string limb = std::string(kLimbs[pair % 4]) + std::to_string(pair / 4);
    names.push_back("L_" + limb);
    names.push_back("R_" + limb);
    ++pair;
  }
  names.resize(static_cast<std::size_t>(joints));
  return names;
}

inline MadDocument SkeletonDocument(int joints, int keysPerCurve, double framesPerSecond = 30.0) {
  MadDocument doc;
  doc.DocumentName = "skeleton";
  doc.FramesPerSecond = static_cast<int32_t>(framesPerSecond);
  const std::vector<std::string> names = SkeletonJointNames(joints);
  doc.Curves.Reserve(names.size() * 6);
  for (std::size_t j = 0; j < names.size(); ++j) {
    for (int c = 0; c < 6; ++c) {
      MadCurve curve;
      curve.Name = names[j] + "_" + kSkeletonChannels[c];
      curve.Keyframes.Reserve(static_cast<std::size_t>(keysPerCurve));
      for (int k = 0; k < keysPerCurve; ++k) {
        MadKeyframe key;
        key.Time = k / framesPerSecond;
        const double phase = static_cast<double>(j) * 0.37 + c * 1.1;
        key.Value = (c < 3 ? 10.0 : 0.8) * std::sin(k / 9.0 + phase) + 0.1 * std::cos(k / 2.3 + phase);
        curve.Keyframes.Append(key);
      }
      curve.KeyframeCount = keysPerCurve;
      RecomputeTangents(curve);
      doc.Curves.Append(std::move(curve));
    }
  }
  doc.CurveCount = doc.Curves.Size();

  const float length = static_cast<float>((keysPerCurve - 1) / framesPerSecond);
  const char* markerNames[3] = {"Idle", "Walk", "Run"};
  for (int m = 0; m < 3; ++m) {
    MadMarker marker;
    marker.Name = markerNames[m];
    marker.StartTime = length * static_cast<float>(m) / 3.0f;
    marker.EndTime = length * static_cast<float>(m + 1) / 3.0f;
    marker.LoopStartTime = marker.StartTime;
    marker.LoopEndTime = marker.EndTime;
    for (std::size_t j = 0; j < names.size(); ++j) {
      MadJointMap jointMap;
      jointMap.Name = names[j];
      for (int c = 0; c < 6; ++c) jointMap.ChannelIndices.Append(static_cast<int32_t>(j) * 6 + c);
      jointMap.IndexCount = 6;
      marker.JointMaps.Append(std::move(jointMap));
    }
    marker.JointCount = marker.JointMaps.Size();
    doc.Markers.Append(std::move(marker));
  }
  doc.MarkerCount = 3;
  doc.JointMapCount = static_cast<int32_t>(3 * names.size());
  doc.IndexCount = static_cast<int32_t>(18 * names.size());
  return doc;
}

}  // namespace orbel::bench
