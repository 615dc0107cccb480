#pragma once

// The large document the widget benchmarks work on: 32767 curves and 32767
// markers. Curve 1 has 32767 keyframes, every other curve 2. Every marker has 3
// joint maps of one channel index each, drawn from 2000 distinct joint names,
// except marker 2, which has 1000 joint maps of 30 channel indices each. Every
// channel index names an existing curve, so no link warning comes up.

#include <cmath>
#include <string>

#include "MadDocument.h"

namespace orbel::bench {

constexpr int kBigCount = 32767;
constexpr int kWideMarker = 2;  // position of the 1000 x 30 marker
constexpr int kWideJointMaps = 1000;
constexpr int kWideIndices = 30;

inline MadDocument BigDocument() {
  MadDocument doc;
  doc.DocumentName = "big";
  doc.Version = 1;
  doc.FramesPerSecond = 30;
  doc.Curves.Reserve(kBigCount);
  for (int c = 1; c <= kBigCount; ++c) {
    MadCurve curve;
    curve.Name = "Bone_" + std::to_string(c % 700) + (c % 3 == 0 ? "_RotateX" : "_TranslateY") + std::to_string(c);
    const int keys = c == 1 ? kBigCount : 2;
    curve.Keyframes.Reserve(static_cast<std::size_t>(keys));
    for (int k = 0; k < keys; ++k) {
      MadKeyframe key;
      key.Time = k / 30.0;
      key.Value = std::sin(k / 700.0) * 3.0;
      curve.Keyframes.Append(key);
    }
    curve.KeyframeCount = keys;
    doc.Curves.Append(std::move(curve));
  }
  doc.CurveCount = kBigCount;

  doc.Markers.Reserve(kBigCount);
  int joints = 0;
  int indices = 0;
  for (int m = 1; m <= kBigCount; ++m) {
    MadMarker marker;
    marker.Name = "Marker_" + std::to_string(m);
    marker.EndTime = 1.0f;
    marker.LoopEndTime = 1.0f;
    const int jointMaps = m == kWideMarker ? kWideJointMaps : 3;
    const int perJoint = m == kWideMarker ? kWideIndices : 1;
    for (int j = 0; j < jointMaps; ++j) {
      MadJointMap jointMap;
      jointMap.Name = "Joint_" + std::to_string((m * 3 + j) % 2000);
      for (int k = 0; k < perJoint; ++k) jointMap.ChannelIndices.Append((m + 37 * j + k) % kBigCount);
      jointMap.IndexCount = perJoint;
      indices += perJoint;
      marker.JointMaps.Append(std::move(jointMap));
    }
    marker.JointCount = jointMaps;
    joints += jointMaps;
    doc.Markers.Append(std::move(marker));
  }
  doc.MarkerCount = kBigCount;
  doc.JointMapCount = joints;
  doc.IndexCount = indices;
  return doc;
}

}  // namespace orbel::bench
