#pragma once

// The two large documents of the write benchmarks, about 192 MB each as MAD
// files: one nearly all keyframes, one nearly all channel indices. Both are
// the same on every run and every machine.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "MadDocument.h"
#include "SteadyNumbers.h"

namespace orbel::bench {

// `prefix` followed by `number` written with at least `digits` digits.
inline std::string NumberedName(std::string_view prefix, int number, int digits) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, number).ptr;
  std::string name(prefix);
  for (auto length = end - text; length < digits; ++length) name += '0';
  return name.append(text, end);
}

// 400 curves "Bone_NNN_Channel" of 15,000 keyframes each (a capture-like walk
// with its tangents) and one marker: 192,013,948 bytes, all but 0.01 % of
// them keyframes.
inline constexpr int kKeyframeCurves = 400;
inline constexpr int kKeyframesPerCurve = 15'000;

inline MadDocument KeyframeHeavyDocument() {
  MadDocument doc;
  doc.DocumentName = "Orbel write benchmark, keyframes";
  doc.FramesPerSecond = 30;
  doc.Curves.Resize(kKeyframeCurves);
  for (int c = 1; c <= kKeyframeCurves; ++c) {
    MadCurve& curve = doc.Curves(c);
    curve.Name = NumberedName("Bone_", (c - 1) / 6, 3) + (c % 2 == 0 ? "_RotateY" : "_TranslateX");
    curve.KeyframeCount = kKeyframesPerCurve;
    curve.Keyframes.Resize(kKeyframesPerCurve);
    curve.PreInfinity = c % 5;
    curve.PostInfinity = (c + 2) % 5;
    SteadyNumbers numbers(static_cast<std::uint64_t>(c));
    double value = 0.0;
    MadKeyframe* key = curve.Keyframes.Data();
    for (int k = 0; k < kKeyframesPerCurve; ++k) {
      const double slope = (numbers.Next() - 0.5) * 0.2;
      value += slope;
      key[k] = {k / 30.0, value, 1.0f, static_cast<float>(slope * 30), 1.0f, static_cast<float>(slope * 31)};
    }
  }
  doc.CurveCount = kKeyframeCurves;
  MadMarker& marker = doc.Markers.Append({});
  marker.Name = "Take_01";
  marker.EndTime = marker.LoopEndTime = static_cast<float>(kKeyframesPerCurve) / 30.0f;
  doc.MarkerCount = 1;
  return doc;
}

// 32767 markers "Marker_NNNNN" (as many as the editor's lists hold), each
// with 14 joint maps "Marker_NNNNN_JointJJ" of 97 channel indices:
// 44,497,586 indices, about one in thirty a curve of the 1000 without
// keyframes, the others -1 or past them; 192,533,239 bytes.
inline constexpr int kHeavyMarkers = 32'767;
inline constexpr int kHeavyJointMaps = 14;
inline constexpr int kHeavyIndices = 97;
inline constexpr int kHeavyCurves = 1000;

inline MadDocument MarkerHeavyDocument() {
  MadDocument doc;
  doc.DocumentName = "Orbel write benchmark, markers";
  doc.FramesPerSecond = 30;
  doc.Markers.Resize(kHeavyMarkers);
  SteadyNumbers numbers(7);
  for (int m = 1; m <= kHeavyMarkers; ++m) {
    MadMarker& marker = doc.Markers(m);
    marker.Name = NumberedName("Marker_", m, 5);
    marker.StartTime = static_cast<float>(m);
    marker.EndTime = static_cast<float>(m) + 1.5f;
    marker.LoopStartTime = static_cast<float>(m) + 0.25f;
    marker.LoopEndTime = static_cast<float>(m) + 1.25f;
    marker.JointCount = kHeavyJointMaps;
    marker.JointMaps.Resize(kHeavyJointMaps);
    for (int j = 1; j <= kHeavyJointMaps; ++j) {
      MadJointMap& jointMap = marker.JointMaps(j);
      jointMap.Name = NumberedName(marker.Name + "_Joint", j, 2);
      jointMap.IndexCount = kHeavyIndices;
      jointMap.ChannelIndices.Resize(kHeavyIndices);
      for (std::int32_t& index : jointMap.ChannelIndices)
        index = static_cast<std::int32_t>(numbers.Next() * kHeavyCurves * 30) - 1;  // some -1, some past the curves
    }
  }
  doc.MarkerCount = kHeavyMarkers;
  doc.JointMapCount = kHeavyMarkers * kHeavyJointMaps;
  doc.IndexCount = doc.JointMapCount * kHeavyIndices;
  doc.Curves.Resize(kHeavyCurves);
  for (int c = 1; c <= kHeavyCurves; ++c) doc.Curves(c).Name = NumberedName("Curve_", c, 4);
  doc.CurveCount = kHeavyCurves;
  return doc;
}

}  // namespace orbel::bench
