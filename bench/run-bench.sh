#!/usr/bin/env bash
# Builds the MAD reader and writer benchmark in a Release tree and runs it.
# It also times madtool check, dump and build as programs (built with it),
# each beside its goal.
#
#   bench/run-bench.sh [benchmark options...]   e.g. --benchmark_filter=Read
#   BENCH=bench_mad_diff bench/run-bench.sh    madtool diff on two large files
#   BENCH=bench_mad_batch_jobs bench/run-bench.sh   merge, mirror, rename on the
#                                            300-joint skeleton; lint of 200 files
#   BENCH=bench_mad_writing bench/run-bench.sh   madtool dump of the marker-heavy
#                                            file beside dd writing its bytes; resave
#                                            of two 192 MB files beside dd conv=fsync
#   BENCH=bench_mad_edits bench/run-bench.sh   Delete and Paste of 1000 keyframes
#                                            on a curve of 32767, with undo and redo
#   bench/run-bench.sh --benchmark_filter='Check|Dump|Build'   the madtool figures only
#
# Environment:
#   ORBEL_BENCH_DIR  folder for the generated files (default: $TMPDIR or /tmp).
#                    The write figures are those of the disk this folder is on.
#   BUILD_DIR        the build tree (default: build-bench in the repository)
#   BENCH            the benchmark to build and run (default: bench_mad_io)
#
# The generated files (about 2 GiB at most: the two MAD files, the saved
# copies and the 0.85 GB dump) live in a private folder that is removed when
# the run ends, also when it fails or is interrupted.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${BUILD_DIR:-$root/build-bench}"
bench="${BENCH:-bench_mad_io}"
base="${ORBEL_BENCH_DIR:-${TMPDIR:-/tmp}}"

# The benchmark needs neither the tests nor the editor's user interface.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORBEL_BUILD_TESTS=OFF -DORBEL_BUILD_UI=OFF -DORBEL_BUILD_BENCH=ON -DORBEL_SANITIZE=OFF >/dev/null
cmake --build "$build" --target "$bench"

work="$(mktemp -d "$base/orbel-bench-run.XXXXXX")"
cleanup() { rm -rf -- "$work"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "Machine: $(nproc) cores available, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) of memory;" \
  "generated files in $work ($(df -h --output=source,fstype "$work" | tail -n 1 | tr -s ' '))"
# Context lines go to stderr; keep them in order with the table.
ORBEL_BENCH_DIR="$work" "$build/bench/$bench" "$@" 2>&1
