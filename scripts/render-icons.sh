#!/usr/bin/env bash
# Renders the program's icon files again from data/icons/orbel.svg:
# data/icons/png/orbel-SIZE.png and the Windows icon file data/icons/orbel.ico
# (the sizes are listed in cmake/Icons.cmake). Builds orbel_render_icon in
# build/release (configured from the preset release when it is not there yet).
# Run it after changing the SVG or the sizes, and commit what it writes; the
# test icons_up_to_date fails while the files are out of date.
#
#   bash scripts/render-icons.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build/release
[ -f "$tree/CMakeCache.txt" ] || cmake --preset release >/dev/null
cmake --build "$tree" --target orbel_render_icon
rm -f data/icons/png/orbel-*.png
cmake -DRENDER="$tree/tools/iconrender/orbel_render_icon" -DSVG=data/icons/orbel.svg -DOUT=data/icons \
  -P cmake/RenderIcons.cmake
git status --short -- data/icons || true
