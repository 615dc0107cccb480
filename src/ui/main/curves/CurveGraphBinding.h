#pragma once

namespace orbel::ui {

class frmMain;

// Ties the graph of the Animation Curves tab to the window: what it shows
// (the selected curve, the slider's keyframe, the document's markers and
// curves), and the edits made in it. A dragged keyframe or handle is written
// into the document field by field, as the edit boxes write typed values; the
// boxes then show the keyframe again with their write-back flags cleared.
void BindCurveGraph(frmMain& window);

// Brings the graph, the "Keyframe n of N" label and the slider's tick marks
// up to date with the document; the window runs it after every handler.
void RefreshCurveViews(frmMain& window);
// Readies the curve graph's first paint while it is hidden (its page laid
// out), so that the first switch to the Animation Curves tab costs no more
// than the next.
void PrepareCurveViews(frmMain& window);

}  // namespace orbel::ui
