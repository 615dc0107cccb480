#!/usr/bin/env bash
# Builds the Windows packages of the editor and madtool from the windows build
# (cmake --preset windows), into build/windows/package/:
#
#   orbel-VERSION-windows-x64.zip        the folder orbel-VERSION/ with the
#                                        programs, the DLLs they load, the
#                                        licence and the notices
#   orbel-VERSION-windows-x64-setup.exe  the same files in an installer
#                                        (data/windows/orbel.nsi, makensis)
#
#   bash scripts/package-windows.sh
#
# The build tree is configured when it is missing, and the two programs are
# brought up to date first. VERSION is the CMake project's version. Needs
# MinGW-w64's objdump, zip, makensis, and Wine (madtool's help, which goes
# into README.txt, is taken from madtool.exe itself).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The build tree: the preset's, or ORBEL_WINDOWS_BUILD (an existing windows
# build elsewhere, which CTest's test of the packages passes).
build=${ORBEL_WINDOWS_BUILD:-$root/build/windows}
out=$build/package

fail() {
  echo "package-windows.sh: $*" >&2
  exit 1
}
for tool in x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip x86_64-w64-mingw32-g++-posix zip makensis wine dpkg-query; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/install-deps.sh test installs it)"
done

if [[ ! -f $build/CMakeCache.txt ]]; then
  [[ $build == "$root/build/windows" ]] || fail "$build is not a build tree"
  cmake --preset windows
fi
cmake --build "$build" --target orbel madtool -j "${ORBEL_JOBS:-8}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"
qt=$(sed -n 's/^ORBEL_QT_WINDOWS:PATH=//p' "$build/CMakeCache.txt")
[[ -d $qt/bin ]] || qt=$(bash scripts/build-qt-windows.sh --path)
[[ -f $qt/bin/Qt6Core.dll ]] || fail "no Qt for Windows in $qt (bash scripts/build-qt-windows.sh builds it)"
[[ -f $qt/ORBEL-QT-SOURCE.txt ]] || fail "$qt/ORBEL-QT-SOURCE.txt is missing"
# The MinGW-w64 runtime: libgcc and libstdc++ beside the compiler's libgcc,
# winpthreads in the target's library folder.
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
dll_folders=("$qt/bin" "$gcc_runtime" /usr/x86_64-w64-mingw32/lib)

name=orbel-$version
stage=$out/$name
zip_file=$out/$name-windows-x64.zip
setup_file=$out/$name-windows-x64-setup.exe
rm -rf "$out"
mkdir -p "$stage/platforms"

echo "-- Staging $name"
cp "$build/src/app/orbel.exe" "$build/tools/madtool/madtool.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
if [[ -f $qt/plugins/styles/qwindowsvistastyle.dll ]]; then
  mkdir -p "$stage/styles"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
fi
# The editor's icons are PNG, which QtGui reads itself: no image-format plugin.

