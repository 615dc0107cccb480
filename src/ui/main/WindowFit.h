#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace orbel::ui {

// The frame a window manager draws around a window (title bar and borders),
// for as long as the window's own is not known: until the window is shown,
// and on X11 until the window manager has decorated it. A little more than
// the common desktops draw, so that a window sized with it fits.
inline constexpr QMargins kFrameEstimate{8, 40, 8, 8};

// The size of a window (without its frame) to open with: `wanted`, but no
// larger than leaves the window with its `frame` on the `available` area of
// the screen, and never smaller than `least`, what its layout needs.
QSize OpeningSize(QSize wanted, QSize least, const QRect& available, const QMargins& frame);

// Where a window whose frame covers `frame` goes so that the frame lies on
// the `available` area, moved as little as that takes: the new top left
// corner of the frame. A frame larger than the area keeps to its top left.
QPoint PlaceWithin(const QRect& frame, const QRect& available);

}  // namespace orbel::ui
