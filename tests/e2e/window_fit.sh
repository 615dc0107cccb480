#!/usr/bin/env bash
# Starts the built editor on a screen of the given size in a real X server
# with a window manager (openbox), as a user would, and checks that the whole
# main window, title bar to bottom edge, is on the screen, and that it is as
# large as the screen allows up to its opening size of 1000 x 760.
# Usage: window_fit.sh ORBEL_BINARY MAD_FILE WIDTHxHEIGHT   (runs itself under xvfb-run)
# Exits 77 (skipped) without openbox.
set -euo pipefail

orbel="$1"
file="$2"
screen="$3"
width="${screen%x*}"
height="${screen#*x}"

command -v openbox >/dev/null || { echo "SKIPPED: openbox is not installed"; exit 77; }
if [ -z "${DISPLAY:-}" ] || [ -z "${WINDOW_FIT_SCREEN:-}" ]; then
  WINDOW_FIT_SCREEN="$screen" exec xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" "$@"
fi

work="$(mktemp -d)"
trap 'kill "${pid:-0}" "${wm:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAILED on $screen: $*"; exit 1; }

# The window manager, running once it has claimed the screen.
HOME="$work" openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

"$orbel" "$file" &
pid=$!
main=""
for _ in $(seq 1 300); do
  main="$(xdotool search --onlyvisible --name 'Orbel$' 2>/dev/null | head -n 1)" && [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || fail "no main window"

# The window's place and size and its frame, once they have stopped changing.
geometry() {
  local info extents
  info="$(xwininfo -id "$main")"
  extents="$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')"
  echo "$(awk -F: '/Absolute upper-left X/ {x=$2} /Absolute upper-left Y/ {y=$2} /Width/ {w=$2} /Height/ {h=$2}
                 END {printf "%d %d %d %d", x, y, w, h}' <<<"$info") ${extents//,/ }"
}
last=""
for _ in $(seq 1 50); do
  now="$(geometry)"
  [ "$(wc -w <<<"$now")" -eq 8 ] && [ "$now" = "$last" ] && break
  last="$now"
  sleep 0.2
done
read -r x y w h left right top bottom <<<"$now" || fail "no frame extents: $now"

frame_left=$((x - left))
frame_top=$((y - top))
frame_right=$((x + w + right))
frame_bottom=$((y + h + bottom))
echo "screen ${width}x${height}: window ${w}x${h} at ${x},${y}, frame ${left},${right},${top},${bottom}"
[ "$frame_left" -ge 0 ] && [ "$frame_top" -ge 0 ] || fail "the frame starts at $frame_left,$frame_top, off the screen"
[ "$frame_right" -le "$width" ] || fail "the frame ends at x $frame_right, past the screen's $width"
[ "$frame_bottom" -le "$height" ] || fail "the frame ends at y $frame_bottom, past the screen's $height"
# As large as the screen leaves room for, up to the opening size.
room_width=$((width - left - right))
room_height=$((height - top - bottom))
[ "$w" -eq $((room_width < 1000 ? room_width : 1000)) ] || fail "the window is $w wide, not as wide as there is room for"
[ "$h" -eq $((room_height < 760 ? room_height : 760)) ] || fail "the window is $h high, not as high as there is room for"
kill -0 "$pid" 2>/dev/null || fail "the editor ended"
echo "ok: the whole window is on the ${width}x${height} screen, as large as it allows"
