#!/usr/bin/env bash
# Tests the Windows packages (scripts/package-windows.sh) under Wine, in a
# Wine prefix of its own made in a scratch folder, and in an X server of its
# own (xvfb-run) for the editor's window:
#
#  1. the zip holds exactly the expected files, the texts have CRLF line ends
#     and the notices name Qt's source, its licences, the runtime's and simdjson's;
#  2. unzipped, madtool.exe --version and check run, and orbel.exe opens the
#     example and shows its main window, with WINEPATH empty, so that only the
#     DLLs of the package can be found; every DLL that is not Wine's own, the
#     Qt plugins among them, is loaded from the package's folder;
#  3. the installer, silent: per user with /PATH (the files, the .MAD
#     association, the Start-menu shortcut, the uninstall entry, the PATH
#     entry added to what was there; the registered open command starts the
#     installed editor on the example), then the silent uninstaller removes
#     all of it and leaves the PATH as it was;
#  4. per user without /PATH (the PATH stays untouched) and per machine with
#     /AllUsers /PATH beside it (Program Files, HKLM, the machine's PATH): the
#     machine's uninstaller removes its installation and leaves the user's,
#     whose uninstaller then leaves a .MAD association that another program
#     took over.
#
# Usage: package-windows.sh   (ORBEL_WINDOWS_BUILD: the windows build tree)
set -euo pipefail

if [[ -z ${ORBEL_PACKAGE_TEST_X:-} ]]; then
  # Never the user's own display: the editor's windows come up in Xvfb.
  exec env -u DISPLAY ORBEL_PACKAGE_TEST_X=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORBEL_WINDOWS_BUILD:-$root/build/windows}
export ORBEL_WINDOWS_BUILD=$build
started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/orbel-package-test.XXXXXX")
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# No Mono or Gecko prompts, and no menu entries or file types of the host's
# desktop made from what the installer registers.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Only the DLLs next to a program may be found.
export WINEPATH=
cleanup() {
  [[ -n ${editor_pid:-} ]] && kill "$editor_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }
for tool in wine wineserver makensis unzip xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/install-deps.sh test installs it)"
done

