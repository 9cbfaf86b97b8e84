#!/usr/bin/env bash
# Runs the ActiveX benchmarks under the Wine session that ./dev bench started: dispatch (x64) and
# the memory of opening the largest document (x86, and x64 beside it).
# Usage: bench.sh <mingw-x64 build dir> <mingw-x86 build dir> [calls]
set -euo pipefail
BUILD=${1:?mingw-x64 build dir}
BUILD32=${2:?mingw-x86 build dir}
cmake --build "$BUILD" --target activex_bench activex_bench_largefile >/dev/null
cmake --build "$BUILD32" --target activex_bench_largefile >/dev/null
"${WINE64:-/usr/lib/wine/wine64}" "$BUILD/tests/activex/activex_bench.exe" "${3:-200000}"
"${WINE32:-/usr/lib/wine/wine}" "$BUILD32/tests/activex/activex_bench_largefile.exe"
"${WINE64:-/usr/lib/wine/wine64}" "$BUILD/tests/activex/activex_bench_largefile.exe"
