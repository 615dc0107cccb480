#!/usr/bin/env bash
# Installs the Debian 12 packages Orbel needs, but only those that are missing.
# Safe to run again and again.
#
#   bash scripts/install-deps.sh run    what building and starting the editor
#                                       and madtool needs (scripts/run.sh)
#   bash scripts/install-deps.sh test   all of that and what the tests need:
#                                       GoogleTest, Google Benchmark, clang with
#                                       libFuzzer, Xvfb, MinGW-w64, Wine, NSIS and
#                                       zip for the Windows packages, the packaging
#                                       checks, strace, and the de_DE.UTF-8 locale that
#                                       the number tests switch to (the default)
set -euo pipefail

set_name="${1:-test}"
run_packages=(
  cmake ninja-build g++
  qt6-base-dev qt6-svg-dev nlohmann-json3-dev libsimdjson-dev
)
test_packages=(
  pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format-14
  xvfb xauth x11-utils xdotool
  g++-mingw-w64-x86-64-posix
  wine wine64 nsis zip unzip binutils
  dpkg-dev desktop-file-utils shared-mime-info man-db groff-base lintian appstream
  git bash-completion strace
  locales
)
case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing the Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$set_name" = test ] || exit 0

# A locale with a decimal comma, for the tests that prove numbers ignore the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  as_root sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
