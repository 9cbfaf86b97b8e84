#!/usr/bin/env bash
# Makes docs/screenshot.png: the control showing a document with a selection, under Wine.
# Usage: screenshot.sh <mingw-x64 build dir> <output png> [LogPixels]   (./dev screenshot runs it)
# With LogPixels (192 for 200 %), the prefix's display resolution is that for the shot and
# is restored afterwards.
set -euo pipefail
BUILD=${1:?mingw-x64 build dir}
OUT=${2:?output png}
DPI=${3:-}
WINE=${WINE64:-/usr/lib/wine/wine64}
KEY='HKCU\Control Panel\Desktop'
cmake --build "$BUILD" --target screenshot_host >/dev/null
bmp=$(mktemp --suffix=.bmp)
old=
restore() {
  rm -f "$bmp"
  [ -n "$DPI" ] || return 0
  if [ -n "$old" ]; then "$WINE" reg add "$KEY" /v LogPixels /t REG_DWORD /d "$((old))" /f >/dev/null 2>&1
  else "$WINE" reg delete "$KEY" /v LogPixels /f >/dev/null 2>&1; fi
}
trap restore EXIT
if [ -n "$DPI" ]; then
  old=$("$WINE" reg query "$KEY" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}' || true)
  "$WINE" reg add "$KEY" /v LogPixels /t REG_DWORD /d "$DPI" /f >/dev/null 2>&1
fi
"$WINE" "$BUILD/tests/win32/screenshot_host.exe" "Z:$(echo "$bmp" | tr / '\\')"
mkdir -p "$(dirname "$OUT")"
/usr/bin/convert "$bmp" -strip "$OUT"
echo "wrote $OUT"
