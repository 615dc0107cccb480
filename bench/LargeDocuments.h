/*
 * Fills a caller's document in place, starting each time from ResetDocument. Lists are sized first
 * and then written through references, with positions counted from 1, while the channel indices
 * stored in joint maps count curves from 0. The count fields are kept by hand beside the lists
 * they describe, so a change to a list's size needs the same change to its count. The values come
 * from Numbers with fixed seeds, so the order and number of draws are part of the result: one draw
 * more or less changes the values after it in that sequence.
 */
#pragma once

// The large generated documents of the file and JSON benchmarks: one nearly
// all keyframes, one nearly all markers. The same document on every run and
// every machine.

#include <cstdint>
#include <cstdio>
#include <string>

#include "MadDocument.h"
#include "SteadyNumbers.h"

namespace orbel::bench {

inline constexpr std::int32_t kKeyframesPerCurve = 16400;
inline constexpr std::int32_t kChannelsPerBone = 6;
inline constexpr std::int32_t kKeyframeDocumentMarkers = 12;
inline constexpr std::int32_t kLargeFramesPerSecond = 30;
static_assert(kKeyframesPerCurve <= 32767, "the editor handles lists of at most 32767 elements");

// Uniform in [-1, 1).
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : steady_(seed) {}
  // Stretches the steady number from [0, 1) to [-1, 1): 0.25 becomes -0.5 and 0.5 becomes 0.
  double Next() { return 2.0 * steady_.Next() - 1.0; }

 private:
  SteadyNumbers steady_;
};

// Bones count from 0. The width of three is a minimum, so bone 7 gives "Bone_007" and bone 1000
// gives "Bone_1000".
inline std::string BoneName(std::int32_t bone) {
  char text[32];
  std::snprintf(text, sizeof text, "Bone_%03d", static_cast<int>(bone));
  return text;
}

// `curveCount` curves "Bone_NNN_<channel>" of 16,400 keyframes each (400 make
// a MAD file of 200 MiB), and 12 markers with one joint map per bone whose
// channel indices point at that bone's curves.
inline void GenerateKeyframeDocument(MadDocument& doc, std::int32_t curveCount) {
  // The order matters: the curve loop takes positions 3 and up as rotations and gives them the
  // smaller step.
  constexpr const char* kChannelNames[kChannelsPerBone] = {"TranslateX", "TranslateY", "TranslateZ",
                                                           "RotateX",    "RotateY",    "RotateZ"};
  // IndexCount and JointMapCount are added to further down, so a document that was filled before
  // must start afresh here.
  ResetDocument(doc);
  doc.DocumentName = "Orbel benchmark document";
  doc.FramesPerSecond = kLargeFramesPerSecond;

  doc.Curves.Resize(curveCount);
  for (std::int32_t c = 1; c <= curveCount; ++c) {
    MadCurve& curve = doc.Curves(c);
    // Six curves in a row share a bone. Curve 8 gives bone 1 and channel 1, so its name is
    // "Bone_001_TranslateY".
    const std::int32_t bone = (c - 1) / kChannelsPerBone;
    const std::int32_t channel = (c - 1) % kChannelsPerBone;
    const bool rotation = channel >= 3;
    curve.Name = BoneName(bone) + "_" + kChannelNames[channel];
    curve.KeyframeCount = kKeyframesPerCurve;
    curve.Keyframes.Resize(kKeyframesPerCurve);
    curve.PreInfinity = c % 5;
    curve.PostInfinity = (c + 2) % 5;
    // Seeded by the curve's own position, so a curve has the same keyframes whatever curveCount
    // is.
    Numbers numbers(static_cast<std::uint64_t>(c));
    const double step = rotation ? 0.02 : 0.25;  // radians or units per frame at most
    double value = 0.0;
    MadKeyframe* key = curve.Keyframes.Data();
    for (std::int32_t k = 0; k < kKeyframesPerCurve; ++k) {
      const double slope = numbers.Next() * step;
      value += slope;
      key[k].Time = static_cast<double>(k) / kLargeFramesPerSecond;
      key[k].Value = value;
      key[k].InTangentX = 1.0f;
      // The slope is per frame and Time is in seconds, so the frame rate turns it into a slope per
      // second: 0.01 becomes 0.3.
      key[k].InTangentY = static_cast<float>(slope * kLargeFramesPerSecond);
      key[k].OutTangentX = 1.0f;
      // A second draw turns the outgoing tangent away from the incoming one by at most a tenth of
      // the step.
      key[k].OutTangentY = static_cast<float>((slope + numbers.Next() * step * 0.1) * kLargeFramesPerSecond);
    }
  }
  doc.CurveCount = curveCount;

  // Rounds up so that leftover curves still get a bone: 400 curves make 67 bones, the last with 4
  // curves.
  const std::int32_t boneCount = (curveCount + kChannelsPerBone - 1) / kChannelsPerBone;
  const float seconds = static_cast<float>(kKeyframesPerCurve) / kLargeFramesPerSecond;
  doc.Markers.Resize(kKeyframeDocumentMarkers);
  for (std::int32_t m = 1; m <= kKeyframeDocumentMarkers; ++m) {
    MadMarker& marker = doc.Markers(m);
    char name[32];
    std::snprintf(name, sizeof name, "Clip_%02d", static_cast<int>(m));
    marker.Name = name;
    // The markers split the whole length evenly, end to end. Each lasts about 45.6 seconds, which
    // leaves room for the half second the loop is drawn in at both ends.
    marker.StartTime = seconds * static_cast<float>(m - 1) / kKeyframeDocumentMarkers;
    marker.EndTime = seconds * static_cast<float>(m) / kKeyframeDocumentMarkers;
    marker.LoopStartTime = marker.StartTime + 0.5f;
    marker.LoopEndTime = marker.EndTime - 0.5f;
    marker.JointCount = boneCount;
    marker.JointMaps.Resize(boneCount);
    for (std::int32_t j = 1; j <= boneCount; ++j) {
      MadJointMap& jointMap = marker.JointMaps(j);
      jointMap.Name = BoneName(j - 1);
      for (std::int32_t ch = 0; ch < kChannelsPerBone; ++ch) {
        const std::int32_t curveIndex = (j - 1) * kChannelsPerBone + ch;  // 0-based curve position
        // Leaves out channels the last bone lacks. With 400 curves, bone 67 would cover 396 to 401
        // and keeps 396 to 399, which is why IndexCount is taken from the list afterwards.
        if (curveIndex < curveCount) jointMap.ChannelIndices.Append(curveIndex);
      }
      jointMap.IndexCount = jointMap.ChannelIndices.Size();
      doc.IndexCount += jointMap.IndexCount;
    }
    doc.JointMapCount += marker.JointCount;
  }
  doc.MarkerCount = kKeyframeDocumentMarkers;
}

