#pragma once

#include <QString>
#include <array>

#include "MarkerDrag.h"

namespace orbel::ui {

class frmMain;

// Ties the marker timeline of the Animation Markers tab to the window: it
// shows the document's markers with the selection of the marker list, and a
// click on a row picks that marker in the list as the user's pick does.
void BindMarkerTimeline(frmMain& window);

// Brings the timeline up to date; the window runs it after every handler.
void RefreshMarkerViews(frmMain& window);

// A drag of a marker's bar, on the timeline or on the curve graph's strip:
// its name in the history; one step of it, the times set anew from where the
// drag began (the fields not `changed` keep their bits); the selected
// marker's times in their boxes again.
QString MarkerDragName(MarkerGrip grip);
void DragMarkerTimes(frmMain& window, int position, const MarkerTimes& times, const std::array<bool, 4>& changed);
void ShowMarkerTimes(frmMain& window);

}  // namespace orbel::ui
