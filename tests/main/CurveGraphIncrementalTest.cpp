// After an edit of the shown curve's keyframes the graph draws again only the
// part of its picture that changed. Whatever it does, the result must be the
// picture a graph drawing everything anew shows: rendered after the edit, the
// two are compared pixel for pixel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MadDocument.h"
#include "Tangents.h"
#include "curves/CurveGraph.h"

namespace orbel::ui {
namespace {

// A document with a wave of `count` keyframes (with noise), its tangents as
// the editor computes them, and two curves related to it by name.
MadDocument WaveDocument(const std::string& name, int count, double timeStep) {
  MadDocument doc;
  unsigned state = 77;
  const auto add = [&](const std::string& curveName, double phase) {
    MadCurve curve;
    curve.Name = curveName;
    for (int k = 0; k < count; ++k) {
      state = state * 1103515245u + 12345u;
      const double noise = static_cast<double>((state >> 16) % 1000) / 4000.0;
      curve.Keyframes.Append(MadKeyframe{k * timeStep, std::sin(k * timeStep * 0.7 + phase) + noise, 0, 0, 0, 0});
    }
    curve.KeyframeCount = count;
    RecomputeTangents(curve);
    doc.Curves.Append(std::move(curve));
  };
  add(name, 0.0);
  const char last = name.back();
  if (last == 'X' || last == 'Y' || last == 'Z') {
    std::string sibling = name;
    sibling.back() = last == 'X' ? 'Y' : 'X';
    add(sibling, 1.0);
  }
  doc.CurveCount = doc.Curves.Size();
  return doc;
}

class CurveGraphIncrementalTest : public ::testing::Test {
 protected:
  std::unique_ptr<CurveGraph> MakeGraph() {
    auto graph = std::make_unique<CurveGraph>();
    graph->SetSource([this] {
      CurveGraphInput input;
      input.document = &doc_;
      input.curve = &doc_.Curves(1);
      input.listIndex = 0;
      input.shownName = doc_.Curves(1).Name;
      input.rotation = rotation_;
      input.current = current_;
      return input;
    });
    graph->resize(900, 420);
    graph->show();
    QApplication::processEvents();
    return graph;
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  MadKeyframe& Key(int number) { return doc_.Curves(1).Keyframes(number); }
  int Count() { return doc_.Curves(1).KeyframeCount; }

  MadDocument doc_;
  bool rotation_ = false;
  int current_ = 1;
};

// The first pixel where two images differ, as text; empty when they are the same.
std::string FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "the sizes differ";
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int differing = 0;
  std::string first;
  for (int row = 0; row < x.height(); ++row) {
    for (int column = 0; column < x.width(); ++column) {
      if (x.pixel(column, row) == y.pixel(column, row)) continue;
      if (differing++ == 0) first = "at (" + std::to_string(column) + ", " + std::to_string(row) + ")";
    }
  }
  return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ, the first " + first;
}

TEST_F(CurveGraphIncrementalTest, AfterAnEditThePictureIsTheOneAFullDrawingGives) {
  struct Curve {
    std::string what;
    std::string name;
    int count;
    double timeStep;
    bool rotation;
    bool zoomed;  // on a tenth of the time around the middle
  };
  const Curve curves[] = {
      {"a dense curve", "Spine_TranslateY", 6000, 1.0 / 30.0, false, false},
      {"a sparse curve", "Spine_TranslateY", 40, 0.25, false, false},
      {"a dense rotation curve with a related one", "Arm_RotateX", 6000, 1.0 / 30.0, true, false},
      {"a dense curve zoomed in", "Spine_TranslateY", 6000, 1.0 / 30.0, false, true},
  };
  struct Edit {
    std::string what;
    std::function<void()> apply;
    bool recompute;  // the tangents too, as the Time and Value boxes do
    bool band;       // on a dense curve, only a band of the picture (if any) drawn again
  };
  const std::vector<Edit> edits = {
      {"a value in the middle", [&] { Key(Count() / 2).Value += 0.01; }, true, true},
      {"the first keyframe's value", [&] { Key(1).Value -= 0.02; }, true, true},
      {"the last keyframe's value", [&] { Key(Count()).Value += 0.02; }, true, true},
      {"a time",
       [&] {
         MadKeyframe& key = Key(Count() / 3);
         key.Time += 0.6 * (Key(Count() / 3 + 1).Time - key.Time);
       },
       true, true},
      {"a hand-set tangent", [&] { Key(Count() / 4).OutTangentY = 0.9f; }, false, true},
      {"two values before one refresh",
       [&] {
         Key(Count() / 5).Value += 0.01;
         Key(Count() / 5 * 4).Value -= 0.01;
       },
       true, true},
      {"a value beyond all others (the view frames it)", [&] { Key(Count() / 2).Value = 40.0; }, true, false},
  };
  for (const Curve& curve : curves) {
    for (const Edit& edit : edits) {
      const std::string what = curve.what + ", " + edit.what;
      doc_ = WaveDocument(curve.name, curve.count, curve.timeStep);
      rotation_ = curve.rotation;
      current_ = curve.count / 2 + 7;
      std::unique_ptr<CurveGraph> edited = MakeGraph();
      CurveRange view = edited->VisibleRange();
      if (curve.zoomed) {
        const double middle = (view.timeMin + view.timeMax) / 2.0;
        const double twentieth = (view.timeMax - view.timeMin) / 20.0;
        view.timeMin = middle - twentieth;
        view.timeMax = middle + twentieth;
        edited->SetVisibleRange(view);
      }
      (void)edited->grab();  // the picture before the edit
      const int fullBuilds = edited->LastPicture().sceneBuilds - edited->LastPicture().bandBuilds;

      edit.apply();
      if (edit.recompute) RecomputeTangents(doc_.Curves(1));
      edited->Refresh();
      Settle();
      const QImage afterEdit = edited->grab().toImage();
      const CurveGraph::Picture picture = edited->LastPicture();

      std::unique_ptr<CurveGraph> fresh = MakeGraph();
      if (curve.zoomed) fresh->SetVisibleRange(view);
      const QImage drawnAnew = fresh->grab().toImage();
      EXPECT_EQ(FirstDifference(afterEdit, drawnAnew), "") << what;
      // What the pictures report matches too.
      EXPECT_EQ(picture.points, fresh->LastPicture().points) << what;
      EXPECT_EQ(picture.runStarts, fresh->LastPicture().runStarts) << what;
      EXPECT_EQ(picture.markers, fresh->LastPicture().markers) << what;
      EXPECT_EQ(picture.range, fresh->LastPicture().range) << what;
      if (curve.count > 1000 && !curve.zoomed) {
        EXPECT_EQ(picture.sceneBuilds - picture.bandBuilds == fullBuilds, edit.band) << what << ": not drawn anew";
      }
    }
  }
}

}  // namespace
}  // namespace orbel::ui
