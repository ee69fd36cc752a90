#!/usr/bin/env bash
# Runs a Windows executable of the cross build under Wine, in a prefix of the build folder
# that scripts/wine-prefix makes on first use. CTest calls it for every test.
set -euo pipefail
exe=$1
shift
# The build folder is the nearest parent of the executable holding CMakeCache.txt.
dir=$(cd "$(dirname "$exe")" && pwd)
while [ "$dir" != / ] && [ ! -e "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
# The desktop process that the first program of a Wine server starts decides for every later
# one whether windows reach an X display. So programs given a display (DISPLAY set) run in a
# prefix, and so a server, of their own; run them one at a time, on one display.
# MIRUNERO_WINE_DPI (say 144, for 150 %) picks a prefix of its own whose screen has that DPI.
if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX=${WINEPREFIX:-$dir/wine-prefix-display${MIRUNERO_WINE_DPI:+-dpi$MIRUNERO_WINE_DPI}}
else
  export WINEPREFIX=${WINEPREFIX:-$dir/wine-prefix${MIRUNERO_WINE_DPI:+-dpi$MIRUNERO_WINE_DPI}}
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  # Tests run side by side: one of them makes the prefix, the others wait for it.
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" bash -c '[ -e "$1/system.reg" ] || "$2" "$1" $3' bash \
    "$WINEPREFIX" "$(dirname "$0")/../scripts/wine-prefix" "${MIRUNERO_WINE_DPI:-}"
fi
# Wine's own background processes inherit the output of the program that started them and
# outlive it by seconds; CTest would wait for them at every test. So the program writes to
# files here, handed on once it has ended.
output=$(mktemp -d)
trap 'rm -rf "$output"' EXIT
status=0
wine "$exe" "$@" >"$output/out" 2>"$output/err" </dev/null || status=$?
cat "$output/out"
cat "$output/err" >&2
exit $status
