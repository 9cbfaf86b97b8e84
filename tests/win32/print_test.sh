#!/usr/bin/env bash
# A real print job: the control prints a known document to the CUPS-PDF queue, and the text
# of the PDF it makes is compared with the lines the printout must have.
# Usage: print_test.sh WINE_LOADER DRIVER_EXE WORK_DIR
set -euo pipefail
# Pipelines end in a grep that reads all of its input: with pipefail, grep -q would stop early
# and fail the pipeline through the writer's SIGPIPE when the line is found.
WINE=${1:?wine loader}
DRIVER=${2:?driver}
WORK=${3:?work dir}
mkdir -p "$WORK"
# The service print_fixture.sh starts, by its socket, for the tools here and for Wine alike.
export CUPS_SERVER=/run/cups/cups.sock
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

QUEUE=VeldanPDF
ids() { lpstat -W all -o "$QUEUE" 2>/dev/null | awk '{print $1}' | sort; }
explain() {  # the service's view of a failure
  lpstat -p "$QUEUE" >&2 2>&1 || true
  lpstat -W all -o "$QUEUE" >&2 2>&1 || true
  tail -20 /var/log/cups/error_log >&2 2>/dev/null || true
  tail -5 /var/log/cups/cups-pdf_log >&2 2>/dev/null || true
}

# What a job needs, checked before any job runs, so a missing piece is named at once instead
# of showing as a PDF that never comes: the printer's queue and its backend, and the CUPS
# client library that Wine prints through, in the loader's own architecture (the 32-bit
# side needs the i386 library, which nothing else pulls in).
preflight() {
  lpstat -p "$QUEUE" >/dev/null 2>&1 || { echo "FAIL: no print queue $QUEUE (is cupsd running?)" >&2; return 1; }
  if lpstat -p "$QUEUE" 2>/dev/null | grep disabled >/dev/null; then
    echo "FAIL: the queue $QUEUE is stopped:" >&2; explain; return 1
  fi
  [ -x /usr/lib/cups/backend/cups-pdf ] || { echo "FAIL: the cups-pdf backend is missing (printer-driver-cups-pdf)" >&2; return 1; }
  local bits want
  bits=$(od -An -tx1 -j4 -N1 "$(readlink -f "$WINE")" | tr -d ' ')
  if [ "$bits" = 01 ]; then want='libcups\.so\.2 (libc6)'; else want='libcups\.so\.2 (libc6,x86-64)'; fi
  ldconfig -p | grep "$want" >/dev/null || {
    echo "FAIL: $(basename "$WINE") cannot print: libcups.so.2 of its architecture is not installed" \
      "(libcups2:$([ "$bits" = 01 ] && echo i386 || echo amd64))" >&2
    return 1
  }
}

run_job() {  # name range [first last]
  local name=$1; shift
  local marker=$WORK/$name.marker
  touch "$marker"
  sleep 1
  ids >"$WORK/$name.before"
  local rc=0
  "$WINE" "$DRIVER" "Z:$(echo "$DOC" | tr / '\\')" "$@" || rc=$?
  [ $rc = 0 ] || { echo "FAIL $name: the driver exited with $rc" >&2; return 1; }
  # Wine hands the job to CUPS before the driver's EndDoc returns: a job that is not in the
  # queue a few seconds later never reached it.
  local job="" t
  for _ in $(seq 1 50); do
    job=$(ids | comm -13 "$WORK/$name.before" - | tail -n 1)
    [ -n "$job" ] && break
    sleep 0.1
  done
  if [ -z "$job" ]; then
    echo "FAIL $name: the driver ended without error but no job reached the queue $QUEUE" >&2
    explain
    return 1
  fi
  # cups-pdf may still be writing or renaming the file when it first shows: take the text
  # of a new PDF only once the file reads whole. Once CUPS counts the job as ended, the file
  # must follow within seconds; a job still queued on a stopped printer has failed too.
  local pdf="" f ended=0
  for t in $(seq 1 1200); do
    for f in $(find "$OUT" -maxdepth 1 -name "$TAG*.pdf" -newer "$marker" -size +0 2>/dev/null); do
      if pdfinfo "$f" >/dev/null 2>&1 && pdftotext -layout "$f" "$WORK/$name.raw" 2>/dev/null; then
        pdf=$f
        break
      fi
    done
    [ -n "$pdf" ] && break
    if [ $((t % 10)) = 0 ]; then
      if lpstat -W completed -o "$QUEUE" 2>/dev/null | awk '{print $1}' | grep -x "$job" >/dev/null; then
        ended=$((ended + 1))
        if [ $ended -ge 10 ]; then
          echo "FAIL $name: job $job ended in CUPS but no PDF appeared in $OUT (the filter or the cups-pdf backend failed)" >&2
          explain
          return 1
        fi
      elif lpstat -p "$QUEUE" 2>/dev/null | grep disabled >/dev/null; then
        echo "FAIL $name: the queue $QUEUE stopped with job $job in it (the backend failed)" >&2
        explain
        return 1
      fi
    fi
    sleep 0.1
  done
  if [ -z "$pdf" ]; then
    echo "FAIL $name: job $job reached the queue but no PDF appeared in $OUT" >&2
    explain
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

if preflight; then
  run_job all all >/dev/null && check all 0 39 || fail=1
  run_job selection selection 20 21 >/dev/null && check selection 20 21 || fail=1
else
  fail=1
fi
rm -f "$DOC"
[ $fail = 0 ] && echo "print test: 2 passed, 0 failed" || { echo "print test: failed"; exit 1; }
