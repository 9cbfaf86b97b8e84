#!/usr/bin/env bash
# End-to-end runs of VeldanX Pad under Wine: scripted sessions that open a file, edit it,
# save it (directly or by answering the save prompt), and the saved bytes compared.
#   e2e.sh LOADER PAD.exe CONTROL.ocx CONTROL.manifest PAD.exe.manifest SAMPLE
# Run by CTest inside ./dev test's Wine session (WINEPREFIX, DISPLAY); starts its own Xvfb
# when no display is set.
set -uo pipefail

LOADER=$1 PAD=$2 OCX=$3 OCXMAN=$4 APPMAN=$5 SAMPLE=$6
[ -n "${WINEPREFIX:-}" ] || { echo "e2e: WINEPREFIX is not set; run through ./dev test"; exit 1; }
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

XVFB_PID=
WORK=$(mktemp -d -p "$PWD" e2e.XXXXXX)
REGISTERED=0
cleanup() {
  # Leave the prefix's registry as we found it: the registration tests check it is clean.
  if [ "$REGISTERED" = 1 ]; then "$LOADER" regsvr32 /s /u "$(winpath "$OCX")" >/dev/null 2>&1; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  fifo=$WORK/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r n <"$fifo"
  export DISPLAY=:$n
fi

winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); printf 'Z:%s' "${p//\//\\}"; }

REGISTERED=1
"$LOADER" regsvr32 /s "$(winpath "$OCX")" || { echo "e2e: regsvr32 failed for $OCX"; exit 1; }

FAILED=0
CASE=
fail() { echo "  FAIL [$CASE] $*"; FAILED=$((FAILED + 1)); }

# run_pad EXE SCRIPT-TEXT [extra args...]: runs a session; sets LOG (its text) and RC.
run_pad() {
  local exe=$1 text=$2
  shift 2
  printf '%s\n' "$text" >"$WORK/session.txt"
  rm -f "$WORK/session.log"
  timeout 60 "$LOADER" "$(winpath "$exe")" "$@" --script "$(winpath "$WORK/session.txt")" \
    --log "$(winpath "$WORK/session.log")" >/dev/null 2>&1
  RC=$?
  LOG=$(cat "$WORK/session.log" 2>/dev/null)
  [ "$RC" != 124 ] || fail "timed out"
  [ -n "${NO_SESSION:-}" ] || grep -q '^done' <<<"$LOG" || fail "the session did not finish"
}
expect_log() { grep -qF -- "$1" <<<"$LOG" || fail "log lacks: $1"; }
expect_no_log() { ! grep -qF -- "$1" <<<"$LOG" || fail "log has: $1"; }
expect_rc() { [ "$RC" = "$1" ] || fail "exit code $RC, expected $1"; }
expect_same() { cmp -s "$1" "$2" || fail "$(basename "$1") differs: $(cmp "$1" "$2" 2>&1 | head -1)"; }
# patch FILE OFFSET HEX...: overwrite bytes in place
patch() {
  local f=$1 off=$2 b
  shift 2
  for b in "$@"; do printf "\\x$b" | dd of="$f" bs=1 seek="$off" conv=notrunc status=none; off=$((off + 1)); done
}

F=$WORK/doc.bin
G=$WORK/other.bin
WF=$(winpath "$F")
fresh() { cp "$SAMPLE" "$F"; cp "$SAMPLE" "$WORK/expected.bin"; rm -f "$G"; }

# ---------------------------------------------------------------------------------------
CASE=save-after-typing
fresh
run_pad "$PAD" "open $WF
goto 0
type 41
state
save
exit"
patch "$WORK/expected.bin" 0 41
expect_rc 0
expect_same "$F" "$WORK/expected.bin"
expect_log "state menu undo=1"
expect_log "[Modified]"
expect_log "control $(winpath "$OCX")"   # the registered module serves the class

CASE=command-line-file
fresh
run_pad "$PAD" "state
goto 3
type 5a
answer yes
exit" "$WF"
patch "$WORK/expected.bin" 3 5a
expect_rc 0
expect_log "[385 bytes]"
expect_log "title doc.bin - VeldanX Pad"
expect_same "$F" "$WORK/expected.bin"

CASE=prompt-yes-saves
fresh
run_pad "$PAD" "open $WF
goto 5
type ff
answer yes
exit"
patch "$WORK/expected.bin" 5 ff
expect_rc 0
expect_same "$F" "$WORK/expected.bin"
expect_log "box Warning: Save changes to $WF? -> Yes"

