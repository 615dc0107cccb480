#include "MarkerTimelineBinding.h"

#include <QMenu>
#include <QToolButton>
#include <bit>
#include <cstdint>

#include "MadEdit.h"
#include "MarkerDrag.h"
#include "MarkerTimeline.h"
#include "MarkersTab.h"
#include "NumberText.h"
#include "SessionSettings.h"
#include "frmMain.h"

namespace orbel::ui {

namespace {

// The selected marker's list position, if the document holds it.
int SelectedMarker(frmMain& window) {
  const int selected = window.cboMARKName->ListIndex();
  return selected >= 0 && selected < window.Document().Markers.Size() ? selected : -1;
}

}  // namespace

// The selected marker's four times in their boxes, as a pick shows them:
// with the write-back flag down, so that showing them stores nothing.
void ShowMarkerTimes(frmMain& window) {
  const int selected = SelectedMarker(window);
  if (selected < 0) return;
  const MadMarker& marker = window.Document().Markers(selected + 1);
  const float times[] = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  window.txtMARKTimes[0]->tag = false;
  for (int i = 0; i < 4; ++i) window.txtMARKTimes[i]->SetText(GeneralNumberText(times[i]));
  window.txtMARKTimes[0]->tag = true;
}

QString MarkerDragName(MarkerGrip grip) {
  switch (grip) {
    case MarkerGrip::Start:
      return QStringLiteral("Drag of Start Time");
    case MarkerGrip::End:
      return QStringLiteral("Drag of End Time");
    case MarkerGrip::LoopStart:
      return QStringLiteral("Drag of Loop Start Time");
    case MarkerGrip::LoopEnd:
      return QStringLiteral("Drag of Loop End Time");
    case MarkerGrip::Body:
    case MarkerGrip::None:
      break;
  }
  return QStringLiteral("Drag of Marker");
}

void DragMarkerTimes(frmMain& window, int position, const MarkerTimes& times, const std::array<bool, 4>& changed) {
  if (!window.GestureOpen() || position < 0 || position >= window.Document().Markers.Size()) return;
  // Each step of the drag sets the times anew from where they began: the
  // times it does not move keep their bits, and the step holds one record
  // per moved field however long the drag runs.
  window.ResetGesture();
  for (int field = 0; field < 4; ++field) {
    const std::size_t i = static_cast<std::size_t>(field);
    if (changed[i]) SetMarkerTime(window.Document(), position + 1, field, times[i], window.Recording());
  }
  ShowMarkerTimes(window);
}

void BindMarkerTimeline(frmMain& window) {
  MarkerTimeline* timeline = window.markersTab->picMARKTimeline;
  timeline->SetSource([&window] {
    return MarkerTimelineInput{&window.Document(), window.cboMARKName->ListIndex(), window.CurrentTime(),
                               SnapsToFrames(window.Document().FramesPerSecond)};
  });
  // Every press, move, release, key and wheel turn of the timeline is one user action.
  timeline->SetActionRunner([&window](const std::function<void()>& body) { window.RunUserAction(body); });
  timeline->SetPicker([&window](int position) {
    // As the user's pick in the list: its click handler runs, and with it the
    // whole display chain of the marker.
    if (position >= 0 && position < window.cboMARKName->ListCount()) window.cboMARKName->SetListIndex(position);
  });

  MarkerTimelineActions actions;
  actions.setCurrentTime = [&window](double seconds) { window.SetCurrentTime(seconds); };
  // A whole drag, from the press to the release, is one step of the history.
  actions.beginDrag = [&window](int /*position*/, MarkerGrip grip) { window.BeginGesture(MarkerDragName(grip)); };
  actions.dragTimes = [&window](int position, const MarkerTimes& times, const std::array<bool, 4>& changed) {
    DragMarkerTimes(window, position, times, changed);
  };
  actions.endDrag = [&window] { window.EndGesture(); };
  actions.cancelDrag = [&window] {
    window.CancelGesture();
    ShowMarkerTimes(window);
  };
  actions.setTimeToCurrent = [&window, timeline](int field) {
    const int selected = SelectedMarker(window);
    if (selected < 0 || field < 0 || field > 3 || window.GestureOpen()) return;
    const MadMarker& marker = window.Document().Markers(selected + 1);
    const float now = StoredMarkerTime(window.CurrentTime());
    const float times[] = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
    if (std::bit_cast<std::uint32_t>(times[field]) == std::bit_cast<std::uint32_t>(now)) return;
    // One step, named as the command.
    window.BeginGesture(timeline->SetToCurrentTimeAction(field)->text());
    SetMarkerTime(window.Document(), selected + 1, field, now, window.Recording());
    window.EndGesture();
    ShowMarkerTimes(window);
  };
  timeline->SetActions(std::move(actions));

  // The same commands on the tab, beside the time boxes.
  auto* menu = new QMenu(window.markersTab->cmdMARKCurrentTime);
  menu->setObjectName(QStringLiteral("cmdMARKCurrentTimeMenu"));
  for (int field = 0; field < 4; ++field) menu->addAction(timeline->SetToCurrentTimeAction(field));
  window.markersTab->cmdMARKCurrentTime->setMenu(menu);
}

void RefreshMarkerViews(frmMain& window) { window.markersTab->picMARKTimeline->Refresh(); }

}  // namespace orbel::ui
