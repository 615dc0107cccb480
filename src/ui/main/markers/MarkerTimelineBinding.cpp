#include "MarkerTimelineBinding.h"

#include "MarkerTimeline.h"
#include "MarkersTab.h"
#include "SessionSettings.h"
#include "frmMain.h"

namespace orbel::ui {

void BindMarkerTimeline(frmMain& window) {
  MarkerTimeline* timeline = window.markersTab->picMARKTimeline;
  timeline->SetSource([&window] {
    return MarkerTimelineInput{&window.Document(), window.cboMARKName->ListIndex(), window.CurrentTime(),
                               SnapsToFrames(window.Document().FramesPerSecond)};
  });
  // Every press, move, release and wheel turn of the timeline is one user action.
  timeline->SetActionRunner([&window](const std::function<void()>& body) { window.RunUserAction(body); });
  timeline->SetPicker([&window](int position) {
    // As the user's pick in the list: its click handler runs, and with it the
    // whole display chain of the marker.
    if (position >= 0 && position < window.cboMARKName->ListCount()) window.cboMARKName->SetListIndex(position);
  });
}

void RefreshMarkerViews(frmMain& window) { window.markersTab->picMARKTimeline->Refresh(); }

}  // namespace orbel::ui
