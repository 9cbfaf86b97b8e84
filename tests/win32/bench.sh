#!/usr/bin/env bash
# Runs the Win32 DrawGrid benchmark under the Wine session that ./dev bench started.
# Usage: bench.sh <mingw-x64 build dir> [frames]
set -euo pipefail
BUILD=${1:?mingw-x64 build dir}
cmake --build "$BUILD" --target win32_bench >/dev/null
echo "== win32_bench (DrawGrid under Wine)"
"${WINE64:-/usr/lib/wine/wine64}" "$BUILD/tests/win32/win32_bench.exe" "${2:-300}"
