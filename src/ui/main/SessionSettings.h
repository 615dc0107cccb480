#pragma once

#include <QByteArray>
#include <optional>

namespace orbel::ui {

// What the editor keeps while it runs and forgets when it ends: shared by
// every window of the process, never saved.
struct SessionSettings {
  // The user's choice of the "Snap to frames" toggle; unset until the user
  // makes one.
  std::optional<bool> snapToFrames;
  // The positions of the splitters of the Animation Curves and Animation
  // Markers tabs (QSplitter::saveState), empty until the user moves one.
  QByteArray curvesSplitter;
  QByteArray markersSplitter;
};

SessionSettings& Session();

// Whether key, selection and marker drags land on whole frames of a document
// of this rate: the user's choice, on by default; never without a rate above 0.
bool SnapsToFrames(int framesPerSecond);

}  // namespace orbel::ui
