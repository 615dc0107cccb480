#!/usr/bin/env bash
# Builds Orbel and runs every test: the fuzz target with a short run, the plain
# build (g++), the Windows cross-compile check, and the whole suite again built
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer. Exits
# non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs="$(nproc)"

echo "== Fuzz target (clang, libFuzzer): build and a short run"
bash fuzz/run-fuzz.sh "${ORBEL_FUZZ_SECONDS:-30}"

echo "== Release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

echo "== Windows cross-compile check (MinGW-w64): the code without Qt, Windows paths included"
cmake -S . -B build/mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DORBEL_BUILD_UI=OFF -DORBEL_BUILD_TESTS=OFF -DORBEL_BUILD_BENCH=OFF
cmake --build build/mingw -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build (clang, whose checks reach further)"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBEL_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
