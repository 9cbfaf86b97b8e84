#!/usr/bin/env bash
# ./dev dist: the release folder BUILD/dist, from the mingw builds that ./dev build made.
#   dist/README.md, the IDL (VeldanXControl1.idl, VeldanXControl1_1.1.idl, VeldanXTypes.idl and
#   the dispids they include, VeldanXDispids.h),
#   VeldanXControl1_TLB.h, VeldanXControl1_TLB_i.c, docs/ (the automation reference, the notes and
#   the pictures), and per architecture (x64/, x86/): VeldanXControl1.ocx, the type library's two
#   versions VeldanXControl1.tlb (1.0) and VeldanXControl1_1.1.tlb, VeldanXControl1.manifest (registration-free),
#   VeldanXPad.exe with VeldanXPad.exe.manifest, sample.bin. The .ocx and the .exe ship
#   without their debug sections and symbol table; symbols/x64/ and symbols/x86/ keep them
#   (NAME.debug, which each module names in its .gnu_debuglink).
set -euo pipefail

BUILD=${1:?usage: dist.sh BUILD}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DIST=$BUILD/dist

die() { printf 'dist: %s\n' "$*" >&2; exit 1; }
need() { [ -f "$1" ] || die "missing $1 (./dev build makes it)"; printf '%s' "$1"; }

rm -rf "$DIST"
mkdir -p "$DIST/docs"
for arch in x64 x86; do
  b=$BUILD/mingw-$arch
  mkdir -p "$DIST/$arch"
  "$ROOT/host/strip.sh" "$(need "$b/activex/VeldanXControl1.ocx")" "$DIST/$arch" "$DIST/symbols/$arch"
  cp "$(need "$b/activex/generated/VeldanXControl1.tlb")" "$(need "$b/activex/generated/VeldanXControl1_1.1.tlb")" "$DIST/$arch/"
  cp "$(need "$b/activex/VeldanXControl1.manifest")" "$DIST/$arch/"
  "$ROOT/host/strip.sh" "$(need "$b/host/VeldanXPad.exe")" "$DIST/$arch" "$DIST/symbols/$arch"
  cp "$ROOT/host/VeldanXPad.exe.manifest" "$DIST/$arch/"
  cp "$ROOT/host/sample.bin" "$DIST/$arch/"
done
cp "$(need "$BUILD/mingw-x64/activex/generated/VeldanXControl1_TLB.h")" "$DIST/"
cp "$(need "$BUILD/mingw-x64/activex/generated/VeldanXControl1_TLB_i.c")" "$DIST/"
cp "$ROOT/activex/VeldanXControl1.idl" "$ROOT/activex/VeldanXControl1_1.1.idl" "$ROOT/activex/VeldanXTypes.idl" \
  "$ROOT/activex/VeldanXDispids.h" "$ROOT/README.md" "$DIST/"
cp "$ROOT"/docs/*.md "$DIST/docs/"
# The pictures the README shows and names (demo, screenshots at 100 % and 200 %).
for picture in "$ROOT"/docs/*.png; do
  if [ -f "$picture" ]; then cp "$picture" "$DIST/docs/"; fi
done

(cd "$DIST" && find . -type f | sort | sed 's|^\./|  |')
echo "$DIST"
