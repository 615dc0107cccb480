#!/usr/bin/env bash
# git diff of MAD files as text, set up exactly as the user guide shows:
# `*.MAD diff=mad` in .gitattributes and
# `git config diff.mad.textconv "madtool dump --indent 2"`. Two committed
# versions of a file that differ in one keyframe value must show that field.
# Usage: git-textconv.sh MADTOOL    (exit 77: git is not installed, skipped)
set -euo pipefail
madtool="$(realpath "$1")"
command -v git >/dev/null || { echo "git is not installed: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# madtool by its plain name on the PATH, as the configuration calls it; no
# configuration of the user or the system.
mkdir -p "$work/bin" "$work/home"
ln -s "$madtool" "$work/bin/madtool"
export PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" GIT_CONFIG_NOSYSTEM=1
unset GIT_DIR GIT_WORK_TREE

repo="$work/repo"
git init -q "$repo"
cd "$repo"
git config user.name "Orbel test"
git config user.email "test@orbel.invalid"

version() {  # version VALUE: walk.MAD with that value in the second keyframe
  cat >"$work/walk.json" <<JSON
{"name": "Walk cycle", "version": 260, "framesPerSecond": 24,
 "markerCount": 1, "curveCount": 1, "jointMapCount": 1, "indexCount": 1,
 "markers": [{"name": "Walk", "startTime": 0, "endTime": 1, "loopStartTime": 0, "loopEndTime": 1,
              "jointMaps": [{"name": "Hip", "channelIndices": [0]}]}],
 "curves": [{"name": "Hip_RotateX",
             "keyframes": [{"time": 0, "value": 0, "inTangentX": 1, "inTangentY": 0, "outTangentX": 1, "outTangentY": 0},
                           {"time": 1, "value": $1, "inTangentX": 1, "inTangentY": 0, "outTangentX": 1, "outTangentY": 0}],
             "preInfinity": 0, "postInfinity": 0}]}
JSON
  madtool build "$work/walk.json" walk.MAD
}
version 0.5
git add walk.MAD
git commit -q -m "first version"
version 0.75
git commit -q -a -m "second version"

# Without the setting git sees two binary files.
git diff HEAD~1 HEAD | grep -q '^Binary files a/walk.MAD and b/walk.MAD differ$' || fail "git did not see a binary file"

echo '*.MAD diff=mad' >.gitattributes
git config diff.mad.textconv "madtool dump --indent 2"
out="$(git diff HEAD~1 HEAD)"
echo "$out"
grep -qE '^-          "value": 0\.5,$' <<<"$out" || fail "the old value is not shown"
grep -qE '^\+          "value": 0\.75,$' <<<"$out" || fail "the new value is not shown"
[ "$(grep -cE '^[-+] ' <<<"$out")" -eq 2 ] || fail "other lines changed than the value"
echo "ok: git diff shows the changed keyframe value"
