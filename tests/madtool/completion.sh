#!/usr/bin/env bash
# The bash completion of madtool: sources the script, asks for the completions
# of command lines as bash would, and checks what it offers; then checks that
# the bash-completion package loads it from share/bash-completion/completions.
# Usage: completion.sh COMPLETION_SCRIPT MADTOOL
set -uo pipefail
script="$(realpath "$1")"; madtool="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# What the completion offers for a command line whose last word is being
# completed (a line ending in a blank completes an empty word), sorted, one
# line.
offers() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _madtool madtool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
}

expect() {
  local line=$1 wanted=$2 got
  got="$(offers "$line")"
  checks=$((checks + 1))
  if [[ $got != "$wanted" ]]; then
    echo "FAILED: '$line' offers '$got', expected '$wanted'"
    failures=$((failures + 1))
  fi
}

# A folder of files of each kind; the completion works on the current folder.
mkdir -p "$work/files/sub" && cd "$work/files"
touch walk.MAD idle.mad Run.Mad notes.txt shape.json walk.MAD.bak sub/deep.MAD
mkdir looks.mad

source "$script"
complete -p madtool >/dev/null || { echo "FAILED: the script registers no completion for madtool"; exit 1; }

mads='Run.Mad idle.mad looks.mad sub walk.MAD'
categories='broken-link count-mismatch duplicate-name empty-name few-keyframes marker-range no-content non-finite tangent-length time-order'
expect 'madtool ' '--help --version build check diff dump eval lint merge mirror relink rename resave retime simplify'
expect 'madtool d' 'diff dump'
expect 'madtool re' 'relink rename resave retime'
expect 'madtool m' 'merge mirror'
expect 'madtool --v' '--version'
expect 'madtool dump ' "$mads"
expect 'madtool dump w' 'walk.MAD'
expect 'madtool dump sub/' 'sub/deep.MAD'
expect 'madtool dump --indent ' '0 1 10 11 12 13 14 15 16 2 3 4 5 6 7 8 9'
expect 'madtool dump --indent 2 ' "$mads"
expect 'madtool dump --' '--by-name --help --indent --quiet'
expect 'madtool check ' "$mads"
expect 'madtool build ' 'looks.mad shape.json sub'
expect 'madtool build shape.json ' "$mads"
expect 'madtool eval ' "$mads"
expect 'madtool eval walk.MAD ' ''
expect 'madtool eval --' '-- --degrees --help --quiet'
expect 'madtool retime --fps ' '24 25 30 48 50 60'
expect 'madtool retime --fps 24 walk.MAD ' "$mads"
expect 'madtool retime --scale ' ''
expect 'madtool retime walk.MAD --' '-- --fps --help --keep-duration --keep-frames --offset --quiet --resample --scale'
expect 'madtool retime --fps 24 --keep-' '--keep-duration --keep-frames'
expect 'madtool simplify --tolerance 0.01 ' "$mads"
expect 'madtool simplify --curve ' ''
expect 'madtool simplify a.MAD b.MAD --c' '--curve'
expect 'madtool simplify a.MAD b.MAD --' '-- --curve --degrees --forward-tangents --help --keep-tangents --quiet --smooth-tangents --tolerance --verbose'
expect 'madtool simplify --degrees ' "$mads"
expect 'madtool build shape.json out.MAD ' ''
expect 'madtool resave walk.MAD ' "$mads"
expect 'madtool diff ' "$mads"
expect 'madtool diff --json walk.MAD ' "$mads"
expect 'madtool diff walk.MAD idle.mad ' ''
expect 'madtool diff -' '-- --help --json --quiet'
expect 'madtool lint ' "$mads"
expect 'madtool lint --ignore ' "$categories"
expect 'madtool lint --ignore t' 'tangent-length time-order'
expect 'madtool lint --ignore time-order ' "$mads"
expect 'madtool lint --' '-- --help --ignore --json --quiet'
expect 'madtool rename ' "$mads"
expect 'madtool rename walk.MAD ' ''
expect 'madtool rename walk.MAD Arm ' ''
expect 'madtool rename walk.MAD Arm Hand -o ' "$mads"
expect 'madtool rename -o out.MAD ' "$mads"
expect 'madtool rename -' '-- --dry-run --exact --help --map --output --quiet -o'
expect 'madtool rename walk.MAD -- -' ''
expect 'madtool rename --map ' 'Run.Mad idle.mad looks.mad notes.txt shape.json sub walk.MAD walk.MAD.bak'
expect 'madtool rename --map notes.txt ' "$mads"
expect 'madtool rename --map notes.txt walk.MAD ' ''
expect 'madtool check walk.MAD idle.mad ' "$mads"
expect 'madtool lint --json walk.MAD ' "$mads"
expect 'madtool dump --indent 2 walk.MAD ' "$mads"
expect 'madtool merge ' "$mads"
expect 'madtool merge --prefer ' 'a b'
expect 'madtool merge --prefer b walk.MAD idle.mad ' "$mads"
expect 'madtool merge walk.MAD idle.mad out.MAD ' ''
expect 'madtool merge -' '-- --help --prefer --quiet'
expect 'madtool mirror walk.MAD ' "$mads"
expect 'madtool mirror walk.MAD out.MAD ' ''
expect 'madtool mirror --swap ' 'L,R Left,Right'
expect 'madtool mirror --negate Rot' 'RotateX RotateY RotateZ'
expect 'madtool mirror --swap L,R --negate RotateY walk.MAD ' "$mads"
expect 'madtool mirror -' '-- --help --negate --quiet --swap'
expect 'madtool relink ' "$mads"
expect 'madtool relink walk.MAD ' "$mads"
expect 'madtool relink walk.MAD out.MAD --by-name ' 'looks.mad shape.json sub'
expect 'madtool relink walk.MAD out.MAD --map ' ''
expect 'madtool relink --map 3=2 walk.MAD ' "$mads"
expect 'madtool relink walk.MAD out.MAD -' '-- --by-name --help --map --quiet'
expect 'madtool frobnicate ' ''

# The categories offered are those madtool itself knows.
known="$("$madtool" lint --ignore none walk.MAD 2>&1 | sed -n "s/.*; the categories are //p" | tr -d ',' |
         tr ' ' '\n' | LC_ALL=C sort | paste -sd ' ' -)"
checks=$((checks + 1))
[[ $known == "$categories" ]] || { echo "FAILED: madtool knows the categories '$known'"; failures=$((failures + 1)); }

# bash-completion finds the script where it is installed, beside bin/madtool
# or under a folder of XDG_DATA_DIRS, and loads it on first use.
loader=/usr/share/bash-completion/bash_completion
if [[ -r $loader ]]; then
  mkdir -p "$work/prefix/share/bash-completion/completions"
  cp "$script" "$work/prefix/share/bash-completion/completions/madtool"
  checks=$((checks + 1))
  found="$(env -i HOME="$work" XDG_DATA_DIRS="$work/prefix/share" PATH=/usr/bin:/bin bash --norc --noprofile -c \
    ". $loader; complete -r madtool 2>/dev/null; __load_completion madtool && complete -p madtool" 2>&1)"
  if [[ $found != "complete -F _madtool madtool" ]]; then
    echo "FAILED: bash-completion did not load the script from share/bash-completion/completions: $found"
    failures=$((failures + 1))
  fi
else
  echo "note: bash-completion is not installed; its loading was not checked"
fi

echo "$checks checks, $failures failed"
[[ $failures -eq 0 ]]
