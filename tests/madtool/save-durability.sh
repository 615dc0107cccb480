#!/usr/bin/env bash
# The durability steps of a save, as the system sees them: madtool resave runs
# under strace, and the trace must show
#   - replacing a file: the temporary file's data synced, then the rename of
#     the temporary file over the target, then the folder synced, in this order;
#   - saving in place (the target has a second hard link): a backup of the old
#     content synced under a temporary name and renamed into place, then the
#     target synced after it was written, and only then the backup removed;
#     the target itself is never renamed over.
# Without the first sync a power cut after the rename can leave the target
# empty or cut short with the old file gone.
# Usage: save-durability.sh MADTOOL EXAMPLE.MAD
#   (exit 77: strace is missing or may not trace here, skipped)
set -euo pipefail
madtool="$(realpath "$1")"
example="$(realpath "$2")"
command -v strace >/dev/null || { echo "strace is not installed: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; echo "--- trace:"; cat "$work/trace"; exit 1; }
strace -o /dev/null true 2>/dev/null || { echo "strace may not trace processes here: skipped"; exit 77; }

# LeakSanitizer cannot run under a tracer; the sanitizer build checks leaks elsewhere.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

traced_resave() {  # traced_resave IN OUT: the trace of the sync and rename calls in $work/trace
  strace -f -y -qq -e trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat -o "$work/trace" \
    "$madtool" resave "$1" "$2" >/dev/null
  cmp -s "$example" "$2" || fail "the saved copy differs from the example"
}

# The n-th quoted argument of a traced call (rename("a", "b"), renameat(AT_FDCWD, "a", ...)).
quoted() { sed -E 's/^[^"]*"//' <<<"$1" | awk -F'"' -v n="$2" '{ print $(2 * n - 1) }'; }
# The path strace -y shows for the descriptor of a sync call: fsync(3</a/b>).
synced() { sed -nE 's/^[0-9]+ +f(data)?sync\([0-9]+<(.*)>\).*= 0$/\2/p' <<<"$1"; }

# Replacing an existing file.
cp "$example" "$work/out.MAD.old"
cp "$example" "$work/out.MAD"
traced_resave "$work/out.MAD.old" "$work/out.MAD"
mapfile -t calls <"$work/trace"
renamed=-1
for i in "${!calls[@]}"; do
  if [[ ${calls[$i]} =~ ^[0-9]+\ +rename(at2?)?\( && ${calls[$i]} != *orbel-backup* ]]; then
    [[ $renamed -eq -1 ]] || fail "more than one rename"
    renamed=$i
  fi
done
[[ $renamed -ge 0 ]] || fail "no rename of a temporary file over the target"
[[ ${calls[$renamed]} == *"= 0" ]] || fail "the rename failed"
temp="$(quoted "${calls[$renamed]}" 1)"
target="$(quoted "${calls[$renamed]}" 2)"
[[ $target == "$work/out.MAD" ]] || fail "the rename's target is $target"
[[ $(dirname "$temp") == "$work" ]] || fail "the temporary file $temp is not beside the target"
data_synced=no
for ((i = 0; i < renamed; ++i)); do
  [[ $(synced "${calls[$i]}") == "$temp" ]] && data_synced=yes
done
[[ $data_synced == yes ]] || fail "the temporary file's data was not synced before the rename"
folder_synced=no
for ((i = renamed + 1; i < ${#calls[@]}; ++i)); do
  [[ $(synced "${calls[$i]}") == "$work" ]] && folder_synced=yes
done
[[ $folder_synced == yes ]] || fail "the folder was not synced after the rename"

# Saving in place: a file with a second hard link keeps its inode.
ln "$work/out.MAD" "$work/second-name.MAD"
traced_resave "$work/out.MAD.old" "$work/out.MAD"
mapfile -t calls <"$work/trace"
backup="$work/.out.MAD.orbel-backup"
backed_up=-1
target_synced=-1
removed=-1
for i in "${!calls[@]}"; do
  call="${calls[$i]}"
  if [[ $call =~ ^[0-9]+\ +rename(at2?)?\( ]]; then
    [[ $(quoted "$call" 2) == "$backup" ]] || fail "a rename other than the backup's: $call"
    [[ $backed_up -eq -1 ]] || fail "the backup was renamed twice"
    backed_up=$i
    backup_temp="$(quoted "$call" 1)"
    synced_before=no
    for ((j = 0; j < i; ++j)); do [[ $(synced "${calls[$j]}") == "$backup_temp" ]] && synced_before=yes; done
    [[ $synced_before == yes ]] || fail "the backup's data was not synced before it was put in place"
  fi
  [[ $(synced "$call") == "$work/out.MAD" && $target_synced -eq -1 ]] && target_synced=$i
  [[ $call =~ ^[0-9]+\ +unlink(at)?\( && $call == *"$backup"* ]] && removed=$i
done
[[ $backed_up -ge 0 ]] || fail "no backup was made before the file was written in place"
[[ $target_synced -gt $backed_up ]] || fail "the file written in place was not synced after the backup was made"
[[ $removed -gt $target_synced ]] || fail "the backup was not removed once the file was synced"
[[ ! -e "$backup" ]] || fail "the backup is still there"
echo "ok: sync of the data, rename, sync of the folder; in place: backup synced, file synced, backup removed"
