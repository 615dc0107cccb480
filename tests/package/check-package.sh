#!/usr/bin/env bash
# Builds the Debian package of a build tree, checks it with lintian, unpacks it
# into a scratch root and checks what it installs: the binaries, the desktop
# entry (desktop-file-validate), the AppStream metainfo (appstreamcli), the
# MIME type (a database built with update-mime-database recognises a MAD file
# without its extension by its magic), the icons, the man pages, the bash
# completion of madtool (which bash-completion loads from the unpacked tree)
# and the licence.
# Usage: check-package.sh BUILD_DIR MIME_QUERY EXAMPLE.MAD VERSION LICENSE
set -euo pipefail
build="$1"; mime_query="$2"; example="$3"; version="$4"; license="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
checks=0
ok() { echo "ok: $*"; checks=$((checks + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/out/orbel_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb (got: $(ls "$work/out"))"
ok "built $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libc6 libstdc++6 libsimdjson14; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The programs draw their icon from PNGs and link no SVG module.
! grep -q libqt6svg6 <<<"$depends" || fail "Depends names the SVG module, which no program needs: $depends"
ok "dependencies computed from the binaries: $depends"
if command -v apt-get >/dev/null; then
  apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the package cannot be installed here"; }
  ok "apt can install the package and its dependencies"
fi

for tool in lintian appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (bash scripts/install-deps.sh test installs it)"
done
# lintian warns when run as root; that line is no finding about the package.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
! grep -E '^[EW]: ' "$work/lintian.log" || fail "lintian reported errors or warnings"
ok "lintian reports no errors and no warnings"

root="$work/root"
dpkg -x "$deb" "$root"
metainfo=usr/share/metainfo/org.example.orbel.metainfo.xml
for file in usr/bin/orbel usr/bin/madtool usr/share/applications/orbel.desktop \
            usr/share/mime/packages/orbel.xml usr/share/icons/hicolor/scalable/apps/orbel.svg \
            usr/share/man/man1/orbel.1.gz usr/share/man/man1/madtool.1.gz \
            usr/share/doc/orbel/copyright usr/share/doc/orbel/changelog.gz "$metainfo" \
            usr/share/bash-completion/completions/madtool; do
  [ -s "$root/$file" ] || fail "missing $file"
done
[ -x "$root/usr/bin/orbel" ] && [ -x "$root/usr/bin/madtool" ] || fail "binaries not executable"
ok "binaries, desktop entry, metainfo, MIME type, SVG icon, man pages, copyright, changelog and bash completion installed"

# bash-completion loads the completion of madtool from the unpacked tree.
loaded="$(env -i HOME="$work" XDG_DATA_DIRS="$root/usr/share" PATH=/usr/bin:/bin bash --norc --noprofile -c \
  '. /usr/share/bash-completion/bash_completion; __load_completion madtool && complete -p madtool' 2>&1)" ||
  fail "bash-completion did not load the completion of madtool: $loaded"
[ "$loaded" = "complete -F _madtool madtool" ] || fail "completion of madtool: $loaded"
ok "bash-completion loads the installed completion of madtool"

# The copyright file is Debian's machine-readable form and holds the licence's
# own words (the paragraphs of LICENSE after its title and copyright line).
copyright="$root/usr/share/doc/orbel/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat (MIT) licence"
grep -q "^Copyright (c) 2026 The Orbel developers$" "$license" || fail "LICENSE lacks its copyright line"
grep -qx 'Copyright: 2026 The Orbel developers' "$copyright" || fail "copyright lacks the copyright line of LICENSE"
diff <(sed -n '/^Permission is hereby granted/,$p' "$license" | sed '/^$/d') \
     <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed -e '/^ \.$/d' -e 's/^ //') ||
  fail "the licence text of copyright differs from LICENSE"
ok "copyright file in the machine-readable format, with the text of LICENSE"

appstreamcli validate --no-net "$root/$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
# The tree check also matches the file name to the component id and the
# launchable to the installed desktop entry.
appstreamcli validate-tree --no-net "$root" >"$work/appstream-tree.log" 2>&1 ||
  { cat "$work/appstream-tree.log"; fail "appstreamcli validate-tree"; }
grep -q '<launchable type="desktop-id">orbel.desktop</launchable>' "$root/$metainfo" || fail "metainfo launchable"
grep -q '<mediatype>application/x-skyfold-mad</mediatype>' "$root/$metainfo" || fail "metainfo MIME type"
grep -q '<screenshot type="default">' "$root/$metainfo" || fail "metainfo screenshot"
ok "AppStream metainfo valid, with its desktop entry, MIME type and screenshot"

for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/orbel.png"
  [ -s "$png" ] || fail "missing ${size}x${size} icon"
  # A PNG signature, then the IHDR width and height (big-endian).
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  [ $(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4)) -eq "$size" ] &&
    [ $(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4)) -eq "$size" ] || fail "$png is not ${size}x${size}"
done
ok "PNG icons of every size"

desktop-file-validate "$root/usr/share/applications/orbel.desktop" || fail "desktop-file-validate"
grep -q '^Exec=orbel %f$' "$root/usr/share/applications/orbel.desktop" || fail "Exec line"
grep -q '^MimeType=application/x-skyfold-mad;$' "$root/usr/share/applications/orbel.desktop" || fail "MimeType line"
ok "desktop entry valid"

for page in orbel madtool; do
  zcat "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.1"
  man -l "$work/$page.1" >/dev/null 2>"$work/man.err" || MANWIDTH=80 groff -man -Tutf8 -ww -z \
    "$work/$page.1" 2>"$work/man.err" || fail "man page $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "warnings in man page $page"; }
done
ok "man pages format without warnings"

[ "$("$root/usr/bin/madtool" --version)" = "madtool $version" ] || fail "madtool --version"
ok "madtool --version reports $version"

share="$work/share"
mkdir -p "$share/mime/packages"
cp "$root/usr/share/mime/packages/orbel.xml" "$share/mime/packages/"
update-mime-database "$share/mime" || fail "update-mime-database"
cp "$example" "$work/walk-without-extension"
head -c 64 /dev/urandom > "$work/not-a-mad-file"
printf 'FORM\0\0\0\4AIFF' > "$work/other-form-file"
found="$(XDG_DATA_DIRS="$share" "$mime_query" "$work/walk-without-extension")"
[ "$found" = "application/x-skyfold-mad" ] || fail "a MAD file without extension is $found"
for other in not-a-mad-file other-form-file; do
  found="$(XDG_DATA_DIRS="$share" "$mime_query" "$work/$other")"
  [ "$found" != "application/x-skyfold-mad" ] || fail "$other was taken for a MAD file"
done
ok "the MIME database recognises a MAD file by its magic, and only a MAD file"

echo "$checks passed, 0 failed"