CASE=prompt-no-keeps-file
fresh
run_pad "$PAD" "open $WF
goto 5
type ff
answer no
exit"
expect_rc 0
expect_same "$F" "$SAMPLE"
expect_log "-> No"

CASE=prompt-cancel-keeps-editing
fresh
run_pad "$PAD" "open $WF
goto 7
type 7
answer cancel
exit
type 7
state
answer yes
exit"
patch "$WORK/expected.bin" 7 77
expect_rc 0
expect_log "ok exit cancelled"
expect_same "$F" "$WORK/expected.bin"   # both digits landed: the session went on after Cancel

CASE=new-asks-first
fresh
run_pad "$PAD" "open $WF
goto 1
type 00
answer yes
new
state"
patch "$WORK/expected.bin" 1 00
expect_rc 0
expect_same "$F" "$WORK/expected.bin"
expect_log "[0 bytes]"
expect_log "title Untitled - VeldanX Pad"

CASE=insert-and-append
fresh
run_pad "$PAD" "open $WF
key insert
goto 0
type 7e
goto 386
type 21
state
save
key insert
exit"
{ printf '\x7e'; cat "$SAMPLE"; printf '\x21'; } >"$WORK/expected.bin"
expect_rc 0
expect_same "$F" "$WORK/expected.bin"
expect_log "[INS]"
expect_log "[387 bytes]"

CASE=selection-and-clipboard
fresh
run_pad "$PAD" "open $WF
select 0 3
state
copy
goto 9
key right
paste
state
save
exit"
{ head -c 10 "$SAMPLE"; head -c 4 "$SAMPLE"; tail -c +11 "$SAMPLE"; } >"$WORK/expected.bin"
expect_rc 0
expect_log "cut=1 copy=1 delete=1"
expect_log "Selection 0x00000000-0x00000003, 4 bytes"
expect_log "paste=1"
expect_log "[389 bytes]"
expect_same "$F" "$WORK/expected.bin"

CASE=clipboard-keys
fresh
run_pad "$PAD" "open $WF
select 0 3
key ctrl+x
state
goto 10
key ctrl+v
state
select 0 1
key ctrl+c
clipboard
save
exit"
{ tail -c +5 "$SAMPLE" | head -c 10; head -c 4 "$SAMPLE"; tail -c +15 "$SAMPLE"; } >"$WORK/expected.bin"
expect_rc 0
expect_log "[381 bytes]"   # Ctrl+X in the control cut the four bytes
expect_log "[385 bytes]"   # and Ctrl+V put them back at the caret
expect_log "clipboard 61 6E"
expect_same "$F" "$WORK/expected.bin"

CASE=replace-hex-and-text
fresh
run_pad "$PAD" "open $WF
goto 0
replace hex 71 75 => 51 55
replace text brown => BROWN
save
exit"
patch "$WORK/expected.bin" 316 51 55
patch "$WORK/expected.bin" 322 42 52 4f 57 4e
expect_rc 0
expect_same "$F" "$WORK/expected.bin"

CASE=hex-patterns-with-zero-and-high-bytes
fresh
run_pad "$PAD" "open $WF
find hex 81 82 83
state
goto 0
replace hex 0d 0a 00 => 00 00
save
exit"
{ head -c 19 "$SAMPLE"; printf '\x00\x00'; tail -c +23 "$SAMPLE"; } >"$WORK/expected.bin"
expect_rc 0
expect_log "Selection 0x000000B7-0x000000B9, 3 bytes"   # bytes above 127 pass the code page unchanged
expect_same "$F" "$WORK/expected.bin"                  # and a zero byte does not cut the pattern short

CASE=find-dialog-and-fonts
fresh
run_pad "$PAD" "open $WF
font hex 14 Liberation Mono
dialog find hex 4D 5
dialog find hex 4D 5A
state
goto 0
dialog replace text fox => cat
save
exit"
patch "$WORK/expected.bin" 328 63 61 74
expect_rc 0
expect_log "font hex Liberation Mono 14pt"                  # read back through the control's IFontDisp
expect_log "dialog shows The digit at position 4 has no partner"
expect_log "dialog shows Bytes: 4D 5A"
expect_log "Selection 0x00000171-0x00000172, 2 bytes"
expect_log "dialog says Replaced"
expect_same "$F" "$WORK/expected.bin"

