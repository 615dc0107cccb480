#!/usr/bin/env bash
# Builds Orbel (installing what is missing) and starts the editor, optionally on
# a MAD file: bash scripts/run.sh [FILE.MAD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/release" --target orbel madtool >/dev/null
exec "$root/build/release/src/app/orbel" "$@"
