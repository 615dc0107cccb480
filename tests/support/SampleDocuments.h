/*
 * Fills documents through the model's own lists rather than from file bytes. Each Add helper
 * builds an element, raises the matching counts and returns the element as appended, so that a
 * caller can go on changing it. Walk combines them into one document full of edge cases.
 */
#pragma once

#include <cstdint>
#include <string>

#include "MadDocument.h"

namespace orbel::test {

// Documents built through the model, keeping every count in step with its list.
struct SampleDocuments {
  static MadKeyframe Key(double time, double value) {
    MadKeyframe k;
    k.Time = time;
    k.Value = value;
    k.InTangentX = 1.0f;
    k.OutTangentX = 1.0f;
    return k;
  }

  static MadCurve& AddCurve(MadDocument& doc, std::string name, std::int32_t keyframes) {
    MadCurve curve;
    curve.Name = std::move(name);
    // Keys lie 1/24 apart and values rise by 0.5 from -1: k = 3 gives time 0.125 and value 0.5.
    for (std::int32_t k = 0; k < keyframes; ++k) curve.Keyframes.Append(Key(k / 24.0, k * 0.5 - 1.0));
    curve.KeyframeCount = keyframes;
    ++doc.CurveCount;
    return doc.Curves.Append(std::move(curve));
  }

  static MadMarker& AddMarker(MadDocument& doc, std::string name, float start, float end) {
    MadMarker marker;
    marker.Name = std::move(name);
    marker.StartTime = start;
    marker.EndTime = end;
    marker.LoopStartTime = start;
    marker.LoopEndTime = end;
    ++doc.MarkerCount;
    return doc.Markers.Append(std::move(marker));
  }

  // `marker` has to be one of `doc`'s own, because the marker's count and the document's totals
  // are raised together.
  static MadJointMap& AddJointMap(MadDocument& doc, MadMarker& marker, std::string name,
                                  std::initializer_list<std::int32_t> indices) {
    MadJointMap jointMap;
    jointMap.Name = std::move(name);
    for (std::int32_t i : indices) jointMap.ChannelIndices.Append(i);
    jointMap.IndexCount = static_cast<std::int32_t>(indices.size());
    ++marker.JointCount;
    ++doc.JointMapCount;
    // The document's total runs over all joint maps: in Walk 2 + 0 + 3 = 5.
    doc.IndexCount += jointMap.IndexCount;
    return marker.JointMaps.Append(std::move(jointMap));
  }

  // Two markers (one without joint maps), three curves (one without keyframes,
  // one rotation curve), names with bytes above 127 and odd float values.
  static MadDocument Walk() {
    MadDocument doc;
    doc.DocumentName = "walk cycle \xE9t\xE9";
    doc.Version = 261;
    doc.FramesPerSecond = 30;
    MadCurve& rotate = AddCurve(doc, "Arm_RotateX", 5);
    rotate.PreInfinity = 1;
    rotate.PostInfinity = -3;
    // -0.0 == 0.0 holds, so a lost sign shows up just in a comparison of bits or bytes.
    rotate.Keyframes(3).Value = -0.0;
    rotate.Keyframes(4).InTangentY = -4.371139e-08f;
    AddCurve(doc, "Empty", 0);
    AddCurve(doc, "Leg_TranslateY \xFF", 2);
    MadMarker& walk = AddMarker(doc, "Walk", 0.0f, 1.25f);
    AddJointMap(doc, walk, "Arm", {0, 2});
    AddJointMap(doc, walk, "Leg", {});
    AddJointMap(doc, walk, "Root", {1, 1, 0});
    // The end, 0.001, lies before the start, 2.5; AddMarker stores the times without ordering
    // them.
    AddMarker(doc, "Idle", 2.5f, 1e-3f);
    return doc;
  }
};

}  // namespace orbel::test
