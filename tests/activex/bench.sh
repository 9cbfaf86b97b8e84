#!/usr/bin/env bash
# Runs the ActiveX dispatch benchmark under the Wine session that ./dev bench started.
# Usage: bench.sh <mingw-x64 build dir> [calls]
set -euo pipefail
BUILD=${1:?mingw-x64 build dir}
cmake --build "$BUILD" --target activex_bench >/dev/null
"${WINE64:-/usr/lib/wine/wine64}" "$BUILD/tests/activex/activex_bench.exe" "${2:-200000}"
