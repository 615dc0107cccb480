#pragma once

namespace orbel::ui {

class frmMain;

// Ties the marker timeline of the Animation Markers tab to the window: it
// shows the document's markers with the selection of the marker list, and a
// click on a row picks that marker in the list as the user's pick does.
void BindMarkerTimeline(frmMain& window);

// Brings the timeline up to date; the window runs it after every handler.
void RefreshMarkerViews(frmMain& window);

}  // namespace orbel::ui
