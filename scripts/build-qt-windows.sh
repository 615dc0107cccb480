#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (qtbase only) from Debian's own source package,
# cross-compiled with Debian's MinGW-w64 (posix threads), and installs it into
# a cache that the `windows` CMake preset builds against:
#
#   bash scripts/build-qt-windows.sh        build it when missing or outdated
#   bash scripts/build-qt-windows.sh --path print the install folder and exit
#   bash scripts/build-qt-windows.sh --built exit 0 when it is built and up to date
#
# The install folder is $ORBEL_QT_WINDOWS, or ~/.cache/orbel/qt-6.4.2-mingw-w64
# ($XDG_CACHE_HOME instead of ~/.cache when set). It is rebuilt only when it is
# missing or when the settings below change (they are recorded in it).
#
# The source comes through a private apt configuration (its own deb-src list,
# state and cache folders below the cache): the system's apt sources are not
# touched. apt checks the package's files against the signed index, and
# `dpkg-source -x` checks them against the .dsc before unpacking.
#
# Environment: ORBEL_QT_WINDOWS (the install folder), ORBEL_JOBS (parallel build
# jobs; default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

qt_package=qt6-base
qt_version=6.4.2+dfsg-10
mirror=http://deb.debian.org/debian
cache_home=${XDG_CACHE_HOME:-$HOME/.cache}
prefix=${ORBEL_QT_WINDOWS:-$cache_home/orbel/qt-6.4.2-mingw-w64}

if [[ ${1:-} == --path ]]; then
  echo "$prefix"
  exit 0
fi
[[ $# -eq 0 || ${1:-} == --built ]] || { echo "usage: $0 [--path | --built]" >&2; exit 2; }

# What a Windows user's editor needs: Core, Gui, Widgets and Test with the
# windows, offscreen and minimal platforms and the Windows styles. Debian's
# source leaves out the tablet header wintab.h, so tablet events are off;
# OpenGL stays on (dynamic), which the 6.4 Windows platform plugin needs.
qt_options=(
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_tabletevent=OFF
  -DCMAKE_BUILD_TYPE=Release
)
settings="$qt_package $qt_version ${qt_options[*]} $(sha256sum cmake/mingw-w64-x86_64.cmake | cut -c1-16) $(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo none)"

up_to_date() { [[ -f $prefix/.orbel-qt-settings && $(cat "$prefix/.orbel-qt-settings") == "$settings" ]]; }
if [[ ${1:-} == --built ]]; then
  up_to_date
  exit
fi
if up_to_date; then
  echo "Qt for Windows is up to date in $prefix"
  exit 0
fi

started=$(date +%s)
jobs=${ORBEL_JOBS:-$(nproc)}
work=$cache_home/orbel/qt-windows-build
echo "== Building Qt $qt_version for Windows (MinGW-w64) into $prefix"
echo "   (about 6 minutes on 15 cores, 30 or more on 2; done once, then cached)"
rm -rf "$work"
mkdir -p "$work/apt/etc/parts" "$work/apt/state/lists/partial" "$work/apt/cache/archives/partial" "$work/source"

# The private apt configuration: source packages of Debian 12 only.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$work/apt/etc/sources.list" <<EOF
deb-src [signed-by=$keyring] $mirror bookworm main
deb-src [signed-by=$keyring] $mirror bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(
  -o "Dir::Etc::SourceList=$work/apt/etc/sources.list" -o "Dir::Etc::SourceParts=$work/apt/etc/parts"
  -o "Dir::State=$work/apt/state" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root
)
echo "-- fetching the source package $qt_package $qt_version"
apt-get "${apt_options[@]}" -qq update
(cd "$work/source" && apt-get "${apt_options[@]}" -qq --download-only source "$qt_package=$qt_version")
dsc=$(ls "$work/source"/*.dsc)
echo "-- checking and unpacking $(basename "$dsc")"
# The .dsc's signature cannot be checked without Debian's uploader keyring;
# its checksums, which dpkg-source checks, came with apt's signed index.
(cd "$work/source" && dpkg-source -x "$dsc" qtbase >"$work/dpkg-source.log" 2>&1) ||
  { cat "$work/dpkg-source.log" >&2; exit 1; }

# Debian's patches are part of the source package; dpkg-source applied them.
echo "-- configuring"
rm -rf "$prefix"
cmake -G Ninja -S "$work/source/qtbase" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" >"$work/configure.log" 2>&1 ||
  { tail -40 "$work/configure.log" >&2; echo "Qt's configure failed: $work/configure.log" >&2; exit 1; }
echo "-- building with $jobs jobs"
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
  { grep -B2 -A10 -m5 "error" "$work/build.log" >&2; echo "Qt's build failed: $work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
  { tail -20 "$work/install.log" >&2; exit 1; }
# Where it came from, for the licence notice of the packages.
{
  echo "Qt $qt_version (qtbase), built from Debian's source package $qt_package $qt_version"
  echo "($mirror/pool/main/q/$qt_package/), files:"
  (cd "$work/source" && sha256sum ./*.dsc ./*.tar.* | sed 's|\./||')
} >"$prefix/ORBEL-QT-SOURCE.txt"
echo "$settings" >"$prefix/.orbel-qt-settings"
rm -rf "$work"
echo "== Qt for Windows built in $(( $(date +%s) - started )) s: $prefix ($(du -sh "$prefix" | cut -f1))"
