#!/usr/bin/env bash
# Fetches simdjson's amalgamated source (singleheader/simdjson.h and
# simdjson.cpp) from Debian's own source package, the same version as the
# libsimdjson-dev that the Linux trees link, into a cache that the cross builds
# (the `mingw` and `windows` presets) compile it from; Debian's package holds a
# library for the host only.
#
#   bash scripts/simdjson-source.sh         fetch it when missing or outdated
#   bash scripts/simdjson-source.sh --path  print the folder and exit
#   bash scripts/simdjson-source.sh --ready exit 0 when it is there and up to date
#
# The folder is $ORBEL_SIMDJSON_SOURCE, or ~/.cache/orbel/simdjson-3.0.1
# ($XDG_CACHE_HOME instead of ~/.cache when set). It holds simdjson.h,
# simdjson.cpp, the licence and a note of where they came from.
#
# The source comes through a private apt configuration (its own deb-src list,
# state and cache folders), as in scripts/build-qt-windows.sh: the system's apt
# sources are not touched. apt checks the package's files against the signed
# index, and `dpkg-source -x` checks them against the .dsc before unpacking.
set -euo pipefail

package=simdjson
version=3.0.1-1
mirror=http://deb.debian.org/debian
cache_home=${XDG_CACHE_HOME:-$HOME/.cache}
folder=${ORBEL_SIMDJSON_SOURCE:-$cache_home/orbel/simdjson-3.0.1}

if [[ ${1:-} == --path ]]; then
  echo "$folder"
  exit 0
fi
[[ $# -eq 0 || ${1:-} == --ready ]] || { echo "usage: $0 [--path | --ready]" >&2; exit 2; }

ready() {
  [[ -f $folder/simdjson.h && -f $folder/simdjson.cpp && -f $folder/.orbel-simdjson-version &&
     $(cat "$folder/.orbel-simdjson-version") == "$package $version" ]]
}
if [[ ${1:-} == --ready ]]; then
  ready
  exit
fi
if ready; then
  echo "simdjson's source is up to date in $folder"
  exit 0
fi

work=$cache_home/orbel/simdjson-fetch
echo "== Fetching $package $version's amalgamated source into $folder"
rm -rf "$work"
mkdir -p "$work/apt/etc/parts" "$work/apt/state/lists/partial" "$work/apt/cache/archives/partial" "$work/source"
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
apt-get "${apt_options[@]}" -qq update
(cd "$work/source" && apt-get "${apt_options[@]}" -qq --download-only source "$package=$version")
dsc=$(ls "$work/source"/*.dsc)
(cd "$work/source" && dpkg-source -x "$dsc" unpacked >"$work/dpkg-source.log" 2>&1) ||
  { cat "$work/dpkg-source.log" >&2; exit 1; }

unpacked=$work/source/unpacked
rm -rf "$folder"
mkdir -p "$folder"
cp "$unpacked/singleheader/simdjson.h" "$unpacked/singleheader/simdjson.cpp" "$unpacked/LICENSE" "$folder/"
{
  echo "simdjson $version, singleheader/ of Debian's source package $package $version"
  echo "($mirror/pool/main/s/$package/), files:"
  (cd "$work/source" && sha256sum ./*.dsc ./*.tar.* | sed 's|\./||')
} >"$folder/ORBEL-SIMDJSON-SOURCE.txt"
echo "$package $version" >"$folder/.orbel-simdjson-version"
rm -rf "$work"
echo "== simdjson's source is in $folder"
