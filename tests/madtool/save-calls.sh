#!/usr/bin/env bash
# The durability steps of a save, as madtool makes its calls: madtool resave
# runs with the library SaveCallLog.cpp preloaded, which logs every write,
# pwrite, ftruncate, fsync, fdatasync, rename and unlink with the paths they
# act on. Unlike save-durability.sh, which sees the same steps through strace,
# it needs no permission to trace and runs everywhere. The log must show
#   - replacing a file: the temporary file written and then synced, then
#     renamed over the target, then the folder synced; the target itself is
#     never written;
#   - saving in place (the target has a second hard link): a backup of the
#     old content written and synced under a temporary name, renamed into place
#     and its folder synced, all before the target's first write; the target
#     cut to its new length and synced after its last write, and only then the
#     backup removed; the target is never renamed over.
# Usage: save-calls.sh MADTOOL LIBSAVECALLLOG.SO EXAMPLE.MAD
set -euo pipefail
madtool="$(realpath "$1")"
library="$(realpath "$2")"
example="$(realpath "$3")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; echo "--- calls:"; cat "$work/calls"; exit 1; }

# An AddressSanitizer build wants its runtime first among the libraries; the
# logging library must come before the C library instead, and needs none.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

logged_resave() {  # logged_resave IN OUT: the calls in the arrays call, result, path, other
  rm -f "$work/calls"
  ORBEL_SAVE_CALL_LOG="$work/calls" LD_PRELOAD="$library" "$madtool" resave "$1" "$2" >/dev/null
  cmp -s "$example" "$2" || fail "the saved copy differs from the example"
  [[ -s $work/calls ]] || fail "the preloaded library saw no call"
  call=() result=() path=() other=()
  while IFS=$'\t' read -r c r p o; do
    call+=("$c") result+=("$r") path+=("$p") other+=("${o:-}")
  done <"$work/calls"
}
# The first and last call (by index, -1 for none) of one of the kinds given
# that acts on PATH: first CALLS... PATH, last CALLS... PATH.
first() {
  local want="${*: -1}" i kind
  for ((i = 0; i < ${#call[@]}; ++i)); do
    for kind in "${@:1:$#-1}"; do
      [[ ${call[$i]} == "$kind" && ${path[$i]} == "$want" ]] && { echo "$i"; return; }
    done
  done
  echo -1
}
last() {
  local want="${*: -1}" i kind
  for ((i = ${#call[@]} - 1; i >= 0; --i)); do
    for kind in "${@:1:$#-1}"; do
      [[ ${call[$i]} == "$kind" && ${path[$i]} == "$want" ]] && { echo "$i"; return; }
    done
  done
  echo -1
}
# The first successful sync of PATH after call AFTER: synced_after AFTER PATH.
synced_after() {
  local i
  for ((i = $1 + 1; i < ${#call[@]}; ++i)); do
    [[ ${call[$i]} == f*sync && ${result[$i]} == ok && ${path[$i]} == "$2" ]] && { echo "$i"; return; }
  done
  echo -1
}
is_rename() { [[ $1 == rename || $1 == renameat || $1 == renameat2 ]]; }

# Replacing an existing file.
cp "$example" "$work/out.MAD.old"
cp "$example" "$work/out.MAD"
logged_resave "$work/out.MAD.old" "$work/out.MAD"
renamed=-1
for i in "${!call[@]}"; do
  if is_rename "${call[$i]}"; then
    [[ $renamed -eq -1 ]] || fail "more than one rename"
    renamed=$i
  fi
done
[[ $renamed -ge 0 ]] || fail "no rename of a temporary file over the target"
[[ ${result[$renamed]} == ok ]] || fail "the rename failed"
temp="${path[$renamed]}"
[[ ${other[$renamed]} == "$work/out.MAD" ]] || fail "the rename's target is ${other[$renamed]}"
[[ $(dirname "$temp") == "$work" ]] || fail "the temporary file $temp is not beside the target"
written=$(last write pwrite "$temp")
[[ $written -ge 0 ]] || fail "nothing was written to the temporary file $temp"
data_synced=$(synced_after "$written" "$temp")
[[ $data_synced -ge 0 && $data_synced -lt $renamed ]] ||
  fail "the temporary file's data was not synced after its last write and before the rename"
folder_synced=$(synced_after "$renamed" "$work")
[[ $folder_synced -ge 0 ]] || fail "the folder was not synced after the rename"
[[ $(first write pwrite ftruncate "$work/out.MAD") -eq -1 ]] || fail "the target was written to, not replaced"

# Saving in place: a file with a second hard link keeps its inode.
ln "$work/out.MAD" "$work/second-name.MAD"
logged_resave "$work/out.MAD.old" "$work/out.MAD"
cmp -s "$example" "$work/second-name.MAD" || fail "the second name does not show the saved file"
target="$work/out.MAD"
backup="$work/.out.MAD.orbel-backup"
backed_up=-1
for i in "${!call[@]}"; do
  if is_rename "${call[$i]}"; then
    [[ ${other[$i]} != "$target" ]] || fail "the target was renamed over: ${path[$i]}"
    [[ ${other[$i]} == "$backup" ]] || fail "a rename other than the backup's: ${path[$i]} to ${other[$i]}"
    [[ $backed_up -eq -1 ]] || fail "the backup was renamed twice"
    [[ ${result[$i]} == ok ]] || fail "the backup's rename failed"
    backed_up=$i
  fi
done
[[ $backed_up -ge 0 ]] || fail "no backup was made before the file was written in place"
backup_temp="${path[$backed_up]}"
copied=$(last write pwrite "$backup_temp")
[[ $copied -ge 0 ]] || fail "nothing was copied into the backup's temporary file $backup_temp"
backup_synced=$(synced_after "$copied" "$backup_temp")
[[ $backup_synced -ge 0 && $backup_synced -lt $backed_up ]] ||
  fail "the backup's data was not synced after it was copied and before it was put in place"
backup_named=$(synced_after "$backed_up" "$work")
overwritten=$(first write pwrite "$target")
[[ $overwritten -ge 0 ]] || fail "the target was not written in place"
[[ $overwritten -gt $backed_up ]] || fail "the target was written before its backup was in place"
[[ $backup_named -ge 0 && $backup_named -lt $overwritten ]] ||
  fail "the backup's folder was not synced between its rename and the target's first write"
last_written=$(last write pwrite ftruncate "$target")
target_synced=$(synced_after "$last_written" "$target")
[[ $target_synced -ge 0 ]] || fail "the file written in place was not synced after its last write"
cut=$(last ftruncate "$target")
[[ $cut -gt $overwritten && $cut -lt $target_synced ]] || fail "the file was not cut to its new length before its sync"
removed=$(first unlink unlinkat "$backup")
[[ $removed -ge 0 ]] || fail "the backup was not removed"
[[ $removed -gt $target_synced ]] || fail "the backup was removed before the file written in place was synced"
[[ ! -e "$backup" ]] || fail "the backup is still there"
echo "ok: data written and synced, rename, folder synced; in place: backup synced and in place, file written, synced, backup removed"