# 1. The packages and the zip's contents.
bash "$root/scripts/package-windows.sh" >"$work/package.log" 2>&1 || {
  cat "$work/package.log"
  fail "scripts/package-windows.sh failed"
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=orbel-$version
zip_file=$build/package/$name-windows-x64.zip
setup=$build/package/$name-windows-x64-setup.exe
[[ -s $zip_file && -s $setup ]] || fail "the packages of $version are missing"
echo "   $(basename "$zip_file"): $(du -k "$zip_file" | cut -f1) KiB, $(basename "$setup"): $(du -k "$setup" | cut -f1) KiB"

files=(LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt qt.conf orbel.exe madtool.exe
  Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll
  platforms/qwindows.dll styles/qwindowsvistastyle.dll)
expected=$(printf "$name/%s\n" "${files[@]}" | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip_file" | LC_ALL=C sort)
[[ $listed == "$expected" ]] || fail "the zip holds other files than expected:
$(diff <(echo "$expected") <(echo "$listed") || true)"
ok "the zip holds exactly the ${#files[@]} files"

mkdir "$work/unzipped"
unzip -q "$zip_file" -d "$work/unzipped"
folder=$work/unzipped/$name
for text in LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt qt.conf; do
  ! grep -q $'[^\r]$' "$folder/$text" && ! grep -qx '' "$folder/$text" ||
    fail "$text has a line that does not end in CRLF"
done
cmp -s <(tr -d '\r' <"$folder/LICENSE.txt") "$root/LICENSE" || fail "LICENSE.txt is not the project's LICENSE"
grep -q '^Usage: madtool COMMAND' "$folder/README.txt" || fail "README.txt lacks madtool's help"
notices=$(tr -d '\r' <"$folder/THIRD-PARTY-NOTICES.txt")
qt_source=$(bash "$root/scripts/build-qt-windows.sh" --path)/ORBEL-QT-SOURCE.txt
while read -r line; do
  [[ $notices == *"$line"* ]] || fail "THIRD-PARTY-NOTICES.txt lacks the line of Qt's source: $line"
done <"$qt_source"
for phrase in "GNU Lesser General Public License version 3" "http://deb.debian.org/debian/pool/main/q/qt6-base/" \
  "replace the Qt DLLs" "GNU LESSER GENERAL PUBLIC LICENSE" "GNU GENERAL PUBLIC LICENSE" \
  "GCC RUNTIME LIBRARY EXCEPTION" "winpthreads" "madtool.exe contains simdjson" \
  "http://deb.debian.org/debian/pool/main/s/simdjson/" "Apache License"; do
  [[ $notices == *"$phrase"* ]] || fail "THIRD-PARTY-NOTICES.txt lacks \"$phrase\""
done
[[ $notices == *"$(head -n 3 /usr/share/common-licenses/LGPL-3 | tail -n 1)"* ]] || fail "no LGPL-3 text"
ok "LICENSE.txt, README.txt and THIRD-PARTY-NOTICES.txt, with CRLF line ends"

# 2. The unzipped programs under Wine. The first start of the prefix takes some seconds.
wine_path() { printf 'Z:%s' "${1//\//\\}"; }
mkdir "$work/examples"
cp "$root/examples/walk.MAD" "$work/examples/"
example=$(wine_path "$work/examples/walk.MAD")
cd "$work"
wine wineboot --init >"$work/wineboot.log" 2>&1 || {
  cat "$work/wineboot.log"
  fail "the Wine prefix could not be made"
}
out=$(wine "$folder/madtool.exe" --version 2>"$work/stderr" | tr -d '\r') ||
  fail "madtool.exe --version failed: $out $(cat "$work/stderr")"
[[ $out == "madtool $version" ]] || fail "madtool.exe --version printed: $out $(cat "$work/stderr")"
out=$(wine "$folder/madtool.exe" check examples/walk.MAD 2>"$work/stderr" | tr -d '\r') ||
  fail "madtool.exe check failed: $out $(cat "$work/stderr")"
[[ $out == "examples/walk.MAD: sound MAD file:"* ]] || fail "madtool.exe check printed: $out $(cat "$work/stderr")"
ok "the unzipped madtool.exe runs with the package's DLLs only: $out"

# Starts the editor ($1) on the example, waits for its main window, titled
# with the example's name, checks that no message box came up and that the
# DLLs from outside Wine came from the editor's folder ($2, as Windows names
# it), then ends it.
expect_editor() {
  local exe=$1 dll_folder=$2 log=$work/loaddll.log title="" id
  WINEDEBUG=+loaddll wine "$exe" "$example" 2>"$log" &
  editor_pid=$!
  for _ in $(seq 1 300); do
    for id in $(xdotool search --onlyvisible --name 'walk\.MAD' 2>/dev/null); do
      title=$(xdotool getwindowname "$id")
    done
    [[ $title == "walk.MAD — Orbel" ]] && break
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended without a window ($exe)"
    sleep 0.1
  done
  [[ $title == "walk.MAD — Orbel" ]] || fail "no main window of the editor for the example ($exe)"
  ! xdotool search --onlyvisible --name '^(Orbel|orbel\.exe|.*[Ee]rror.*)$' >/dev/null 2>&1 ||
    fail "a message box came up beside the main window"
  kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended"
  kill "$editor_pid"
  wait "$editor_pid" 2>/dev/null || true
  editor_pid=
  local native
  native=$(sed -n 's/.*Loaded L"\(.*\)" at .*: native$/\1/p' "$log" | sed 's/\\\\/\\/g')
  [[ -n $native ]] || fail "the loader's log lists no DLL"
  while read -r dll; do
    [[ ${dll,,} == "${dll_folder,,}\\"* ]] || fail "the editor loaded $dll from outside its folder"
  done <<<"$native"
  for dll in Qt6Core.dll Qt6Widgets.dll 'platforms\qwindows.dll' 'styles\qwindowsvistastyle.dll'; do
    grep -qixF "$dll_folder\\$dll" <<<"$native" || fail "the editor did not load $dll_folder\\$dll"
  done
}
expect_editor "$folder/orbel.exe" "$(wine_path "$folder")"
ok "the unzipped orbel.exe shows the example in its main window, with its own DLLs and plugins"

# 3. The installer.
user=$(id -un)
users_folder=$WINEPREFIX/drive_c/users/$user
user_folder=$users_folder/AppData/Local/Programs/Orbel
user_folder_win="C:\\users\\$user\\AppData\\Local\\Programs\\Orbel"
user_shortcut="$users_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orbel.lnk"
machine_folder="$WINEPREFIX/drive_c/Program Files/Orbel"
machine_folder_win='C:\Program Files\Orbel'
machine_shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orbel.lnk"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Orbel'
user_environment='HKCU\Environment'
machine_environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# A registry value as "TYPE VALUE"; fails when it is missing. reg_value KEY [NAME]
reg_value() {
  local out
  if [[ $# -eq 1 ]]; then
    out=$(wine reg query "$1" /ve 2>/dev/null) || return 1
  else
    out=$(wine reg query "$1" /v "$2" 2>/dev/null) || return 1
  fi
  out=$(tr -d '\r' <<<"$out" | sed -n 's/^    .*    \(REG_[A-Z_]*\)    \(.*\)$/\1 \2/p; s/^    .*    \(REG_[A-Z_]*\)$/\1 /p')
  [[ -n $out ]] || return 1
  printf '%s\n' "$out"
}
expect_value() { # KEY NAME|"" "TYPE VALUE"
  local got
  if [[ -z $2 ]]; then got=$(reg_value "$1") || got="(missing)"; else got=$(reg_value "$1" "$2") || got="(missing)"; fi
  [[ $got == "$3" ]] || fail "$1 ${2:-(Default)} is '$got', not '$3'"
}
expect_no_key() {
  ! wine reg query "$1" >/dev/null 2>&1 || fail "the key $1 is still there"
}

install() {
  local status=0
  wine "$setup" /S "$@" || status=$?
  [[ $status -eq 0 ]] || fail "the installer ($*) exited with status $status"
}
# The uninstaller copies itself to the temporary folder, starts that copy and
# returns; wineserver -w waits until every program of the prefix has ended.
uninstall() {
  wine "$1\\Uninstall.exe" /S || fail "$1\\Uninstall.exe failed"
  wineserver -w
}

# Everything one installation makes: ROOT (HKCU or HKLM), its folder (Unix and
# Windows), its shortcut.
expect_installed() {
  local hive=$1 unix_folder=$2 folder_win=$3 shortcut=$4 exe
  exe="\"$folder_win\\orbel.exe\""
  local installed_list
  installed_list=$(cd "$unix_folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [[ $installed_list == "$(printf '%s\n' "${files[@]}" Uninstall.exe | LC_ALL=C sort)" ]] ||
    fail "the install folder holds other files than the zip and Uninstall.exe:
$(diff <(printf '%s\n' "${files[@]}" Uninstall.exe | LC_ALL=C sort) <(echo "$installed_list") || true)"
  for file in "${files[@]}"; do
    cmp -s "$folder/$file" "$unix_folder/$file" || fail "the installed $file differs from the zip's"
  done
  [[ -f $shortcut ]] || fail "no Start-menu shortcut $shortcut"
  strings -a -el "$shortcut" | grep -qiF "$folder_win\\orbel.exe" || strings -a "$shortcut" | grep -qiF "$folder_win\\orbel.exe" ||
    fail "the shortcut does not point at $folder_win\\orbel.exe"
  local classes="$hive\\Software\\Classes"
  expect_value "$classes\\.MAD" "" "REG_SZ Orbel.MAD"
  expect_value "$classes\\.MAD\\OpenWithProgids" "Orbel.MAD" "REG_SZ "
  expect_value "$classes\\Orbel.MAD" "" "REG_SZ MAD animation file"
  expect_value "$classes\\Orbel.MAD\\DefaultIcon" "" "REG_SZ $exe,0"
  expect_value "$classes\\Orbel.MAD\\shell\\open" "" "REG_SZ Open with Orbel"
  expect_value "$classes\\Orbel.MAD\\shell\\open\\command" "" "REG_SZ $exe \"%1\""
  expect_value "$classes\\Applications\\orbel.exe\\shell\\open\\command" "" "REG_SZ $exe \"%1\""
  expect_value "$classes\\Applications\\orbel.exe\\SupportedTypes" ".MAD" "REG_SZ "
  local key="$hive\\$uninstall_key"
  expect_value "$key" DisplayName "REG_SZ Orbel"
  expect_value "$key" DisplayVersion "REG_SZ $version"
  expect_value "$key" Publisher "REG_SZ The Orbel developers"
  expect_value "$key" DisplayIcon "REG_SZ $exe,0"
  expect_value "$key" InstallLocation "REG_SZ $folder_win"
  expect_value "$key" UninstallString "REG_SZ \"$folder_win\\Uninstall.exe\""
  expect_value "$key" QuietUninstallString "REG_SZ \"$folder_win\\Uninstall.exe\" /S"
  local size
  size=$(reg_value "$key" EstimatedSize) || fail "no EstimatedSize"
  [[ $size =~ ^REG_DWORD\ 0x[0-9a-f]+$ ]] && ((size = ${size#REG_DWORD }, size > 1000)) ||
    fail "EstimatedSize is $size"
}
expect_uninstalled() {
  local hive=$1 unix_folder=$2 shortcut=$3
  [[ ! -e $unix_folder ]] || fail "the uninstaller left $unix_folder: $(cd "$unix_folder" && find . | tr '\n' ' ')"
  [[ ! -e $shortcut ]] || fail "the uninstaller left the shortcut $shortcut"
  expect_no_key "$hive\\Software\\Classes\\Orbel.MAD"
  expect_no_key "$hive\\Software\\Classes\\Applications\\orbel.exe"
  expect_no_key "$hive\\$uninstall_key"
}

# Per user with the PATH entry, on a PATH of the user's own (unexpanded, with
# an empty entry at its end).
user_path='C:\Before;%USERPROFILE%\bin;'
wine reg add "$user_environment" /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null
install /PATH
expect_installed HKCU "$user_folder" "$user_folder_win" "$user_shortcut"
expect_value "$user_environment" Path "REG_EXPAND_SZ $user_path;$user_folder_win"
ok "installed per user with /PATH: files, shortcut, association, uninstall entry, PATH entry"

# The registered command as Explorer would run it for the example.
command=$(reg_value 'HKCU\Software\Classes\Orbel.MAD\shell\open\command') || fail "no open command"
command=${command#REG_SZ }
[[ $command == "\"$user_folder_win\\orbel.exe\" \"%1\"" ]] || fail "the open command is $command"
registered_exe=${command#\"}
registered_exe=${registered_exe%%\"*}
expect_editor "$registered_exe" "$user_folder_win"
ok "the open command starts the installed editor on the example"

uninstall "$user_folder_win"
expect_uninstalled HKCU "$user_folder" "$user_shortcut"
expect_no_key 'HKCU\Software\Classes\.MAD'
expect_value "$user_environment" Path "REG_EXPAND_SZ $user_path"
ok "the uninstaller removed everything and left the PATH as it was"

# 4. Per user without the PATH entry, and no PATH of the user's own.
wine reg delete "$user_environment" /v Path /f >/dev/null
machine_path=$(reg_value "$machine_environment" Path) || fail "the machine has no PATH"
install /CurrentUser
expect_installed HKCU "$user_folder" "$user_folder_win" "$user_shortcut"
! reg_value "$user_environment" Path >/dev/null || fail "the PATH was changed without /PATH"
ok "installed per user without /PATH: the PATH is untouched"

# Beside it, per machine with the PATH entry.
install /AllUsers /PATH
expect_installed HKLM "$machine_folder" "$machine_folder_win" "$machine_shortcut"
expect_value "$machine_environment" Path "${machine_path};$machine_folder_win"
ok "installed per machine with /PATH: Program Files, HKLM, the machine's PATH"

uninstall "$machine_folder_win"
expect_uninstalled HKLM "$machine_folder" "$machine_shortcut"
expect_no_key 'HKLM\Software\Classes\.MAD'
expect_value "$machine_environment" Path "$machine_path"
expect_installed HKCU "$user_folder" "$user_folder_win" "$user_shortcut"
ok "the machine's uninstaller removed its installation and left the user's"

# Another program takes .MAD over; the uninstaller leaves it that association.
wine reg add 'HKCU\Software\Classes\.MAD' /ve /d Other.MAD /f >/dev/null
uninstall "$user_folder_win"
expect_uninstalled HKCU "$user_folder" "$user_shortcut"
expect_value 'HKCU\Software\Classes\.MAD' "" "REG_SZ Other.MAD"
! wine reg query 'HKCU\Software\Classes\.MAD\OpenWithProgids' /v Orbel.MAD >/dev/null 2>&1 ||
  fail "the uninstaller left Orbel.MAD among .MAD's programs"
! reg_value "$user_environment" Path >/dev/null || fail "the uninstaller made a PATH"
ok "the user's uninstaller removed everything but the association another program took"

echo "The Windows packages passed in $(($(date +%s) - started)) s"