CASE=save-as-renames
fresh
run_pad "$PAD" "open $WF
saveas $(winpath "$G")
goto 2
type 33
answer yes
exit"
patch "$WORK/expected.bin" 2 33
expect_rc 0
expect_same "$G" "$WORK/expected.bin"   # the prompt saved to the new name
expect_same "$F" "$SAMPLE"              # and left the old file alone

CASE=errors-are-reported
fresh
run_pad "$PAD" "open $(winpath "$WORK/missing.bin")
open $WF
find hex 4
find text no such text
replace hex 41 => 4
exit"
expect_rc 1
expect_log "message VeldanX Pad could not open"
expect_log "fail open"
expect_log "Find what: The digit at position 1 has no partner"
expect_log "notice Not found after the caret: \"no such text\""
expect_no_log "box Warning"                             # a miss is no modal box
expect_no_log "unexpected box"
expect_log "Replace with:"
expect_same "$F" "$SAMPLE"

CASE=registration-free
fresh
mkdir -p "$WORK/app"
cp "$PAD" "$OCX" "$OCXMAN" "$WORK/app/"
cp "$APPMAN" "$WORK/app/$(basename "$PAD").manifest"
run_pad "$WORK/app/$(basename "$PAD")" "open $WF
goto 0
type 42
save
exit"
patch "$WORK/expected.bin" 0 42
expect_rc 0
expect_log "control $(winpath "$WORK/app/$(basename "$OCX")")"   # the manifest's copy, not the registered one
expect_same "$F" "$WORK/expected.bin"

CASE=no-control-no-crash
fresh
NO_SESSION=1 run_pad "$PAD" "exit" --regfree "$(winpath "$WORK/missing.manifest")"
expect_rc 1
expect_log "could not be activated"
expect_log "fail the VeldanX control could not be created"

# ---- the second interface: 64-bit status, Go to, inspector, bookmarks, code pages, Copy as --
# Which areas this control serves: where one is missing the Pad must still run, show "—" and
# say so in the status bar (never a box); those cases then check exactly that.
run_pad "$PAD" "probe"
PROBE=$LOG
have() { grep -qx "probe $1 yes" <<<"$PROBE"; }
skipped() { echo "  SKIP [$CASE] the control has no $1 yet: checked only that the Pad degrades"; }
# The caret offsets of the session's state lines, in order.
offsets() { grep '^state' <<<"$LOG" | grep -o 'Offset 0x[0-9A-F]* ([0-9]*)' | sed 's/^Offset //' | tr '\n' ' '; }
expect_offsets() { [ "$(offsets)" = "$1" ] || fail "caret went $(offsets), expected $1"; }
expect_log_i() { grep -qiF -- "$1" <<<"$LOG" || fail "log lacks (any case): $1"; }

CASE=status-and-events-with-64-bit-offsets
fresh
run_pad "$PAD" "open $WF
goto 16
select 2 5
state
exit"
expect_rc 0
expect_log "events IVeldanXEvents2"
expect_log "[Offset 0x00000010 (16)]"
expect_log "Selection 0x00000002-0x00000005, 4 bytes"
expect_log "[385 bytes]"

CASE=go-to-offset
fresh
run_pad "$PAD" "open $WF
gotooffset 100
state
gotooffset 0x20
state
gotooffset +16
state
gotooffset -0x8
state
gotooffset 12abc
state
gotooffset 386
gotooffset -41
gotooffset 385
state
exit"
expect_rc 1   # the refused ones fail
expect_offsets "0x00000064 (100) 0x00000020 (32) 0x00000030 (48) 0x00000028 (40) 0x00000028 (40) 0x00000181 (385) "
expect_log "message \"12abc\" is not an offset"
expect_log "message That is beyond the end of the document (385 bytes)."
expect_log "message That is before the start of the document."
expect_no_log "unexpected box"

CASE=go-to-dialog
fresh
run_pad "$PAD" "open $WF
goto 3
answer type +0x3D
dialog goto
state
answer type 99999
answer cancel
dialog goto
state
exit"
expect_rc 0
expect_offsets "0x00000040 (64) 0x00000040 (64) "
expect_log "box typed +0x3D"
expect_log "That is beyond the end of the document (385 bytes). -> Cancel"   # the dialog stayed, saying why
expect_no_log "unexpected box"

