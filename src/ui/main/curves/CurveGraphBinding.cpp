#include "CurveGraphBinding.h"

#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <string>
#include <utility>

#include "AngleConversion.h"
#include "AxisTicks.h"
#include "CurveNames.h"
#include "CurvesTab.h"
#include "NumberText.h"
#include "Tangents.h"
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
  slider.setTickInterval(WholeTickStep(span * kSliderTickSpacing / track));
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

  CurveGraphActions actions;
  actions.moveKeyframe = [&window](int number, double time, double value, bool valueAsStored) {
    MadKeyframe* key = EditedKeyframe(window, number);
    if (key == nullptr) return;
    // As typed into the boxes: the time as it is, the value in degrees for a
    // rotation curve; then the tangents of the whole curve anew.
    key->Time = time;
    key->Value = valueAsStored || !IsRotationCurveName(window.cboCURVName->Text()) ? value : DegToRad(value);
    RecomputeTangents(*SelectedCurve(window));
    window.ShowCurrentKeyframe();
    window.RefreshViews();
  };
  actions.setTangents = [&window](int number, bool in, bool out, float x, float y) {
    MadKeyframe* key = EditedKeyframe(window, number);
    if (key == nullptr) return;
    if (in) {
      key->InTangentX = x;
      key->InTangentY = y;
    }
    if (out) {
      key->OutTangentX = x;
      key->OutTangentY = y;
    }
    window.ShowCurrentKeyframe();
    window.RefreshViews();
  };
  actions.restoreKeyframes = [&window](const std::vector<MadKeyframe>& keyframes) {
    MadCurve* curve = SelectedCurve(window);
    if (curve == nullptr) return;
    const int n = std::min(static_cast<int>(keyframes.size()), curve->Keyframes.Size());
    for (int k = 1; k <= n; ++k) curve->Keyframes(k) = keyframes[static_cast<std::size_t>(k) - 1];
    window.ShowCurrentKeyframe();
    window.RefreshViews();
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
