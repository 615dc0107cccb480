#!/usr/bin/env bash
# The long versions of the tests of interrupted and concurrent saves: a saver
# of a large file killed by SIGKILL and SIGTERM at many moments, and many pairs
# of saves running at once with reads between them. Prints the figures.
#
#   bash scripts/save-endurance.sh [MEGABYTES [MOMENTS [PAIRS]]]   (default 256 200 2000)
#
# Builds the release tree's document tests first. The files live in the test
# temp folder ($TMPDIR or /tmp), which needs about 3 x MEGABYTES of room.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" --target document_tests >/dev/null
export ORBEL_SAVE_TEST_MEGABYTES="${1:-256}" ORBEL_SAVE_TEST_MOMENTS="${2:-200}" ORBEL_SAVE_TEST_PAIRS="${3:-2000}"
echo "Saves of $ORBEL_SAVE_TEST_MEGABYTES MB killed at $ORBEL_SAVE_TEST_MOMENTS moments each by SIGKILL and SIGTERM;" \
  "$ORBEL_SAVE_TEST_PAIRS pairs of concurrent saves onto each kind of file"
"$root/build/release/tests/document/document_tests" \
  --gtest_filter='InterruptedSave.AKilledSave*:InterruptedSave.Concurrent*' | grep -E '^(kills|in place|replaced)|OK|FAILED'
