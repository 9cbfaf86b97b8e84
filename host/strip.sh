#!/usr/bin/env bash
# strip.sh MODULE OUTDIR SYMDIR: the release copy of a built module (.ocx or .exe) and its
# symbols. OUTDIR/NAME is MODULE without its debug sections and its symbol table (together
# half the file), carrying a .gnu_debuglink to SYMDIR/NAME.debug, which keeps both: gdb
# reads it when it lies beside the module. Fails when the copy still has a debug section.
set -euo pipefail
MODULE=${1:?usage: strip.sh MODULE OUTDIR SYMDIR}
OUTDIR=${2:?out dir}
SYMDIR=${3:?symbols dir}
die() { printf 'strip: %s\n' "$*" >&2; exit 1; }
[ -f "$MODULE" ] || die "no such module: $MODULE"

# The binutils of the module's own architecture.
case "$(x86_64-w64-mingw32-objdump -f "$MODULE" 2>/dev/null | sed -n 's/.*file format //p')" in
  pei-x86-64) tools=x86_64-w64-mingw32 ;;
  pei-i386) tools=i686-w64-mingw32 ;;
  *) die "$MODULE is not a PE module of x64 or x86" ;;
esac

name=$(basename "$MODULE")
mkdir -p "$OUTDIR" "$SYMDIR"
"$tools-objcopy" --only-keep-debug "$MODULE" "$SYMDIR/$name.debug"
# The link holds the symbol file's name and checksum; objcopy reads the file from the
# current folder's view of the path given, so the path is the symbols file itself.
"$tools-objcopy" --strip-all --add-gnu-debuglink="$SYMDIR/$name.debug" "$MODULE" "$OUTDIR/$name"
if "$tools-objdump" -h "$OUTDIR/$name" | awk '{print $2}' | grep -q '^\.debug'; then
  die "$OUTDIR/$name still carries debug sections"
fi
