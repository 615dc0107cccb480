#!/usr/bin/env bash
# madtool reads standard input for a file named -: pipelines of dump, build and
# check, a FIFO named on the command line refused without waiting, and input
# given with < read where it stands.
# Usage: stdin.sh MADTOOL
set -euo pipefail
madtool="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
cd "$work"

cat >walk.json <<'JSON'
{"name": "Walk cycle", "version": 260, "framesPerSecond": 24,
 "markerCount": 1, "curveCount": 1, "jointMapCount": 1, "indexCount": 1,
 "markers": [{"name": "Walk", "startTime": 0, "endTime": 1, "loopStartTime": 0, "loopEndTime": 1,
              "jointMaps": [{"name": "Hip", "channelIndices": [0]}]}],
 "curves": [{"name": "Hip_RotateX",
             "keyframes": [{"time": 0, "value": 0.5, "inTangentX": 1, "inTangentY": 0,
                            "outTangentX": 1, "outTangentY": 0}],
             "preInfinity": 0, "postInfinity": 0}]}
JSON

# build - OUT from a pipe, then dump - and check - from pipes.
cat walk.json | "$madtool" build - walk.MAD || fail "build - from a pipe"
"$madtool" dump walk.MAD >expected.txt
cat walk.MAD | "$madtool" dump - >piped.txt || fail "dump - from a pipe"
cmp -s expected.txt piped.txt || fail "dump - printed another document"
report="$(cat walk.MAD | "$madtool" check -)" || fail "check - from a pipe"
[[ "$report" == "-: sound MAD file: 1 markers, 1 joint maps, 1 channel indices, 1 curves, 1 keyframes" ]] ||
  fail "check - said: $report"

# A whole round trip through pipes gives the same bytes.
"$madtool" dump walk.MAD | "$madtool" build - again.MAD || fail "dump | build -"
cmp -s walk.MAD again.MAD || fail "dump | build - wrote other bytes"

# Standard input given with <, read from where it stands.
"$madtool" dump - <walk.MAD >redirected.txt || fail "dump - < FILE"
cmp -s expected.txt redirected.txt || fail "dump - < FILE printed another document"
{ printf 'junk!'; cat walk.MAD; } >behind-junk.bin
{ dd bs=1 count=5 of=/dev/null status=none; "$madtool" dump -; } <behind-junk.bin >behind.txt ||
  fail "dump - of a file whose first bytes were read already"
cmp -s expected.txt behind.txt || fail "dump - did not start where standard input stood"

# build - with the JSON given with <, also from where standard input stands:
# the file is read from there (5 bytes into it, not at the start of a page).
"$madtool" build - redirected.MAD <walk.json || fail "build - < FILE"
cmp -s walk.MAD redirected.MAD || fail "build - < FILE wrote other bytes"
{ printf 'junk!'; cat walk.json; } >json-behind-junk.txt
{ dd bs=1 count=5 of=/dev/null status=none; "$madtool" build - behind.MAD; } <json-behind-junk.txt ||
  fail "build - of a file whose first bytes were read already"
cmp -s walk.MAD behind.MAD || fail "build - did not start where standard input stood"

# Standard input given with < from OUT itself: build would replace its JSON.
cp walk.json before.json
set +e
message="$("$madtool" build - walk.json <walk.json 2>&1)"
status=$?
set -e
[[ $status -eq 2 && "$message" == *"is the JSON file; the MAD file would replace it"* ]] ||
  fail "build - walk.json <walk.json exited $status: $message"
cmp -s walk.json before.json || fail "build - walk.json <walk.json changed the JSON"

# A refused input: the message names standard input, and the exit status is 1.
set +e
message="$(head -c 20 walk.MAD | "$madtool" check - 2>&1 >/dev/null)"
status=$?
set -e
[[ $status -eq 1 ]] || fail "a cut-down file on standard input exited $status"
[[ "$message" == "madtool: Cannot open standard input: it is not a valid MAD file: "* ]] ||
  fail "a cut-down file on standard input said: $message"

# diff with one of its files on standard input, from a pipe or given with <.
sed 's/"value": 0.5/"value": 0.75/' walk.json | "$madtool" build - changed.MAD || fail "build of the changed walk"
expected='$.curves[0].keyframes[0].value: 0.5 -> 0.75'
set +e
piped="$(cat changed.MAD | "$madtool" diff walk.MAD -)"
piped_status=$?
redirected="$("$madtool" diff - walk.MAD <changed.MAD)"
redirected_status=$?
set -e
[[ $piped_status -eq 1 && "$piped" == "$expected" ]] || fail "diff walk.MAD - from a pipe exited $piped_status: $piped"
[[ $redirected_status -eq 1 && "$redirected" == '$.curves[0].keyframes[0].value: 0.75 -> 0.5' ]] ||
  fail "diff - walk.MAD < FILE exited $redirected_status: $redirected"
# Standard input as B is not read when A is refused: input that never ends
# (a FIFO this shell holds open for writing) is not waited for.
head -c 20 walk.MAD >cut.MAD
mkfifo endless
exec 3<>endless
set +e
message="$(timeout 10 "$madtool" diff cut.MAD - <&3 2>&1)"
status=$?
set -e
exec 3>&-
[[ $status -eq 2 && "$message" == 'madtool: Cannot open "cut.MAD": it is not a valid MAD file: '* ]] ||
  fail "diff of a refused A and standard input exited $status: $message"

# A FIFO named as the file is refused at once, not waited on.
mkfifo fifo.MAD
set +e
message="$(timeout 10 "$madtool" check fifo.MAD 2>&1)"
status=$?
set -e
[[ $status -ne 124 ]] || fail "check of a FIFO waited for a writer"
[[ $status -eq 1 && "$message" == 'madtool: Cannot open "fifo.MAD": it is not a regular file.' ]] ||
  fail "check of a FIFO exited $status: $message"
echo "standard input and FIFOs: all checks passed"
