#!/usr/bin/env bash
# The progress of long jobs as a person at a terminal sees it: under a
# pseudo-terminal (script(1)) a read shows its line on standard error, which
# is erased before the report; --quiet, standard error that is no terminal,
# and a job shorter than the delay show none. ORBEL_PROGRESS_AFTER_MS sets
# the delay (a second otherwise), so that a small file shows it at once.
# Usage: progress.sh MADTOOL WALK.MAD
set -euo pipefail
madtool="$(realpath "$1")"
walk="$(realpath "$2")"
command -v script >/dev/null || { echo "script(1) is not installed"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; printf '%q\n' "$output"; exit 1; }
cd "$work"
cp "$walk" walk.MAD
esc=$'\e'
cr=$'\r'

# on_terminal COMMAND: what the command writes to the terminal, both streams,
# run by bash in a pseudo-terminal of 100 columns.
on_terminal() { script -qfec "stty cols 100 2>/dev/null; $1" /dev/null; }

output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' check walk.MAD")"
[[ "$output" == "${cr}madtool: reading \"walk.MAD\"  100%  "*" kB of "*" kB${esc}[K${cr}${esc}[Kwalk.MAD: sound MAD file"* ]] ||
  fail "check on a terminal: the progress line, then its erasure, then the report"

output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' --quiet check walk.MAD")"
[[ "$output" != *"reading"* && "$output" == "walk.MAD: sound MAD file"* ]] || fail "--quiet shows no progress"
output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' check walk.MAD --quiet")"
[[ "$output" != *"reading"* ]] || fail "--quiet after the command too"

output="$(on_terminal "'$madtool' check walk.MAD")"
[[ "$output" != *"reading"* ]] || fail "a job shorter than a second shows nothing"

output="$(ORBEL_PROGRESS_AFTER_MS=0 "$madtool" check walk.MAD 2>&1)"
[[ "$output" != *"reading"* ]] || fail "standard error that is no terminal shows nothing"

# The line fits the terminal: cut one column short of its width.
output="$(script -qfec "stty cols 24; ORBEL_PROGRESS_AFTER_MS=0 '$madtool' check walk.MAD" /dev/null)"
line="${output#"$cr"}"
line="${line%%"${esc}[K"*}"
[[ "$line" == 'madtool: reading "walk.' ]] || fail "cut to 23 columns: '$line'"

# A command that reads two files, the second beside the first: the first's
# read shows its line; standard input as the only file too.
output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' diff walk.MAD walk.MAD")"
[[ "$output" == *"reading \"walk.MAD\""* ]] || fail "diff"
output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' check - < walk.MAD")"
[[ "$output" == *"reading standard input"* ]] || fail "standard input"
# A job's own work after the read: simplify counts the keyframes it went through.
output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' simplify walk.MAD out.MAD --tolerance 0.01")"
[[ "$output" == *"${cr}madtool: simplifying  "*" of 27 keyframes"*"${cr}${esc}[Ksimplified 3 curves"* ]] ||
  fail "simplify: its keyframes, erased before the report"
# build: how far it went through the JSON text.
"$madtool" dump walk.MAD >walk.json
output="$(on_terminal "ORBEL_PROGRESS_AFTER_MS=0 '$madtool' build walk.json built.MAD")"
[[ "$output" == "${cr}madtool: reading \"walk.json\"  100%  "*" kB of "*" kB${esc}[K${cr}${esc}[K" ]] ||
  fail "build: the text read, erased at the end"
cmp -s walk.MAD built.MAD || fail "build: the file built"
output="$(ORBEL_PROGRESS_AFTER_MS=0 "$madtool" build walk.json built.MAD 2>&1)"
[[ -z "$output" ]] || fail "build without a terminal shows nothing"
echo "progress: all checks passed"
