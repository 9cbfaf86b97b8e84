#!/usr/bin/env bash
# Starts (start DIR) or stops (stop DIR) the print service the print test needs: the system's
# cupsd in the foreground and a CUPS-PDF queue "VeldanPDF" as the default printer. A cupsd
# that was running before (not started here) is used as it is and left running.
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?state folder}
mkdir -p "$dir"
sock=/run/cups/cups.sock
# This system's own cupsd, through its socket: by localhost:631 a client would reach any
# cupsd sharing the network, such as one of the machine a chroot or container runs on.
export CUPS_SERVER=$sock

running() { lpstat -r 2>/dev/null | grep "is running" >/dev/null; }

# Other test runs on this machine may use the same print service at the same time: each
# registers here, and the one that started cupsd stops it only when no other run is left.
USERS=/tmp/veldan-print-users
PIDFILE=/tmp/veldan-print-cupsd.pid
me=$USERS/$(echo "$dir" | md5sum | cut -c1-16)

case "$cmd" in
start)
  mkdir -p "$USERS"
  touch "$me"
  if ! running; then
    mkdir -p /run/cups /var/spool/cups/tmp /var/cache/cups /var/log/cups
    cupsd -f >"$dir/cupsd.log" 2>&1 &
    echo $! >"$PIDFILE"
    for _ in $(seq 1 100); do running && break; sleep 0.1; done
    running || { echo "cupsd did not start"; cat "$dir/cupsd.log"; exit 1; }
  fi
  lpadmin -p VeldanPDF -v cups-pdf:/ -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  lpadmin -d VeldanPDF
  cupsenable VeldanPDF 2>/dev/null || true
  cupsaccept VeldanPDF 2>/dev/null || true
  for _ in $(seq 1 100); do lpstat -p VeldanPDF 2>/dev/null | grep "idle" >/dev/null && break; sleep 0.1; done
  echo "print service ready (queue VeldanPDF)"
  ;;
stop)
  rm -f "$me"
  if [ -f "$PIDFILE" ] && [ -z "$(ls -A "$USERS" 2>/dev/null)" ]; then
    pid=$(cat "$PIDFILE")
    if [ "$(ps -p "$pid" -o comm= 2>/dev/null)" = cupsd ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$PIDFILE"
  fi
  echo "print service stopped"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
