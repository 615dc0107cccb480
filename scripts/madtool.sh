#!/usr/bin/env bash
# Builds Orbel (installing what is missing) and runs madtool with the given
# arguments: bash scripts/madtool.sh check examples/walk.MAD
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" --target madtool >/dev/null
exec "$root/build/release/tools/madtool/madtool" "$@"