# The DLLs named in the import tables of the programs and plugins, and of
# those DLLs in turn, that come from Qt or the MinGW-w64 runtime; any other
# is Windows' own.
find_dll() {
  local folder
  for folder in "${dll_folders[@]}"; do
    find "$folder" -maxdepth 1 -iname "$1" -print -quit
  done | head -n 1
}
declare -A shipped=()
system_dlls=()
pending=("$stage/orbel.exe" "$stage/madtool.exe" "$stage"/platforms/*.dll "$stage"/styles/*.dll)
while [[ ${#pending[@]} -gt 0 ]]; do
  binary=${pending[0]}
  pending=("${pending[@]:1}")
  [[ -f $binary ]] || continue
  while read -r dll; do
    key=${dll,,}
    [[ -z ${shipped[$key]:-} ]] || continue
    found=$(find_dll "$dll")
    if [[ -z $found ]]; then
      shipped[$key]=system
      system_dlls+=("$dll")
      continue
    fi
    shipped[$key]=$found
    cp "$found" "$stage/"
    pending+=("$stage/$(basename "$found")")
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done
[[ ! -e $stage/Qt6Test.dll ]] || fail "Qt6Test.dll would be shipped"
# Without their debug information (most of the size of libstdc++ and Qt).
find "$stage" -iname '*.exe' -exec x86_64-w64-mingw32-strip --strip-all {} +
find "$stage" -iname '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
echo "   DLLs from Windows: $(printf '%s\n' "${system_dlls[@]}" | sort -f | tr '\n' ' ')"

# Qt looks for its plugins below the folder of the program by default, and also
# below the prefix it was built for, relative to Qt6Core.dll: the parent
# folder here. qt.conf pins the prefix to the program's folder, so no plugins
# from a folder beside it are ever loaded.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$stage/qt.conf"

crlf() { sed 's/\r$//; s/$/\r/'; }

crlf <LICENSE >"$stage/LICENSE.txt"

madtool_help=$(WINEDEBUG=-all bash cmake/wine-run.sh "$stage/madtool.exe" --help | tr -d '\r')
[[ $madtool_help == Usage:* ]] || fail "madtool.exe --help printed no usage under Wine"
{
  cat <<EOF
Orbel $version for Windows (64-bit)
===================================

Orbel is a desktop editor for the MAD animation files of the game Skyfold:
their document name, version, frame rate, animation markers with joint maps
and channel indices, and animation curves with keyframes and tangents. Every
edit can be undone, and File > Save writes the file back in the same format.

madtool is its command-line companion: it dumps MAD files as JSON and builds
them from JSON, checks, compares, lints, renames, merges, mirrors, retimes
and simplifies them.

Starting
--------

Start orbel.exe (double-click it, or drag a .MAD file onto it); it opens
the MAD file named on its command line, if any:

    orbel.exe walk.MAD

The installer also adds Orbel to the Start menu and opens .MAD files with it.
madtool.exe runs in a console (Command Prompt or PowerShell) in this folder,
or anywhere once the folder is on the PATH (the installer's option "madtool
on the PATH" does that):

    madtool.exe check walk.MAD
    madtool.exe dump walk.MAD

This folder holds everything the programs need (the Qt and MinGW-w64
runtime DLLs included); it can be moved or copied as a whole.

madtool --help
--------------

$madtool_help

Documentation
-------------

The user guide, madtool's reference (the JSON shape, the exit statuses, every
command), the file format and the development notes are in the docs folder
of Orbel's source: docs/user-guide.md, docs/madtool.md, docs/file-format.md
and docs/development.md.

Licence
-------

Orbel is free software under the MIT licence (LICENSE.txt). It uses Qt under
the GNU LGPL version 3, the MinGW-w64 runtime libraries, and simdjson under
the Apache License 2.0; see THIRD-PARTY-NOTICES.txt.
EOF
} | crlf >"$stage/README.txt"

# The notices: Qt (its exact source, the LGPL, and Debian's copyright file of
# that source, which names every author and licence in it, the bundled
# libraries' too) and the MinGW-w64 runtime DLLs (Debian's copyright files of
# the packages they come from).
qt_doc=/usr/share/doc/libqt6core6/copyright
qt_debian_version=$(sed -n '1s/^Qt \([^ ]*\) .*/\1/p' "$qt/ORBEL-QT-SOURCE.txt")
qt_host_version=$(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || true)
[[ -f $qt_doc ]] || fail "$qt_doc is missing (the package libqt6core6 installs it)"
for license in LGPL-3 GPL-3; do
  [[ -f /usr/share/common-licenses/$license ]] || fail "/usr/share/common-licenses/$license is missing"
done
runtime_packages=()
for dll in "$stage"/lib*.dll; do
  from=${shipped[$(basename "${dll,,}")]}
  package=$(dpkg-query -S "$from" 2>/dev/null | head -n 1 | cut -d: -f1)
  [[ -n $package ]] || fail "no Debian package holds $from"
  [[ " ${runtime_packages[*]} " == *" $package "* ]] || runtime_packages+=("$package")
done
# simdjson, compiled into madtool.exe from the source the windows tree used.
simdjson=$(sed -n 's/^ORBEL_SIMDJSON_SOURCE:PATH=//p' "$build/CMakeCache.txt")
[[ -n $simdjson ]] || simdjson=$(bash scripts/simdjson-source.sh --path)
[[ -f $simdjson/LICENSE && -f $simdjson/ORBEL-SIMDJSON-SOURCE.txt ]] ||
  fail "simdjson's source is missing in $simdjson (bash scripts/simdjson-source.sh fetches it)"
simdjson_doc=/usr/share/doc/libsimdjson14/copyright
[[ -f $simdjson_doc ]] || fail "$simdjson_doc is missing (the package libsimdjson14 installs it)"
rule() { printf '%s\n' "$(printf '=%.0s' {1..78})"; }
{
  cat <<EOF
Third-party software in Orbel $version for Windows
$(printf '=%.0s' {1..50})

Orbel itself is under the MIT licence (LICENSE.txt). This package also holds:

1. Qt (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms\\qwindows.dll,
   styles\\qwindowsvistastyle.dll)
2. The MinGW-w64 runtime libraries of the compiler the programs were built
   with ($(cd "$stage" && ls lib*.dll | paste -sd, - | sed 's/,/, /g'))
3. simdjson, the JSON parser of madtool build (compiled into madtool.exe)

EOF
  rule
  cat <<EOF
1. Qt
EOF
  rule
  cat <<EOF

Orbel uses the Qt toolkit under the terms of the GNU Lesser General Public
License version 3 (LGPLv3), whose text follows below together with the GNU
General Public License version 3 that it builds on. Qt is
Copyright (C) The Qt Company Ltd. and other contributors.

Orbel links to Qt dynamically, and you may replace the Qt DLLs in this
folder with your own build of the same Qt version (built with MinGW-w64 for
64-bit Windows, posix threads), for example one with changes of yours. The
Qt DLLs here were built, unchanged but for their debug information being
stripped, from Debian's source package, exactly:

EOF
  sed 's/^/    /' "$qt/ORBEL-QT-SOURCE.txt"
  cat <<EOF

That source (the .dsc, the original tarball and Debian's changes, whose
sha256 sums are given above) is available from Debian at
http://deb.debian.org/debian/pool/main/q/qt6-base/ and, for as long as
Debian keeps it, at https://snapshot.debian.org/package/qt6-base/ (version
$qt_debian_version). Qt was configured and built by the script
scripts/build-qt-windows.sh of Orbel's source, with Debian's MinGW-w64
compiler, from that source as Debian ships it (with Debian's patches) and
no changes of Orbel's.

Qt's source includes third-party code that the DLLs contain (among others
zlib, libpng, HarfBuzz, FreeType, PCRE2, double-conversion, md4c and
Unicode data); Debian's copyright file of that source (qt6-base
$qt_host_version), which lists every author and licence in it, follows.