// The marker-heavy document: `markerCount` markers "Marker_NNNNN", each with
// 30 joint maps "MNNNNN_JointJJ" of 76 channel indices, and one curve. Every
// name is distinct (20,000 markers make 620,000 names; the indices fill
// about 180 MB of a MAD file).
inline constexpr std::int32_t kHeavyJointMapsPerMarker = 30;
inline constexpr std::int32_t kHeavyIndicesPerJointMap = 76;

inline void GenerateMarkerDocument(MadDocument& doc, std::int32_t markerCount) {
  ResetDocument(doc);
  doc.DocumentName = "Orbel benchmark document, marker-heavy";
  doc.FramesPerSecond = kLargeFramesPerSecond;
  doc.Markers.Resize(markerCount);
  // One sequence runs through all markers in order, so a larger markerCount leaves the earlier
  // markers' indices as they were.
  Numbers numbers(7);
  for (std::int32_t m = 1; m <= markerCount; ++m) {
    MadMarker& marker = doc.Markers(m);
    char name[32];
    std::snprintf(name, sizeof name, "Marker_%05d", static_cast<int>(m));
    marker.Name = name;
    marker.StartTime = static_cast<float>(m);
    marker.EndTime = static_cast<float>(m) + 1.5f;
    marker.LoopStartTime = static_cast<float>(m) + 0.25f;
    marker.LoopEndTime = static_cast<float>(m) + 1.25f;
    marker.JointCount = kHeavyJointMapsPerMarker;
    marker.JointMaps.Resize(kHeavyJointMapsPerMarker);
    for (std::int32_t j = 1; j <= kHeavyJointMapsPerMarker; ++j) {
      MadJointMap& jointMap = marker.JointMaps(j);
      std::snprintf(name, sizeof name, "M%05d_Joint%02d", static_cast<int>(m), static_cast<int>(j));
      jointMap.Name = name;
      jointMap.IndexCount = kHeavyIndicesPerJointMap;
      jointMap.ChannelIndices.Resize(kHeavyIndicesPerJointMap);
      // The sum lies in [0, 2), so the indices run from 0 to 32765. Only 0 names the single curve
      // added below.
      for (std::int32_t& index : jointMap.ChannelIndices)
        index = static_cast<std::int32_t>((numbers.Next() + 1.0) * 16383.0);
    }
  }
  doc.MarkerCount = markerCount;
  doc.JointMapCount = markerCount * kHeavyJointMapsPerMarker;
  // Each marker adds 2280 indices, so even 32767 markers give 74,708,760, well within 32 bits.
  doc.IndexCount = doc.JointMapCount * kHeavyIndicesPerJointMap;
  doc.Curves.Resize(1);
  doc.Curves(1).Name = "Root_TranslateX";
  doc.CurveCount = 1;
}

}  // namespace orbel::bench
