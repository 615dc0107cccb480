#!/usr/bin/env bash
# madtool's standard output as a shell sees it: a write that fails (a full
# disk, a reader that went away) fails the command with a message on standard
# error; OUT - writes the MAD file to a pipe, and is refused on a terminal.
# Usage: stdout.sh MADTOOL WALK.MAD
set -euo pipefail
madtool="$(realpath "$1")"
walk="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
cd "$work"
cp "$walk" walk.MAD

# failed_write STATUS ARGS...: madtool ARGS with standard output on /dev/full.
failed_write() {
  local want="$1"
  shift
  set +e
  message="$("$madtool" "$@" 2>&1 >/dev/full)"
  status=$?
  set -e
  [[ $status -eq $want ]] || fail "madtool $* >/dev/full exited $status: $message"
  [[ "$message" == *"madtool: could not write to standard output"* ]] || fail "madtool $* >/dev/full said: $message"
}
failed_write 1 --help
failed_write 1 check walk.MAD
failed_write 1 dump walk.MAD
failed_write 1 rename --dry-run walk.MAD Hip Pelvis
failed_write 1 resave walk.MAD -
failed_write 2 lint --json walk.MAD
failed_write 2 diff --json walk.MAD walk.MAD

# A reader that went away: the write fails (SIGPIPE would end madtool
# without a word), and madtool says so. The FIFO has a writer and no reader
# left by the time madtool writes.
mkfifo pipe
exec 3<>pipe
exec 4>pipe
exec 3<&-
set +e
message="$("$madtool" check walk.MAD 2>&1 >&4)"
status=$?
set -e
exec 4>&-
[[ $status -eq 1 && "$message" == *"madtool: could not write to standard output"* ]] ||
  fail "check into a pipe without a reader exited $status: $message"

# OUT - to a pipe: the bytes a save to a file writes, the report on standard error.
"$madtool" resave walk.MAD resaved.MAD
"$madtool" resave walk.MAD - | cat >piped.MAD || fail "resave walk.MAD - into a pipe"
cmp -s resaved.MAD piped.MAD || fail "resave to - wrote other bytes than to a file"
"$madtool" rename - Hip Pelvis -o - <walk.MAD 2>report.txt | cat >renamed.MAD || fail "rename - ... -o - as a filter"
[[ "$(cat report.txt)" == "4 names changed" ]] || fail "rename -o - reported: $(cat report.txt)"
"$madtool" check renamed.MAD >/dev/null || fail "rename -o - wrote no sound MAD file"

# OUT - to a terminal is wrong usage, and nothing is read or written.
if script -qec true /dev/null >/dev/null 2>&1; then
  set +e
  output="$(script -qec "$(printf '%q' "$madtool") resave walk.MAD -" /dev/null </dev/null)"
  status=$?
  set -e
  [[ $status -eq 2 && "$output" == *"standard output is a terminal"* ]] ||
    fail "resave walk.MAD - on a terminal exited $status: $output"
  [[ ! -e - ]] || fail "OUT - made a file named -"
else
  echo "no script(1) to give madtool a terminal: that check is left out"
fi
echo "standard output: all checks passed"
