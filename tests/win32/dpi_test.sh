#!/usr/bin/env bash
# Runs the DPI tests once per display resolution: LogPixels is read when a process starts,
# so each value gets a process of its own. The prefix's value is restored on every way out.
# Usage: dpi_test.sh <wine loader> <dpi_tests.exe>
set -uo pipefail
WINE=${1:?wine loader}
EXE=${2:?dpi_tests.exe}
KEY='HKCU\Control Panel\Desktop'
old=$("$WINE" reg query "$KEY" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}')
restore() {
  if [ -n "$old" ]; then
    "$WINE" reg add "$KEY" /v LogPixels /t REG_DWORD /d "$((old))" /f >/dev/null 2>&1
  else
    "$WINE" reg delete "$KEY" /v LogPixels /f >/dev/null 2>&1
  fi
}
trap restore EXIT
failed=
for dpi in 96 120 144 192; do
  "$WINE" reg add "$KEY" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || { echo "cannot set LogPixels"; exit 1; }
  echo "== LogPixels $dpi"
  VELDAN_DPI=$dpi WINEDEBUG=-all "$WINE" "$EXE" || failed="$failed $dpi"
done
[ -z "$failed" ] || { echo "failed at:$failed"; exit 1; }