EOF
  rule
  echo "Debian's copyright file of qt6-base ($qt_doc)"
  rule
  cat "$qt_doc"
  echo
  rule
  echo "GNU LESSER GENERAL PUBLIC LICENSE, version 3 (/usr/share/common-licenses/LGPL-3)"
  rule
  cat /usr/share/common-licenses/LGPL-3
  echo
  rule
  echo "GNU GENERAL PUBLIC LICENSE, version 3 (/usr/share/common-licenses/GPL-3)"
  rule
  cat /usr/share/common-licenses/GPL-3
  echo
  rule
  echo "2. The MinGW-w64 runtime libraries"
  rule
  cat <<EOF

libgcc_s_seh-1.dll and libstdc++-6.dll are GCC's runtime libraries, under the
GNU General Public License version 3 with the GCC Runtime Library Exception
version 3.1, which allows them to be shipped with programs of any licence.
libwinpthread-1.dll is MinGW-w64's POSIX threads library (winpthreads), under
an MIT-style licence. They come from Debian's packages
$(printf '%s ' "${runtime_packages[@]}")whose copyright files (with the
exception's text) follow.
EOF
  for package in "${runtime_packages[@]}"; do
    version_of_package=$(dpkg-query -W -f='${Version}' "$package")
    echo
    rule
    echo "Debian's copyright file of $package $version_of_package (/usr/share/doc/$package/copyright)"
    rule
    cat "/usr/share/doc/$package/copyright"
  done
  echo
  rule
  echo "3. simdjson"
  rule
  cat <<EOF

madtool.exe contains simdjson, Copyright 2019-2020 Daniel Lemire, Geoff
Langdale and other contributors, under the Apache License, Version 2.0, whose
text follows. It was compiled, unchanged, from the amalgamated source
(singleheader/simdjson.h and simdjson.cpp) of Debian's source package,
fetched by the script scripts/simdjson-source.sh of Orbel's source:

EOF
  sed 's/^/    /' "$simdjson/ORBEL-SIMDJSON-SOURCE.txt"
  echo
  rule
  echo "Debian's copyright file of simdjson ($simdjson_doc)"
  rule
  cat "$simdjson_doc"
  echo
  rule
  echo "Apache License, Version 2.0 (simdjson's LICENSE)"
  rule
  cat "$simdjson/LICENSE"
} | crlf >"$stage/THIRD-PARTY-NOTICES.txt"

# The same time stamp on every file (the last commit's), so that the zip does
# not change with the time of the build.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
find "$stage" -exec touch -h -d "@$stamp" {} +

echo "-- $(basename "$zip_file")"
(cd "$out" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$zip_file" -@)

# The installer's list of files: what it installs and what its uninstaller
# removes, exactly the zip's.
files_nsh=$out/files.nsh
{
  echo "; The files of $name, written by scripts/package-windows.sh."
  echo '!macro OrbelInstallFiles'
  (cd "$stage" && find . -type d | LC_ALL=C sort) | while read -r folder; do
    folder=${folder#.}
    echo "  SetOutPath \"\$INSTDIR${folder//\//\\}\""
    (cd "$stage$folder" && find . -maxdepth 1 -type f | LC_ALL=C sort) | while read -r file; do
      echo "  File \"\${SOURCE}${folder}/${file#./}\""
    done
  done
  echo '  SetOutPath "$INSTDIR"'
  echo '!macroend'
  echo '!macro OrbelRemoveFiles'
  (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r file; do
    file=${file#./}
    echo "  Delete \"\$INSTDIR\\${file//\//\\}\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r folder; do
    folder=${folder#./}
    echo "  RMDir \"\$INSTDIR\\${folder//\//\\}\""
  done
  echo '!macroend'
} >"$files_nsh"

echo "-- $(basename "$setup_file")"
size_kb=$(du -sk --apparent-size "$stage" | cut -f1)
makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DFILES="$files_nsh" -DOUTFILE="$setup_file" \
  -DSIZE_KB="$size_kb" "$root/data/windows/orbel.nsi"

echo "Windows packages of Orbel $version in $out:"
ls -l "$zip_file" "$setup_file" | awk '{printf "  %-40s %6.1f MiB\n", $9, $5 / 1048576}' | sed "s|$out/||"
