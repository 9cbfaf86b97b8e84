#!/usr/bin/env bash
# A real print job: the control prints a known document to the CUPS-PDF queue, and the text
# of the PDF it makes is compared with the lines the printout must have.
# Usage: print_test.sh WINE_LOADER DRIVER_EXE WORK_DIR
set -euo pipefail
WINE=${1:?wine loader}
DRIVER=${2:?driver}
WORK=${3:?work dir}
mkdir -p "$WORK"
OUT=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF
mkdir -p "$OUT"

# 40 bytes: text, a control byte (prints as "."), and bytes above 127. The job is named after
# the document, and other test runs on this machine may print at the same time: a name of its
# own tells this run's PDF from theirs.
TAG=vxprint$$x$RANDOM
DOC=$WORK/$TAG.bin
python3 - "$DOC" <<'PY'
import sys
data = b"VeldanX prints hex" + bytes([0, 9, 31, 127, 200, 255]) + b"0123456789ABCDEF"
open(sys.argv[1], "wb").write(data)
PY

expected() {  # first-offset last-offset: the lines of the whole lines that hold the range
  python3 - "$DOC" "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
first, last = int(sys.argv[2]), int(sys.argv[3])
off = first - first % 16
while off <= last:
    vals, chars = [], ""
    for i in range(off, off + 16):
        if i < len(data):
            b = data[i]
            vals.append("%02X" % b)
            chars += "." if b < 32 else bytes([b]).decode("cp1252", "replace")
    print(" ".join(["%06X:" % off] + vals + ([chars] if chars else [])))
    off += 16
PY
}

normalise() { sed -e 's/[[:space:]]\+/ /g' -e 's/^ //' -e 's/ $//' | grep -v '^$' || true; }

run_job() {  # name range [first last]
  local name=$1; shift
  local marker=$WORK/$name.marker
  touch "$marker"
  sleep 1
  local rc=0
  "$WINE" "$DRIVER" "Z:$(echo "$DOC" | tr / '\\')" "$@" || rc=$?
  [ $rc = 0 ] || { echo "FAIL $name: the driver exited with $rc" >&2; return 1; }
  # cups-pdf may still be writing or renaming the file when it first shows: take the text
  # of a new PDF only once the file reads whole.
  local pdf="" f
  for _ in $(seq 1 1200); do
    for f in $(find "$OUT" -maxdepth 1 -name "$TAG*.pdf" -newer "$marker" -size +0 2>/dev/null); do
      if pdfinfo "$f" >/dev/null 2>&1 && pdftotext -layout "$f" "$WORK/$name.raw" 2>/dev/null; then
        pdf=$f
        break
      fi
    done
    [ -n "$pdf" ] && break
    sleep 0.1
  done
  if [ -z "$pdf" ]; then
    echo "FAIL $name: no PDF appeared in $OUT" >&2
    lpstat -t >&2 2>&1 || true
    lpstat -W all -o >&2 2>&1 || true
    tail -20 /var/log/cups/error_log >&2 2>/dev/null || true
    return 1
  fi
  normalise <"$WORK/$name.raw" >"$WORK/$name.got"
  rm -f "$pdf"
  echo "$pdf"
}

fail=0
check() {  # name first last
  expected "$2" "$3" >"$WORK/$1.want"
  # Label and values must match token for token; the character cells are placed one by one,
  # so the PDF's text has spaces between some of them: compare that column without spaces
  # (and without DEL, which has no glyph to find).
  if python3 - "$WORK/$1.want" "$WORK/$1.got" <<'PY'
import sys
want = [l.split(" ") for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if l.strip()]
got = [l.split(" ") for l in open(sys.argv[2], encoding="utf-8").read().splitlines() if l.strip()]
ok = len(want) == len(got)
for w, g in zip(want, got):
    n = sum(1 for t in w[1:17] if len(t) == 2 and all(c in "0123456789ABCDEF" for c in t))
    wc = "".join(w[1 + n:]).replace("\x7f", "")
    gc = "".join(g[1 + n:]).replace("\x7f", "")
    if w[:1 + n] != g[:1 + n] or wc != gc:
        ok = False
        print("want:", " ".join(w))
        print("got: ", " ".join(g))
if len(want) != len(got):
    print("want %d lines, got %d" % (len(want), len(got)))
sys.exit(0 if ok else 1)
PY
  then echo "ok $1"; else echo "FAIL $1"; fail=1; fi
}

run_job all all >/dev/null && check all 0 39 || fail=1
run_job selection selection 20 21 >/dev/null && check selection 20 21 || fail=1
rm -f "$DOC"
[ $fail = 0 ] && echo "print test: 2 passed, 0 failed" || { echo "print test: failed"; exit 1; }
