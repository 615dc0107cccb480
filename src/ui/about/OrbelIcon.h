#pragma once

#include <QIcon>

namespace orbel::ui {

// The program's icon, made of the PNGs of the resource (:/orbel/png), one
// file for each size, so that every place gets an image drawn for its size
// where there is one. No SVG module is needed to show it.
QIcon OrbelIcon();

}  // namespace orbel::ui
