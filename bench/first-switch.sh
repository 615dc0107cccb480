#!/usr/bin/env bash
# The start-up and the first switch to each tab on the big document, each in
# fresh processes, as medians beside their goals.
#
#   bash bench/first-switch.sh [BUILD_FOLDER] [RUNS]    (default build/release, 7)
set -euo pipefail
build="${1:-build/release}"
runs="${2:-7}"
program="$build/bench/bench_first_switch"
[[ -x "$program" ]] || { echo "build $program first (cmake --build $build --target bench_first_switch)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
"$program" --write "$work/big.MAD"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for ((i = 0; i < runs; i++)); do
  ORBEL_LAUNCH_NS="$(date +%s%N)" "$program" "$work/big.MAD" >>"$work/figures"
done
median() { grep "^$1 " "$work/figures" | awk '{print $2}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-34s %10s %8s\n' "figure (median of $runs processes)" "ms" "goal ms"
printf '%-34s %10s %8s\n' "start-up until shown, idle, painted" "$(median startup_ms)" 100
for part in to_main application window open show_paint; do
  printf '%-34s %10s\n' "  of which ${part//_/ }" "$(median "startup_${part}_ms")"
done
names=("General Info" "Animation Markers" "Animation Curves")
for tab in 1 2 0; do
  printf '%-34s %10s %8s\n' "first switch to ${names[$tab]}" "$(median "first_switch_${tab}_ms")" 10
done
for tab in 1 2 0; do
  printf '%-34s %10s %8s\n' "second switch to ${names[$tab]}" "$(median "second_switch_${tab}_ms")" 10
done
