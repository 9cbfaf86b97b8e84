#!/usr/bin/env bash
# ./dev demo [--docs] [FILE]: registers the control in the project's Wine prefix, runs
# VeldanX Pad on FILE, and unregisters it again at the end. With a reachable display the window opens there; without one (or with
# --docs) a private Xvfb runs a short scripted session and its screenshot lands in
# BUILD/demo.png; --docs also copies it to docs/demo.png, the README's picture.
set -euo pipefail

BUILD=${1:?usage: demo.sh BUILD [--docs] [FILE]}
shift
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TO_DOCS=0
if [ "${1:-}" = --docs ]; then TO_DOCS=1; shift; fi
FILE=${1:-$ROOT/host/sample.bin}
ARCH=${VELDAN_DEMO_ARCH:-x64}

die() { printf 'demo: %s\n' "$*" >&2; exit 1; }
say() { printf '== %s\n' "$*"; }

[ -f "$FILE" ] || die "no such file: $FILE"
FILE=$(cd "$(dirname "$FILE")" && pwd)/$(basename "$FILE")

export WINEPREFIX=$BUILD/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
WINESERVER=/usr/lib/wine/wineserver64
WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine
[ -d "$WINEPREFIX" ] || die "no Wine prefix at $WINEPREFIX (./dev demo makes it)"

winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); printf 'Z:%s' "${p//\//\\}"; }
find_one() { find "$1" -name "$2" -type f 2>/dev/null | sort | head -n 1; }

OCX64=$(find_one "$BUILD/mingw-x64" VeldanXControl1.ocx)
OCX32=$(find_one "$BUILD/mingw-x86" VeldanXControl1.ocx)
PAD=$(find_one "$BUILD/mingw-$ARCH" VeldanXPad.exe)
[ -n "$OCX64" ] && [ -n "$OCX32" ] || die "VeldanXControl1.ocx is not built for both architectures (./dev build)"
[ -n "$PAD" ] || die "VeldanXPad.exe is not built for $ARCH (./dev build)"
if [ "$ARCH" = x86 ]; then WINE=$WINE32; else WINE=$WINE64; fi

XVFB_PID=
WORK=
REGISTERED=0
cleanup() {
  # The prefix is shared with ./dev test, whose registration tests expect a clean registry.
  if [ "$REGISTERED" = 1 ]; then
    "$WINE64" regsvr32 /s /u "$(winpath "$OCX64")" >/dev/null 2>&1 || true
    "$WINE32" regsvr32 /s /u "$(winpath "$OCX32")" >/dev/null 2>&1 || true
  fi
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  if [ -n "$WORK" ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT

display_reachable() { [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; }

HEADLESS=1
if [ "$TO_DOCS" = 0 ] && display_reachable; then HEADLESS=0; fi
if [ "$HEADLESS" = 1 ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r n <"$fifo"
  rm -f "$fifo"
  export DISPLAY=:$n
fi

"$WINESERVER" -p
"$WINE64" cmd /c exit >/dev/null 2>&1 || true
say "registering the control (x64 and x86)"
REGISTERED=1
"$WINE64" regsvr32 /s "$(winpath "$OCX64")" || die "regsvr32 failed for $OCX64"
"$WINE32" regsvr32 /s "$(winpath "$OCX32")" || die "regsvr32 failed for $OCX32"

if [ "$HEADLESS" = 0 ]; then
  say "VeldanX Pad ($ARCH) on $FILE, display $DISPLAY"
  "$WINE" "$(winpath "$PAD")" "$(winpath "$FILE")" >/dev/null 2>&1 || true
  exit 0
fi

# No display: a short scripted session on a private Xvfb, then a screenshot.
WORK=$(mktemp -d)
cat >"$WORK/session.txt" <<SCRIPT
open $(winpath "$FILE")
font offset 10 Courier New
font hex 10 Courier New
font text 10 Courier New
wait 300
goto 21
key right 3
type 5645
key tab
type Pad
key down 2
goto 16
bookmark toggle
goto 48
bookmark toggle
select 54 69
wait 500
state
signal $(winpath "$WORK")\\ready
waitfile $(winpath "$WORK")\\release
answer no
exit
SCRIPT
say "VeldanX Pad ($ARCH) on $FILE, scripted, on a private display $DISPLAY"
"$WINE" "$(winpath "$PAD")" --script "$(winpath "$WORK/session.txt")" --log "$(winpath "$WORK/session.log")" \
  >/dev/null 2>&1 &
PADPID=$!
for _ in $(seq 1 300); do
  [ -f "$WORK/ready" ] && break
  kill -0 "$PADPID" 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$WORK/ready" ]; then
  cat "$WORK/session.log" 2>/dev/null >&2 || true
  die "VeldanX Pad did not reach the screenshot"
fi
sleep 0.5
SHOT=$BUILD/demo.png
geom=
wid=$(xdotool search --name 'VeldanX Pad' 2>/dev/null | head -n 1 || true)
if [ -n "$wid" ]; then
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  geom="${WIDTH}x${HEIGHT}+${X}+${Y}"
fi
if [ -n "$geom" ]; then
  xwd -root -silent -display "$DISPLAY" | /usr/bin/convert xwd:- -crop "$geom" +repage "$SHOT"
else
  xwd -root -silent -display "$DISPLAY" | /usr/bin/convert xwd:- "$SHOT"
fi
touch "$WORK/release"
for _ in $(seq 1 100); do kill -0 "$PADPID" 2>/dev/null || break; sleep 0.1; done
# A control without highlights leaves the picture without bookmarks; anything else is fatal.
if grep '^fail' "$WORK/session.log" | grep -qv '^fail bookmark '; then cat "$WORK/session.log" >&2; die "the scripted session reported a failure"; fi
if [ "$TO_DOCS" = 1 ]; then cp "$SHOT" "$ROOT/docs/demo.png"; echo "$ROOT/docs/demo.png"; fi
echo "$SHOT"
