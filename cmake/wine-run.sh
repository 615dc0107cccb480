#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine, as CTest and the
# test discovery call it: wine-run.sh PROGRAM.exe ARGUMENTS...
#
# The Wine prefix is a private one (ORBEL_WINEPREFIX, by default
# ~/.cache/orbel/wine: made on first use, which takes some seconds), Wine's
# own messages are off, and the DLLs the programs need are found on WINEPATH:
# Qt for Windows (ORBEL_QT_WINDOWS) and the MinGW-w64 runtime.
set -euo pipefail
cache_home=${XDG_CACHE_HOME:-$HOME/.cache}
export WINEPREFIX=${ORBEL_WINEPREFIX:-$cache_home/orbel/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Mono or Gecko, which the tests do not need.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
qt=${ORBEL_QT_WINDOWS:-$cache_home/orbel/qt-6.4.2-mingw-w64}
runtime=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)
path=""
for folder in "${runtime[@]}"; do
  path+="${path:+;}Z:${folder//\//\\}"
done
export WINEPATH="$path${WINEPATH:+;$WINEPATH}"
# The tests' temporary folder as Windows names it (Wine shows / as drive Z:).
if [[ ${TEST_TMPDIR:-} == /* ]]; then
  export TEST_TMPDIR="Z:${TEST_TMPDIR//\//\\}"
fi
mkdir -p "$WINEPREFIX"
exec wine "$@"