CASE=find-next-steps-on-and-a-miss-keeps-the-caret
fresh
run_pad "$PAD" "open $WF
goto 5
find text zebra
state
find text he
state
findnext
state
findnext
state
goto 0
replace text fox => cat
replace text fox => cat
state
save
exit"
patch "$WORK/expected.bin" 328 63 61 74
expect_rc 1   # the misses fail
expect_offsets "0x00000005 (5) 0x00000139 (313) 0x00000158 (344) 0x00000158 (344) 0x00000148 (328) "
expect_log "Selection 0x00000158-0x00000159, 2 bytes"   # the last match stays selected after the miss
expect_log "[Not found after the caret: \"he\"]"         # said in the status bar
expect_log "notice Not found after the caret: \"fox\""
expect_no_log "box Warning"
expect_no_log "unexpected box"
expect_same "$F" "$WORK/expected.bin"

# Every display scale: the system reads LogPixels when a process starts, so each value gets a
# session of its own; the prefix's value is put back after (and by cleanup on any way out).
# The window as a full-HD screen at 200% leaves it (960 by 540 at 96 dpi), and a Go to that
# says why a pasted row of bytes is no offset; split into two panes too.
CASE=texts-fit-at-every-dpi
DPI_KEY='HKCU\Control Panel\Desktop'
DPI_OLD=$("$LOADER" reg query "$DPI_KEY" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}')
restore_dpi() {
  if [ -n "$DPI_OLD" ]; then "$LOADER" reg add "$DPI_KEY" /v LogPixels /t REG_DWORD /d "$((DPI_OLD))" /f >/dev/null 2>&1
  else "$LOADER" reg delete "$DPI_KEY" /v LogPixels /f >/dev/null 2>&1; fi
}
trap 'restore_dpi; cleanup' EXIT
for dpi in 96 144 192; do
  CASE=texts-fit-at-$dpi-dpi
  "$LOADER" reg add "$DPI_KEY" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || fail "cannot set LogPixels"
  fresh
  run_pad "$PAD" "open $WF
size 800 540
goto 300
fits
select 2 300
type 41
fits
answer type 99999
answer type 4D 5A 90 00 03 00 00 00 04 00 00 00 FF FF 00 00 B8 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
answer cancel
dialog goto
find text no such text
fits
split
fits
answer no
exit"
  expect_log "ok fits"
  expect_log "ok split"
  expect_no_log "fail fits"
  [ "$(grep -c '^box Go to Offset fits$' <<<"$LOG")" = 3 ] || fail "the Go to dialog clips: $(grep '^box Go to Offset clips' <<<"$LOG")"
done
restore_dpi
trap cleanup EXIT

CASE=data-inspector
fresh
if have ValueAt; then
  run_pad "$PAD" "open $WF
goto 0
inspector
endian big
inspector
endian little
setvalue int16 0x4241
inspector
setvalue uint8 300
goto 380
setvalue int64 1
goto 21
setvalue uint32 4294967295
save
exit"
  patch "$WORK/expected.bin" 0 41 42
  patch "$WORK/expected.bin" 21 ff ff ff ff
  expect_rc 0
  expect_log "inspector Int8 = 86"                # 56 65 6C 64 ...: "Veld"
  expect_log "inspector Int16 = 25942"            # 0x6556, little endian
  expect_log "inspector Int16 = 22117"            # 0x5665, big endian
  expect_log "inspector Int32 = 1449487460"       # 0x56656C64
  expect_log "inspector UInt32 = 1684825430"      # 0x646C6556
  expect_log_i "inspector GUID = {646C6556-6E61-2058-7361-6D706C652066}"
  expect_log "inspector Int16 = 16961"            # after the edit: 41 42
  expect_log "inspector UInt8 = 65"
  expect_log "notice UInt8 takes a whole number from 0 to 255"
  expect_log "notice Int64:"                      # 8 bytes do not fit before the end: the control refuses
  expect_same "$F" "$WORK/expected.bin"
else
  run_pad "$PAD" "open $WF
inspector
setvalue int8 5
save
exit"
  skipped ValueAt
  expect_rc 0
  expect_log "inspector Int8 = —"
  expect_log "notice Int8:"
  expect_same "$F" "$SAMPLE"
fi
expect_no_log "unexpected box"

CASE=bookmarks
fresh
if have HighlightCount; then
  run_pad "$PAD" "open $WF
