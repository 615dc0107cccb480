#!/usr/bin/env bash
# Builds the editor (installing the Debian packages it needs when they are
# missing) and starts it, optionally on a MAD file:
#
#   bash scripts/run.sh [FILE.MAD]
#
# The build tree is build/run (CMake preset "run": the editor and madtool, no
# tests). A second start with nothing changed builds nothing and starts at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/run"

bash "$root/scripts/install-deps.sh" run >&2
# shellcheck source=scripts/build-quietly.sh
source "$root/scripts/build-quietly.sh"
orbel_build run orbel madtool
echo "Starting Orbel." >&2
exec "$build/src/app/orbel" "$@"
