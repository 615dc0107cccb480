#include "CurveGraphBinding.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AxisTicks.h"
#include "CurveNames.h"
#include "CurvesTab.h"
#include "FrameTimes.h"
#include "KeyframeEdits.h"
#include "KeyframeText.h"
#include "MadEdit.h"
#include "NumberText.h"
#include "RotationCurves.h"
#include "SessionSettings.h"
#include "frmMain.h"
#include "markers/MarkerTimelineBinding.h"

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

// The clipboard's forms of keyframes: the JSON of madtool's dump, and a
// table for spreadsheets and text editors.
constexpr const char* kJsonType = "application/json";

// Keyframes `numbers` of the selected curve to the clipboard, their times
// relative to the first one's.
bool CopyKeyframes(frmMain& window, const std::vector<int>& numbers) {
  const MadCurve* curve = SelectedCurve(window);
  if (curve == nullptr || numbers.empty()) return false;
  std::vector<MadKeyframe> keys;
  keys.reserve(numbers.size());
  for (int number : numbers) {
    if (const MadKeyframe* key = EditedKeyframe(window, number)) keys.push_back(*key);
  }
  if (keys.empty()) return false;
  const std::string shown = window.cboCURVName->Text();
  const std::string json = KeyframesJson(keys, curve->Name, IsRotationCurveName(shown));
  const std::string table = KeyframesTable(keys);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kJsonType), QByteArray(json.data(), static_cast<qsizetype>(json.size())));
  data->setText(QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size())));
  QGuiApplication::clipboard()->setMimeData(data);
  return true;
}

// The clipboard's keyframes pasted with the first at `time`.
std::vector<int> PasteFromClipboard(frmMain& window, double time) {
  if (SelectedCurve(window) == nullptr) return {};
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  QByteArray text;
  if (data != nullptr && data->hasFormat(QString::fromLatin1(kJsonType))) {
    text = data->data(QString::fromLatin1(kJsonType));
  } else if (data != nullptr && data->hasText()) {
    text = data->text().toUtf8();
  }
  const KeyframeTextRead read =
      ReadKeyframeText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (!read.ok()) {
    window.Refuse("The clipboard holds no keyframes to paste. " + read.error);
    return {};
  }
  std::vector<MadKeyframe> keys = read.keys;
  for (MadKeyframe& key : keys) key.Time += time;
  return window.PasteKeyframes(keys, QStringLiteral("Paste Keyframes"));
}

}  // namespace

void BindCurveGraph(frmMain& window) {
  CurveGraph* graph = window.curvesTab->picCURVGraph;
  // The graph reads the selected curve and the slider's keyframe whenever it paints.
  graph->SetSource([&window] {
    CurveGraphInput input;
    input.document = &window.Document();
    input.currentTime = window.CurrentTime();
    input.snap = SnapsToFrames(window.Document().FramesPerSecond);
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
      case CurveGraphActions::Edit::Keyframes:
        window.BeginGesture(QStringLiteral("Drag of Keyframes"));
        break;
      case CurveGraphActions::Edit::Scale:
        window.BeginGesture(QStringLiteral("Scale of Keyframes"));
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
  actions.dragKeyframes = [&window](const std::vector<CurveGraphActions::KeyMove>& moves) {
    if (SelectedCurve(window) == nullptr || !window.GestureOpen()) return;
    // Each step of the drag sets the keyframes anew from where they began, so
    // the drag holds one record per field however long it runs.
    window.ResetGesture();
    for (const CurveGraphActions::KeyMove& move : moves) {
      if (EditedKeyframe(window, move.number) == nullptr) continue;
      MoveKeyframe(window.Document(), window.cboCURVName->ListIndex() + 1, move.number, move.time, move.value,
                   window.Recording());
    }
    window.ShowCurrentKeyframe();
  };
  const auto setRecords = [&window](const std::vector<CurveGraphActions::KeyRecord>& records) {
    for (const CurveGraphActions::KeyRecord& record : records) {
      if (EditedKeyframe(window, record.number) == nullptr) continue;
      SetKeyframe(window.Document(), window.cboCURVName->ListIndex() + 1, record.number, record.key,
                  window.Recording());
    }
  };
  actions.dragRecords = [&window, setRecords](const std::vector<CurveGraphActions::KeyRecord>& records) {
    if (SelectedCurve(window) == nullptr || !window.GestureOpen()) return;
    window.ResetGesture();
    setRecords(records);
    window.ShowCurrentKeyframe();
  };
  actions.setKeyframes = [&window, setRecords](const QString& name,
                                               const std::vector<CurveGraphActions::KeyRecord>& records) {
    if (SelectedCurve(window) == nullptr || records.empty() || window.GestureOpen()) return;
    window.BeginGesture(name);
    setRecords(records);
    window.EndGesture();
    window.ShowCurrentKeyframe();
  };
  actions.insertKeyframe = [&window](const MadKeyframe& key) {
    const std::vector<int> numbers = window.PasteKeyframes({key}, QStringLiteral("Insert Keyframe"));
    return numbers.empty() ? 0 : numbers.front();
  };
  actions.removeKeyframes = [&window](const std::vector<int>& numbers) { window.RemoveKeyframes(numbers); };
  actions.copyKeyframes = [&window](const std::vector<int>& numbers) { CopyKeyframes(window, numbers); };
  actions.cutKeyframes = [&window](const std::vector<int>& numbers) {
    if (CopyKeyframes(window, numbers)) window.RemoveKeyframes(numbers, QStringLiteral("Cut Keyframes"));
  };
  actions.pasteKeyframes = [&window](double time) { return PasteFromClipboard(window, time); };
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
  actions.setCurrentTime = [&window](double seconds) { window.SetCurrentTime(seconds); };
  actions.pickMarker = [&window](int position) {
    // As the user's pick in the Markers tab's list: its click handler runs.
    if (position >= 0 && position < window.cboMARKName->ListCount()) window.cboMARKName->SetListIndex(position);
  };
  // The strip's bars shaped as the timeline's are: one step a drag.
  actions.beginMarkerDrag = [&window](int /*position*/, MarkerGrip part) { window.BeginGesture(MarkerDragName(part)); };
  actions.dragMarkerTimes = [&window](int position, const MarkerTimes& times, const std::array<bool, 4>& changed) {
    DragMarkerTimes(window, position, times, changed);
  };
  actions.endMarkerDrag = [&window] { window.EndGesture(); };
  actions.cancelMarkerDrag = [&window] {
    window.CancelGesture();
    ShowMarkerTimes(window);
  };
  graph->SetActions(std::move(actions));
}

void PrepareCurveViews(frmMain& window) { window.curvesTab->picCURVGraph->PrepareHidden(); }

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
      // Where it lies in time: its frame, or its seconds between frames.
      if (value >= 1 && value <= curve->Keyframes.Size()) {
        const double time = curve->Keyframes(value).Time;
        if (const std::optional<double> frame = WholeFrameOf(time, window.Document().FramesPerSecond)) {
          where += QStringLiteral(" · frame ") + QString::fromStdString(ShortFixedText(*frame, 0));
        } else {
          where += QStringLiteral(" · ") + QString::fromStdString(ShortFixedText(time, 4)) + QStringLiteral(" s");
        }
      }
    }
  }
  tab.lblCURVKeyframeNo->setText(where);
  SpaceSliderTicks(*tab.sldCURVKeyframes);
}

}  // namespace orbel::ui
