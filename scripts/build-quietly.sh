# Sourced by run.sh and madtool.sh: configures a build tree from its CMake
# preset the first time, then builds the given targets, telling the user what
# happens. Progress goes to standard error as one line that is rewritten on a
# terminal; on a failure the compiler's messages are printed and the script
# exits with the build's status. Everything the build printed is kept in
# BUILD_DIR/last-build.log.
#
#   orbel_build PRESET TARGET...

orbel_build() {
  local preset="$1"; shift
  local build="$root/build/$preset"
  local log="$build/last-build.log"

  # Configured once; later changes of the CMake files make ninja configure again by itself.
  if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/build.ninja" ]; then
    echo "Configuring the build in $build..." >&2
    mkdir -p "$build"
    if ! (cd "$root" && cmake --preset "$preset") >"$build/configure.log" 2>&1; then
      cat "$build/configure.log" >&2
      echo "Configuring failed (the whole output is in $build/configure.log)." >&2
      exit 1
    fi
  fi

  # Nothing to do: start at once, without a word about building.
  if ninja -C "$build" -n "$@" 2>/dev/null | grep -q '^ninja: no work to do\.$'; then
    return 0
  fi

  echo "Building Orbel (the first run takes a minute or two)..." >&2
  local status=0 line tty=0 width=80
  if [ -t 2 ]; then
    tty=1
    width="${COLUMNS:-$(tput cols 2>/dev/null || echo 80)}"
  fi
  set +e
  cmake --build "$build" --target "$@" 2>&1 | tee "$log" | while IFS= read -r line; do
    case "$line" in
      \[*/*\]*)
        if [ "$tty" -eq 1 ]; then
          printf '\r\033[K%s' "${line:0:$((width - 1))}" >&2
        else
          printf '%s\n' "$line" >&2
        fi ;;
    esac
  done
  status="${PIPESTATUS[0]}"
  set -e
  [ "$tty" -eq 1 ] && printf '\r\033[K' >&2
  if [ "$status" -ne 0 ]; then
    echo "The build failed. The compiler said:" >&2
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2 || true
    echo "(The whole output is in $log.)" >&2
    exit "$status"
  fi
  echo "Built." >&2
}
