#!/usr/bin/env bash
# madtool as a program on a file large enough for it to ready its memory
# beside the read (41 MB: 200 markers of 20 joint maps of 2,500 channel
# indices, 40 curves of 1,000 keyframes): check takes it, resave gives back
# its bytes, and dump and build of the dump give back the file.
# Usage: large-file.sh MADTOOL   (exit 77: perl is missing, skipped)
set -euo pipefail
madtool="$(realpath "$1")"
command -v perl >/dev/null || { echo "perl is not installed: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# The file in the layout the editor writes, so that a resave keeps its bytes.
perl -e '
  my ($markers, $joints, $indices, $curves, $keys) = (200, 20, 2500, 40, 1000);
  my (@names, $mark, $curv) = ();
  for my $m (1 .. $markers) {
    push @names, "Marker_$m";
    $mark .= pack("V f4 V", 0, $m, $m + 1, $m + 0.25, $m + 0.75, $joints);
    for my $j (1 .. $joints) {
      push @names, "Marker_${m}_Joint_$j";
      $mark .= pack("V V V*", 0, $indices, map { ($m * 7 + $j * 13 + $_) % 45 - 1 } 1 .. $indices);
    }
  }
  for my $c (1 .. $curves) {
    push @names, "Curve_$c";
    $curv .= pack("V V", 0, $keys);
    $curv .= pack("d d f4", $_ / 30, sin($_ / 50 + $c), 1, $_ % 7, 1, -($_ % 5)) for 0 .. $keys - 1;
    $curv .= pack("V V", $c % 5, 4 - $c % 5);
  }
  # Name offsets follow the names in the order of the records.
  my ($table, $offset, @offsets) = ("", 0);
  for (@names) { push @offsets, $offset; $table .= "$_\0"; $offset += length($_) + 1 }
  # Each offset goes into the first word of its record.
  my ($n, $pos) = (0, 0);
  for my $m (1 .. $markers) {
    substr($mark, $pos, 4) = pack("V", $offsets[$n++]);
    $pos += 24;
    for my $j (1 .. $joints) { substr($mark, $pos, 4) = pack("V", $offsets[$n++]); $pos += 8 + 4 * $indices }
  }
  $pos = 0;
  for my $c (1 .. $curves) { substr($curv, $pos, 4) = pack("V", $offsets[$n++]); $pos += 16 + 32 * $keys }
  my $name = "large";
  my $info = pack("V5", 30, $markers, $curves, $markers * $joints, $markers * $joints * $indices);
  my $chunks = "MAD " . "NAME" . pack("N", length $name) . $name . "VERS" . pack("N", 4) . pack("V", 260)
    . "INFO" . pack("N", 20) . $info . "STRI" . pack("N", length $table) . $table
    . "MARK" . pack("N", length $mark) . $mark . "CURV" . pack("N", length $curv) . $curv;
  print "FORM", pack("N", length $chunks), $chunks;
' >"$work/large.MAD"
# Well above the 32 MiB from which madtool readies memory for a document.
[[ $(stat -c %s "$work/large.MAD") -gt $((38 << 20)) ]] || fail "the generated file is smaller than meant"

"$madtool" check "$work/large.MAD" >"$work/check.txt" || fail "check refused the file: $(cat "$work/check.txt")"
grep -q "200 markers, 4000 joint maps, 10000000 channel indices, 40 curves, 40000 keyframes" "$work/check.txt" ||
  fail "check: $(cat "$work/check.txt")"
"$madtool" resave "$work/large.MAD" "$work/resaved.MAD" >/dev/null
cmp -s "$work/large.MAD" "$work/resaved.MAD" || fail "resave changed the bytes"
"$madtool" dump "$work/large.MAD" >"$work/dump.json"
"$madtool" build "$work/dump.json" "$work/built.MAD" >/dev/null
cmp -s "$work/large.MAD" "$work/built.MAD" || fail "dump and build did not give back the file"
echo "ok: check, resave, dump and build of a 41 MB file"
