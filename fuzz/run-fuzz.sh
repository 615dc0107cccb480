#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes them.
#
#   fuzz/run-fuzz.sh SECONDS [JOBS] [TARGET...]
#
# SECONDS  total fuzzing time, shared evenly by the targets (libFuzzer's
#          -max_total_time for each; at least 1 s each)
# JOBS     parallel fuzzing processes per target (libFuzzer's -fork), 1 by default
# TARGET   fuzz_read_mad (the MAD reader), fuzz_build_json (the JSON of
#          madtool build), fuzz_document_ops (the operations on a document:
#          madtool's commands and the list edits) or fuzz_keyframe_text (the
#          keyframe texts of the clipboard); all four by default
#
# Builds in build/fuzz/ (CMake preset "fuzz": clang++, ORBEL_BUILD_FUZZ=ON). For
# each target, copies its seed corpus (fuzz/corpus/ for the reader,
# fuzz/json-corpus/ for the JSON, fuzz/ops-corpus/ for the operations,
# fuzz/keyframe-text-corpus/ for the keyframe texts) into its work folder
# (fuzz/work/ for the reader, fuzz/work/build-json/ for the JSON,
# fuzz/work/document-ops/ for the operations, fuzz/work/keyframe-text/ for the
# keyframe texts), which keeps what earlier runs found, and writes crash,
# leak, timeout and out-of-memory inputs to WORK/artifacts/ and the log to
# WORK/fuzz.log. Prints the figures of each run
# and exits 1 when an input failed, so it can run unattended.
#
# Environment: FUZZ_CXX (default clang++), FUZZ_BUILD_DIR (default build/fuzz),
# ORBEL_WERROR (ON: warnings fail the build; default OFF), ORBEL_JOBS (parallel
# build jobs; default: the build tool's), ORBEL_FUZZ_SCRATCH
# (where fuzz_document_ops writes the files of the commands it runs; default
# /dev/shm where it can, else the temporary folder).
set -euo pipefail

usage() {
  echo "usage: $0 SECONDS [JOBS] [fuzz_read_mad|fuzz_build_json|fuzz_document_ops|fuzz_keyframe_text...]" >&2
  exit 2
}
[[ $# -ge 1 ]] || usage
seconds=$1
jobs=${2:-1}
[[ $seconds =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ ]] || usage
targets=("${@:3}")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_read_mad fuzz_build_json fuzz_document_ops fuzz_keyframe_text)
for target in "${targets[@]}"; do
  case $target in
    fuzz_read_mad | fuzz_build_json | fuzz_document_ops | fuzz_keyframe_text) ;;
    *) usage ;;
  esac
done
each=$((seconds / ${#targets[@]}))
[[ $each -ge 1 ]] || each=1

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}

echo "== building ${targets[*]} in $build"
mkdir -p "$build"
(cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" \
  -DORBEL_WERROR="${ORBEL_WERROR:-OFF}") >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target "${targets[@]}" ${ORBEL_JOBS:+-j "$ORBEL_JOBS"}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The commands fuzz_document_ops runs write small files: in memory, where there is room.
if [[ -z ${ORBEL_FUZZ_SCRATCH:-} && -d /dev/shm && -w /dev/shm ]]; then
  export ORBEL_FUZZ_SCRATCH=/dev/shm
fi

# run TARGET WORK SEEDS DICT: fuzzes one target for $each seconds.
run() {
  local target=$1 work=$2 seeds=$3 dict=$4
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$seeds"/* "$work/corpus/"
  local start_corpus stamp
  start_corpus=$(find "$work/corpus" -type f | wc -l)
  stamp=$work/.run-started
  touch "$stamp"

  local args=(-max_len=65536 -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -dict="$dict" -artifact_prefix="$work/artifacts/")
  [[ $jobs -gt 1 ]] && args+=(-fork="$jobs")

  echo "== fuzzing $target for $each s with $jobs job(s), corpus $work/corpus ($start_corpus files)"
  local began status ended duration
  began=$(date +%s)
  set +e
  (cd "$work" && "$build/fuzz/$target" "${args[@]}" "$work/corpus") >"$work/fuzz.log" 2>&1
  status=$?
  set -e
  ended=$(date +%s)
  duration=$((ended - began))

  # Fork mode reports the total in its status lines (#N: ...), a single process
  # in its final statistics.
  local executions end_corpus failures
  executions=$(grep -Eo '^stat::number_of_executed_units: *[0-9]+' "$work/fuzz.log" | grep -Eo '[0-9]+$' | tail -1 || true)
  if [[ -z $executions ]]; then
    executions=$(grep -Eo '^#[0-9]+' "$work/fuzz.log" | tr -d '#' | tail -1 || true)
  fi
  executions=${executions:-0}
  end_corpus=$(find "$work/corpus" -type f | wc -l)
  mapfile -t failures < <(find "$work/artifacts" -type f -newer "$stamp" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)

  echo "== $target finished (exit status $status); log: $work/fuzz.log"
  echo "duration:      ${duration} s"
  echo "executions:    $executions"
  echo "exec/s:        $((executions / (duration > 0 ? duration : 1)))"
  echo "corpus:        $start_corpus files at start, $end_corpus at end"
  if [[ ${#failures[@]} -gt 0 ]]; then
    echo "failing inputs: ${#failures[@]}"
    printf '  %s\n' "${failures[@]}"
    grep -E 'ERROR: |runtime error|property violated' "$work/fuzz.log" | sort | uniq -c | head -20 || true
    return 1
  fi
  if [[ $status -ne 0 ]]; then
    echo "libFuzzer failed without leaving an input; see the log" >&2
    return 1
  fi
  echo "failing inputs: none"
}

failed=0
for target in "${targets[@]}"; do
  case $target in
    fuzz_read_mad) run fuzz_read_mad "$root/fuzz/work" "$root/fuzz/corpus" "$root/fuzz/mad.dict" || failed=1 ;;
    fuzz_build_json)
      run fuzz_build_json "$root/fuzz/work/build-json" "$root/fuzz/json-corpus" "$root/fuzz/json.dict" || failed=1 ;;
    fuzz_document_ops)
      run fuzz_document_ops "$root/fuzz/work/document-ops" "$root/fuzz/ops-corpus" "$root/fuzz/ops.dict" || failed=1 ;;
    fuzz_keyframe_text)
      run fuzz_keyframe_text "$root/fuzz/work/keyframe-text" "$root/fuzz/keyframe-text-corpus" \
        "$root/fuzz/keyframe-text.dict" || failed=1 ;;
  esac
done
exit $failed
