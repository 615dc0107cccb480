#!/usr/bin/env bash
# Builds Orbel and runs every test: the formatting check, the fuzz targets with a
# short run, the plain build (g++), the custom commands under the Unix
# Makefiles generator, the Windows cross-compile check, the Windows
# build of the editor and madtool with their tests under Wine, and the whole
# suite again built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer. Each build is a CMake preset (CMakePresets.json).
# Exits non-zero when anything fails.
#
# Environment: ORBEL_JOBS (parallel jobs, default: the number of processors),
# ORBEL_FUZZ_SECONDS (default 45, shared by the four fuzz targets),
# ORBEL_WERROR (ON by default: warnings fail the build, as in CI; OFF to let
# them through).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
jobs="${ORBEL_JOBS:-$(nproc)}"
werror="-DORBEL_WERROR=${ORBEL_WERROR:-ON}"

echo "== Formatting (clang-format)"
bash scripts/check-format.sh

echo "== Fuzz targets (clang, libFuzzer): build and a short run"
# A failing input fails the test command at its end, once the builds and tests
# below have run too, so that one run reports everything that fails.
fuzz_failed=0
ORBEL_WERROR="${ORBEL_WERROR:-ON}" ORBEL_JOBS="$jobs" bash fuzz/run-fuzz.sh "${ORBEL_FUZZ_SECONDS:-45}" || fuzz_failed=1

echo "== Release build"
cmake --preset release "$werror"
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== Unix Makefiles generator: the custom commands (the gzipped man pages and changelog) and a small library"
# Ninja makes the folder of a command's output, the Makefile generators do
# not: a fresh tree each time, so the commands run where no folder is made yet
# (3 s in all).
rm -rf build/makefiles
cmake --preset makefiles "$werror"
cmake --build --preset makefiles -j "$jobs"

echo "== Windows cross-compile check (MinGW-w64): the code without Qt, Windows paths included"
# Debian's simdjson is a library for this machine only: the Windows trees
# compile its source, fetched from Debian's source package once and cached.
bash scripts/simdjson-source.sh
cmake --preset mingw "$werror"
cmake --build --preset mingw -j "$jobs"

echo "== Windows: the editor, madtool and their tests, cross-built with MinGW-w64 against Qt for Windows, run under Wine"
# Qt for Windows is built once from Debian's source and cached (6 minutes on
# 15 cores). Without it, a machine of fewer than 4 cores would spend longer
# on it than a test run may take; it says so and goes on.
if ! bash scripts/build-qt-windows.sh --built && [[ $(nproc) -lt 4 ]]; then
  echo "   skipped: Qt for Windows is not built yet and this machine has only $(nproc) cores."
  echo "   Run it with: bash scripts/build-qt-windows.sh && bash scripts/test.sh"
else
  ORBEL_JOBS="$jobs" bash scripts/build-qt-windows.sh
  # The Wine prefix, made once before the build lists the tests under Wine.
  cmake/wine-run.sh wineboot --init >/dev/null 2>&1 || true
  cmake --preset windows "$werror"
  cmake --build --preset windows -j "$jobs"
  ctest --preset windows -j "$jobs"
fi

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build (clang, whose checks reach further)"
cmake --preset sanitize "$werror"
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

if [[ $fuzz_failed -ne 0 ]]; then
  echo "== The short fuzz run failed: see its figures and failing inputs above" >&2
  exit 1
fi
