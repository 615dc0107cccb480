#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as .clang-format says,
# with clang-format 14 (other versions format some constructs differently).
# Lists the files that are not and exits 1; with --fix it formats them instead.
#
#   bash scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    format="$candidate"
    break
  fi
done
[ -n "$format" ] || { echo "clang-format 14 is not installed (bash scripts/install-deps.sh test installs it)" >&2; exit 1; }

# The files git knows, tracked or new (ignored ones such as build trees left out).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <(find src tools tests bench fuzz examples -name '*.cpp' -o -name '*.h' | sort)
fi

unformatted=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue  # deleted but not yet committed
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    unformatted+=("$file")
  fi
done

if [ "${#unformatted[@]}" -eq 0 ]; then
  echo "All ${#files[@]} C++ files are formatted."
  exit 0
fi
if [ "$fix" -eq 1 ]; then
  "$format" --style=file -i "${unformatted[@]}"
  printf 'formatted %s\n' "${unformatted[@]}"
  exit 0
fi
echo "Not formatted as .clang-format says (bash scripts/check-format.sh --fix formats them):"
printf '  %s\n' "${unformatted[@]}"
exit 1
