#!/usr/bin/env bash
# Starts the built editor in a real X server, as a user would:
#  - with a valid MAD file it shows its main window and keeps running;
#  - with an empty file it shows the "zero length file" message box, never its
#    main window, and ends once the message is confirmed;
#  - with the words of a file name that contains an apostrophe and a Qt option
#    it opens that file.
# Usage: editor_start.sh ORBEL_BINARY VALID_MAD_FILE   (runs itself under xvfb-run)
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

orbel="$1"
valid="$2"
work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Prints the visible top-level window of the program of the given type, if
# there is one: the main window (NORMAL), titled with its document's name and
# then Orbel, or a message box (DIALOG), titled Orbel.
find_window() {
  local id name='^Orbel$'
  [ "$1" = NORMAL ] && name='Orbel$'
  for id in $(xdotool search --onlyvisible --name "$name" 2>/dev/null); do
    # The first type is the window's own; Qt lists NORMAL after it as a fallback.
    if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "= _NET_WM_WINDOW_TYPE_$1\b"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Waits up to thirty seconds for such a window (a loaded machine starts slowly).
wait_for_window() {
  for _ in $(seq 1 300); do
    find_window "$1" && return 0
    sleep 0.1
  done
  return 1
}

fail() { echo "FAILED: $*"; exit 1; }

# 1. A valid file: the main window comes up and the program keeps running.
"$orbel" "$valid" &
pid=$!
main="$(wait_for_window NORMAL)" || fail "no main window for $valid"
kill -0 "$pid" 2>/dev/null || fail "the editor ended with a valid file"
title="$(xdotool getwindowname "$main")"
[ "$title" = "$(basename "$valid") — Orbel" ] || fail "the main window is titled '$title'"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "ok: started with a valid file, the main window is shown"

# 2. An empty file: the message, no main window, and the end after OK.
: > "$work/empty.MAD"
"$orbel" "$work/empty.MAD" &
pid=$!
box="$(wait_for_window DIALOG)" || fail "no message box for an empty file"
for _ in $(seq 1 10); do
  find_window NORMAL >/dev/null && fail "the main window was shown for an empty file"
  sleep 0.1
done
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the editor did not end after the message"
status=0
wait "$pid" || status=$?
[ "$status" -ne 0 ] || fail "the editor reported success for an empty file"
[ -e "$work/empty.MAD" ] && [ ! -s "$work/empty.MAD" ] || fail "the empty file was changed"
echo "ok: started with an empty file, the message is shown and the editor ends"
# 3. A name with an apostrophe and a word Qt takes for one of its options,
#    passed as three words: the words joined name the file, which opens.
cp "$valid" "$work/Bob's -reverse walk.MAD"
"$orbel" "$work/Bob's" -reverse "walk.MAD" &
pid=$!
wait_for_window NORMAL >/dev/null || fail "no main window for the file named by the words"
find_window DIALOG >/dev/null && fail "a message came up for an existing file"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "ok: the words of the command line name the file as they stand"
echo "3 passed, 0 failed"