goto 10
bookmark toggle
goto 50
bookmark toggle
goto 30
bookmark toggle
bookmarks
goto 0
bookmark next
state
bookmark next
state
bookmark prev
state
bookmark prev
goto 30
bookmark toggle
bookmarks
bookmarks go 1
state
goto 384
bookmark next
goto 0
answer button Go to
dialog bookmarks
state
bookmark clear
bookmarks
exit"
  expect_rc 1   # no bookmark before the first one, none after the last
  expect_log "bookmarks 3 | 0x0000000A Bookmark 1 | 0x0000001E Bookmark 3 | 0x00000032 Bookmark 2"
  expect_offsets "0x0000000A (10) 0x0000001E (30) 0x0000000A (10) 0x00000032 (50) 0x0000000A (10) "
  expect_log "notice No bookmark before the caret."
  expect_log "notice No bookmark after the caret."
  expect_log "bookmarks 2 | 0x0000000A Bookmark 1 | 0x00000032 Bookmark 2"
  expect_log "bookmarks 0"
else
  run_pad "$PAD" "open $WF
bookmark toggle
bookmark next
bookmarks
exit"
  skipped highlights
  expect_rc 1
  expect_log "notice Bookmarks:"
  expect_log "bookmarks 0"
fi
expect_no_log "unexpected box"

CASE=character-set
fresh
run_pad "$PAD" "open $WF
codepage 37
goto 0
key tab
type A
codepage 65001
codepage 0
codepage 1252
codepage 999
save
exit"
patch "$WORK/expected.bin" 0 c1    # A in EBCDIC, typed on the character side
expect_rc 1   # 999 is refused
expect_log "codepage 37 checked 37"
expect_log "codepage 65001 checked 65001"
expect_log "codepage 0 checked 0"
expect_log "codepage 1252 checked 1252"
expect_log "notice CharCodePage: 999 is not one of"
expect_same "$F" "$WORK/expected.bin"

CASE=copy-as
fresh
if have FormatSelection; then
  run_pad "$PAD" "open $WF
select 0 3
copyas hexspaced
clipboard
copyas hexplain
clipboard
copyas c
clipboard
copyas python
clipboard
copyas base64
clipboard
copyas textdump
clipboard
exit"
  expect_rc 0
  expect_log_i "clipboard 56 65 6C 64"
  expect_log_i "clipboard 56656C64"
  expect_log_i "0x56, 0x65, 0x6C, 0x64"
  expect_log "clipboard VmVsZA=="
  grep -q "^clipboard b['\"]" <<<"$LOG" || fail "no Python bytes literal on the clipboard"
  grep -q "^clipboard .*Veld" <<<"$LOG" || fail "no text dump on the clipboard"
else
  run_pad "$PAD" "open $WF
select 0 3
copyas base64
exit"
  skipped FormatSelection
  expect_rc 0
  expect_log "notice Copy as Base64:"
fi
expect_no_log "unexpected box"

# ---- two panes on one document: Window > Split, F6, the commands of the pane with the focus ----
# Typed in the second pane, read in the first; Undo in the first takes back the second's last
# edit (a step per digit typed); unsplit, the document saved is the one both showed.
CASE=split-view
fresh
run_pad "$PAD" "open $WF
panes
split
panes
goto 0
type 41
goto 5
type 42
pane 1
panes
state
goto 0
inspector
undo
undo
goto 5
inspector
key f6
panes
unsplit
panes
save
exit"
patch "$WORK/expected.bin" 0 41
expect_rc 0
expect_log "panes 1 active 1 shared no split-menu unchecked"
expect_log "panes 2 active 2 shared yes split-menu checked"
expect_log "panes 2 active 1 shared yes split-menu checked"   # pane 1, and F6 back to 2 below
[ "$(grep -c '^panes 2 active 2 shared yes' <<<"$LOG")" = 2 ] || fail "F6 did not move the focus to the other pane"
expect_log "state menu undo=1"                                  # the first pane heard the second's edits
expect_log "inspector UInt8 = 65"                               # 0x41 typed in pane 2, read in pane 1
expect_log "inspector UInt8 = $(od -An -tu1 -j5 -N1 "$SAMPLE" | tr -d ' ')"  # the 0x42 undone from pane 1
expect_log "ok unsplit"
expect_same "$F" "$WORK/expected.bin"
expect_no_log "unexpected box"

