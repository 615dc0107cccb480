#include "CurveGraphBinding.h"

#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AxisTicks.h"
#include "CurveNames.h"
#include "CurvesTab.h"
#include "KeyframeEdits.h"
#include "MadEdit.h"
#include "NumberText.h"
#include "frmMain.h"

namespace orbel::ui {

namespace {

// Tick marks of the keyframe slider at least this many pixels apart.
constexpr double kSliderTickSpacing = 8.0;

// The selected curve, if the list selects one the document holds.
MadCurve* SelectedCurve(frmMain& window) {
  const int selected = window.cboCURVName->ListIndex();
  MadDocument& doc = window.Document();
  if (selected < 0 || selected >= doc.Curves.Size()) return nullptr;
  return &doc.Curves(selected + 1);
}

// Keyframe `number` of the selected curve, if it has one.
MadKeyframe* EditedKeyframe(frmMain& window, int number) {
  MadCurve* curve = SelectedCurve(window);
  if (curve == nullptr || number < 1 || number > std::min(curve->KeyframeCount, curve->Keyframes.Size())) {
    return nullptr;
  }
  return &curve->Keyframes(number);
}

// Tick marks at a 1-2-5 step that keeps them apart on the slider's track.
void SpaceSliderTicks(QSlider& slider) {
  const double span = static_cast<double>(slider.maximum()) - slider.minimum();
  const double track = std::max(slider.width() - 20, 1);
  const int step = WholeTickStep(span * kSliderTickSpacing / track);
  // Setting the same interval would repaint the slider after every action.
  if (slider.tickInterval() != step) slider.setTickInterval(step);
}

// Spaces the slider's ticks again when its width changes.
class SliderTicks : public QObject {
 public:
  explicit SliderTicks(QSlider* slider) : QObject(slider) { slider->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) SpaceSliderTicks(*static_cast<QSlider*>(watched));
    return false;
  }
};

}  // namespace

void BindCurveGraph(frmMain& window) {
  CurveGraph* graph = window.curvesTab->picCURVGraph;
  // The graph reads the selected curve and the slider's keyframe whenever it paints.
  graph->SetSource([&window] {
    CurveGraphInput input;
    input.document = &window.Document();
    const int selected = window.cboCURVName->ListIndex();
    if (selected < 0 || selected >= window.Document().Curves.Size()) return input;
    input.curve = &window.Document().Curves(selected + 1);
    input.listIndex = selected;
    input.shownName = window.cboCURVName->Text();
    input.rotation = IsRotationCurveName(input.shownName);
    input.current = window.sldCURVKeyframes->Value();
    return input;
  });
  graph->SetKeyframeSlider(window.sldCURVKeyframes->Widget());
  new SliderTicks(window.sldCURVKeyframes->Widget());

  // Every press, move, release, key and wheel turn of the graph is one user action.
  graph->SetActionRunner([&window](const std::function<void()>& body) { window.RunUserAction(body); });

  CurveGraphActions actions;
  // A whole drag, from the press to the release, is one step of the history.
  actions.beginEdit = [&window](int number, CurveGraphActions::Edit edit) {
    const QString key = QString::fromStdString(DecimalText(number));
    switch (edit) {
      case CurveGraphActions::Edit::Keyframe:
        window.BeginGesture(QStringLiteral("Drag of Keyframe ") + key);
        break;
      case CurveGraphActions::Edit::InTangent:
        window.BeginGesture(QStringLiteral("Drag of In-Tangent of Keyframe ") + key);
        break;
      case CurveGraphActions::Edit::OutTangent:
        window.BeginGesture(QStringLiteral("Drag of Out-Tangent of Keyframe ") + key);
        break;
    }
  };
  actions.endEdit = [&window] { window.EndGesture(); };
  actions.cancelEdit = [&window] { window.CancelGesture(); };
  actions.moveKeyframe = [&window](int number, double time, double value) {
    if (EditedKeyframe(window, number) == nullptr) return;
    // As typed into the boxes, with the tangents that depend on the keyframe anew.
    MoveKeyframe(window.Document(), window.cboCURVName->ListIndex() + 1, number, time, value, window.Recording());
    window.ShowCurrentKeyframe();
  };
  actions.moveKeyframes = [&window](const std::vector<CurveGraphActions::KeyMove>& moves) {
    if (SelectedCurve(window) == nullptr || moves.empty()) return;
    // One step however many move; each as a drag moves it, in ascending order
    // so that every recomputed tangent sees its neighbours where they end.
    window.BeginGesture(QStringLiteral("Move Keyframes"));
    for (const CurveGraphActions::KeyMove& move : moves) {
      if (EditedKeyframe(window, move.number) == nullptr) continue;
      MoveKeyframe(window.Document(), window.cboCURVName->ListIndex() + 1, move.number, move.time, move.value,
                   window.Recording());
    }
    window.EndGesture();
    window.ShowCurrentKeyframe();
  };
  actions.removeKeyframes = [&window](const std::vector<int>& numbers) { window.RemoveKeyframes(numbers); };
  actions.setTangents = [&window](int number, bool in, bool out, float x, float y) {
    const MadKeyframe* stored = EditedKeyframe(window, number);
    if (stored == nullptr) return;
    MadKeyframe key = *stored;
    if (in) {
      key.InTangentX = x;
      key.InTangentY = y;
    }
    if (out) {
      key.OutTangentX = x;
      key.OutTangentY = y;
    }
    SetKeyframe(window.Document(), window.cboCURVName->ListIndex() + 1, number, key, window.Recording());
    window.ShowCurrentKeyframe();
  };
  actions.pickCurve = [&window](int listIndex) {
    // As the user's pick in the list: the list's click handler runs.
    if (listIndex >= 0 && listIndex < window.cboCURVName->ListCount()) window.cboCURVName->SetListIndex(listIndex);
  };
  graph->SetActions(std::move(actions));
}

void RefreshCurveViews(frmMain& window) {
  CurvesTab& tab = *window.curvesTab;
  tab.picCURVGraph->Refresh();
  QString where;
  if (const MadCurve* curve = SelectedCurve(window)) {
    const int value = window.sldCURVKeyframes->Value();
    // As ShowCurrentKeyframe: a curve with fewer keyframes than the slider's maximum shows none.
    if (curve->KeyframeCount >= window.sldCURVKeyframes->Max()) {
      where = QStringLiteral("Keyframe %1 of %2")
                  .arg(QString::fromStdString(DecimalText(value)),
                       QString::fromStdString(DecimalText(curve->KeyframeCount)));
    }
  }
  tab.lblCURVKeyframeNo->setText(where);
  SpaceSliderTicks(*tab.sldCURVKeyframes);
}

}  // namespace orbel::ui
