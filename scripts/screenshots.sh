#!/usr/bin/env bash
# Takes the screenshots of docs/images/ with the editor in a virtual X server:
# a small walk (three hip rotations, a knee rotation, four markers) is built
# with madtool from docs/images/screenshot-document.awk, opened in the editor,
# clicked through with xdotool and captured with ImageMagick's import.
#
#   bash scripts/screenshots.sh [OUTPUT_FOLDER]    (default: docs/images)
#
# Needs xvfb-run, xdotool and ImageMagick (Debian: xvfb xdotool imagemagick).
# The clicks are at fixed places of the window as it opens (1000x760) in Qt's
# Fusion style. There is no window manager: the window opens at the top left
# of a screen with room for the frame it leaves for one, and the captures are
# of the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(cd "${1:-$root/docs/images}" && pwd)"
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target orbel madtool >/dev/null

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
LC_ALL=C awk -f "$root/docs/images/screenshot-document.awk" >"$work/walk.json"
"$build/tools/madtool/madtool" build "$work/walk.json" "$work/walk.MAD"

cat >"$work/shoot.sh" <<SHOOT
set -euo pipefail
"$build/src/app/orbel" "$work/walk.MAD" &
editor=\$!
trap 'kill \$editor' EXIT
sleep 2
click() { xdotool mousemove "\$1" "\$2" click 1; sleep 0.6; }
shoot() { import -window root -crop 1000x760+0+0 +repage "\$1"; }
# Animation Curves: find Hip_RotateX by typing in the list, then pick its sixth keyframe in the graph.
click 300 32
click 300 62
xdotool type --delay 50 "hip_rotatex"
xdotool key Return
sleep 0.6
click 457 525
shoot "$out/curves-tab.png"
# Animation Markers: pick Turn_Left on the timeline.
click 165 32
click 600 355
shoot "$out/marker-timeline.png"
# The marker timeline: the playhead put on frame 22, then Turn_Left's end edge
# dragged to it and held while the screenshot is taken; Escape takes it back.
click 899 293
xdotool mousemove 840 352 mousedown 1
sleep 0.3
for x in 850 870 890 899; do xdotool mousemove "\$x" 353; sleep 0.15; done
sleep 0.6
shoot "$out/timeline-bar-drag.png"
xdotool key Escape mouseup 1
SHOOT
xvfb-run -a -s "-screen 0 1016x808x24" bash "$work/shoot.sh"
echo "Screenshots in $out"
