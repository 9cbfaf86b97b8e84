#!/usr/bin/env bash
# Makes docs/screenshot.png: the control showing a document with a selection, under Wine.
# Usage: screenshot.sh <mingw-x64 build dir> <output png>   (./dev screenshot runs it)
set -euo pipefail
BUILD=${1:?mingw-x64 build dir}
OUT=${2:?output png}
cmake --build "$BUILD" --target screenshot_host >/dev/null
bmp=$(mktemp --suffix=.bmp)
trap 'rm -f "$bmp"' EXIT
"${WINE64:-/usr/lib/wine/wine64}" "$BUILD/tests/win32/screenshot_host.exe" "Z:$(echo "$bmp" | tr / '\\')"
mkdir -p "$(dirname "$OUT")"
/usr/bin/convert "$bmp" -strip "$OUT"
echo "wrote $OUT"