# ---- a long operation: the status bar's progress, its Cancel button, Esc ------------------------
# A sparse file of 4 GiB reads as zeros from no disk at all; searching it for bytes that are not
# there reads the whole of it, which takes seconds: long enough to be seen and cancelled. The
# first search is cancelled with the button, the second (from the Find dialog, on a modified
# document) with Esc in the dialog, a replace with Esc in the main window; in between, a command
# that would change the document waits.
CASE=long-search-cancelled
fresh
BIG=$WORK/big.bin
truncate -s 4G "$BIG"
run_pad "$PAD" "open $(winpath "$BIG")
goto 16
begin find hex 01 02 03
waitprogress 20000
wait 200
progress
paste
cancel
waitidle 20000
progress
state
type 41
begin dialog find hex 01 02 03
waitprogress 20000
escape
waitidle 20000
progress
state
begin replace hex 01 02 03 => 04
waitprogress 20000
progress
escape
waitidle 20000
state
answer no
exit"
expect_rc 0
grep -qE '^progress shown pos=[0-9]+ cancel=1 busy=1 cancelled=0 \| file new=0 open=0 save=0 print=0 \| edit find=0 findnext=0 replace=0 paste=0 \| status \[Searching\] \[\] \[[0-9.]+ MB/s\]' <<<"$LOG" ||
  fail "no progress bar, Cancel button and rate while searching, or commands left on"
expect_log "notice Searching is under way"       # the paste waited
expect_log "cancelled find hex 01 02 03"
expect_log "cancelled replace hex 01 02 03 => 04"
grep -q '^progress shown .* status \[Replacing\]' <<<"$LOG" || fail "the replace was not shown as Replacing"
expect_log "dialog says Cancelled."
expect_log "progress hidden busy=0 cancelled=1 | file new=1 open=1 save=1 print=1 | edit find=1 findnext=1 replace=1"
# Caret, size and the modified mark as before each search; "Cancelled" rather than a miss.
expect_log "[Offset 0x00000010 (16)] [No selection] [4294967296 bytes] [OVR] [] [Cancelled] | title big.bin - VeldanX Pad"
[ "$(grep -cF "[Offset 0x00000011 (17)] [No selection] [4294967296 bytes] [OVR] [Modified] [Cancelled] | title *big.bin - VeldanX Pad" <<<"$LOG")" = 2 ] ||
  fail "a cancel on the modified document moved the caret, changed its size or lost its mark"
expect_no_log "String or Hex Data not Found"
expect_no_log "unexpected box"
[ "$(stat -c %s "$BIG")" = 4294967296 ] && [ "$(head -c 65536 "$BIG" | tr -d '\0' | wc -c)" = 0 ] ||
  fail "the file on disk changed"
rm -f "$BIG"

# The release copies (./dev dist strips them): no debug section left, the symbols kept apart
# and linked, and the stripped control still registers and serves the stripped Pad.
CASE=stripped-release
fresh
REL=$WORK/release
if bash "$(dirname "${BASH_SOURCE[0]}")/../../host/strip.sh" "$OCX" "$REL" "$REL/symbols" &&
   bash "$(dirname "${BASH_SOURCE[0]}")/../../host/strip.sh" "$PAD" "$REL" "$REL/symbols"; then
  for m in "$OCX" "$PAD"; do
    n=$(basename "$m")
    sections=$(x86_64-w64-mingw32-objdump -h "$REL/$n" | awk '{print $2}')
    ! grep -q '^\.debug' <<<"$sections" || fail "$n: debug sections left"
    grep -qx '\.gnu_debuglink' <<<"$sections" || fail "$n: no .gnu_debuglink"
    x86_64-w64-mingw32-objdump -h "$REL/symbols/$n.debug" | grep -q ' \.debug_info ' || fail "$n.debug: no .debug_info"
  done
  "$LOADER" regsvr32 /s "$(winpath "$REL/$(basename "$OCX")")" || fail "regsvr32 failed for the stripped control"
  run_pad "$REL/$(basename "$PAD")" "open $WF
goto 0
type 42
save
exit"
  "$LOADER" regsvr32 /s /u "$(winpath "$REL/$(basename "$OCX")")" || fail "regsvr32 /u failed for the stripped control"
  REGISTERED=0
  patch "$WORK/expected.bin" 0 42
  expect_rc 0
  expect_log "control $(winpath "$REL/$(basename "$OCX")")"   # the registered stripped copy
  expect_same "$F" "$WORK/expected.bin"
else
  fail "strip.sh failed"
fi

if [ "$FAILED" = 0 ]; then echo "e2e: all cases passed"; exit 0; fi
echo "e2e: $FAILED check(s) failed"
exit 1
