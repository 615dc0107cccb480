#!/usr/bin/env bash
# Builds madtool (installing what is missing) and runs it with the given
# arguments: bash scripts/madtool.sh check examples/walk.MAD
# It shares the build tree of run.sh (build/run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/install-deps.sh" run >&2
# shellcheck source=scripts/build-quietly.sh
source "$root/scripts/build-quietly.sh"
orbel_build run madtool
exec "$root/build/run/tools/madtool/madtool" "$@"
