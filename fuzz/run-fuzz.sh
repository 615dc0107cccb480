#!/usr/bin/env bash
# Builds the MAD reader's libFuzzer target with clang and fuzzes it.
#
#   fuzz/run-fuzz.sh SECONDS [JOBS]
#
# SECONDS  total fuzzing time (libFuzzer's -max_total_time)
# JOBS     parallel fuzzing processes (libFuzzer's -fork), 1 by default
#
# Builds in build/fuzz/ (CMake preset "fuzz": clang++, ORBEL_BUILD_FUZZ=ON), copies the
# seed corpus fuzz/corpus/ into fuzz/work/corpus/ (which keeps what earlier
# runs found), and writes crash, leak, timeout and out-of-memory inputs to
# fuzz/work/artifacts/ and the log to fuzz/work/fuzz.log. Prints the figures of
# the run and exits 1 when an input failed, so it can run unattended.
#
# Environment: FUZZ_CXX (default clang++), FUZZ_BUILD_DIR (default build/fuzz),
# ORBEL_WERROR (ON: warnings fail the build; default OFF).
set -euo pipefail

usage() {
  echo "usage: $0 SECONDS [JOBS]" >&2
  exit 2
}
[[ $# -ge 1 && $# -le 2 ]] || usage
seconds=$1
jobs=${2:-1}
[[ $seconds =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]] || usage

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
work=$root/fuzz/work

echo "== building fuzz_read_mad in $build"
mkdir -p "$build"
(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" \
  -DORBEL_WERROR="${ORBEL_WERROR:-OFF}") >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target fuzz_read_mad

mkdir -p "$work/corpus" "$work/artifacts"
cp "$root"/fuzz/corpus/*.mad "$work/corpus/"
start_corpus=$(find "$work/corpus" -type f | wc -l)
stamp=$work/.run-started
touch "$stamp"

args=(-max_len=65536 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -dict="$root/fuzz/mad.dict" -artifact_prefix="$work/artifacts/")
[[ $jobs -gt 1 ]] && args+=(-fork="$jobs")

echo "== fuzzing for $seconds s with $jobs job(s), corpus $work/corpus ($start_corpus files)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
began=$(date +%s)
set +e
(cd "$work" && "$build/fuzz/fuzz_read_mad" "${args[@]}" "$work/corpus") >"$work/fuzz.log" 2>&1
status=$?
set -e
ended=$(date +%s)
duration=$((ended - began))

# Fork mode reports the total in its status lines (#N: ...), a single process
# in its final statistics.
executions=$(grep -Eo '^stat::number_of_executed_units: *[0-9]+' "$work/fuzz.log" | grep -Eo '[0-9]+$' | tail -1 || true)
if [[ -z $executions ]]; then
  executions=$(grep -Eo '^#[0-9]+' "$work/fuzz.log" | tr -d '#' | tail -1 || true)
fi
executions=${executions:-0}
end_corpus=$(find "$work/corpus" -type f | wc -l)
mapfile -t failures < <(find "$work/artifacts" -type f -newer "$stamp" \
  \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)

echo "== fuzz_read_mad finished (exit status $status); log: $work/fuzz.log"
echo "duration:      ${duration} s"
echo "executions:    $executions"
echo "exec/s:        $((executions / (duration > 0 ? duration : 1)))"
echo "corpus:        $start_corpus files at start, $end_corpus at end"
if [[ ${#failures[@]} -gt 0 ]]; then
  echo "failing inputs: ${#failures[@]}"
  printf '  %s\n' "${failures[@]}"
  grep -E 'ERROR: |runtime error|property violated' "$work/fuzz.log" | sort | uniq -c | head -20 || true
  exit 1
fi
if [[ $status -ne 0 ]]; then
  echo "libFuzzer failed without leaving an input; see the log" >&2
  exit 1
fi
echo "failing inputs: none"
