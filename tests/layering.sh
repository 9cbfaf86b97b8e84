#!/usr/bin/env bash
# The include rules of the layers, checked on every test run: the core (control/, history/)
# sees nothing of the project but its own headers and the seam platform/Platform.h, the
# history nothing of the editor, each platform only itself and the seam (with the seam's shared text-range header), VeldanX Pad only
# the generated header.
#
#   tests/layering.sh [ROOT]      check the tree at ROOT (default: this script's tree)
#   tests/layering.sh --self-test plant each kind of fault in a scratch tree, expect failures
set -euo pipefail

# Allowed crossings, as "file include-target" (both relative to the root); none today. An
# entry that is no longer used fails the check, so that it cannot linger.
EXCEPTIONS=()

# May the file $1 include the project file $2 (both relative to the root)?
allowed() {
  local from=$1 to=$2 layer
  # The probe reaches into a view's parts for tests, fuzzers and benchmarks: nothing that ships
  # may lean on it.
  [ "$to" = control/probe.h ] && return 1
  case $from in
    control/parts.h)
      # The view's parts are plain state: they see the seam's value types and nothing of the
      # editor that composes them.
      case $to in platform/Platform.h) return 0 ;; esac ;;
    control/*)
      case $to in control/*|document/*.h|history/*.h|platform/Platform.h) return 0 ;; esac ;;
    document/*)
      case $to in document/*|history/*.h|platform/Platform.h) return 0 ;; esac ;;
    history/*)
      # Records hold pieces of the document: the piece sequence is all the history sees of it.
      case $to in history/*|document/PieceTree.h|platform/Platform.h) return 0 ;; esac ;;
    platform/Platform.h)
      return 1 ;;
    platform/TextRange.h)
      # The text-range arithmetic every platform's text provider shares: over the seam only.
      case $to in platform/Platform.h) return 0 ;; esac ;;
    platform/*/*)
      layer=${from%/*}
      case $to in "$layer"/*|platform/Platform.h|platform/TextRange.h) return 0 ;; esac ;;
    host/*)
      case $to in host/*) return 0 ;; esac ;;
  esac
  return 1
}

# System headers the core may name: the C++ library (no extension) and the compiler's
# vector intrinsics; never the window system's.
system_allowed() {
  case $1 in
    *.*) case $1 in *intrin.h|arm_neon.h) return 0 ;; esac; return 1 ;;
    */*) return 1 ;;
  esac
  return 0
}

is_exception() {
  local e
  for e in "${EXCEPTIONS[@]}"; do [ "$e" = "$1 $2" ] && return 0; done
  return 1
}

check() {  # root
  local root=$1 failed=0 file rel line name target used=()
  cd "$root"
  while IFS= read -r file; do
    rel=${file#./}
    while IFS= read -r line; do
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([<\"])([^>\"]*) ]] || continue
      name=${BASH_REMATCH[2]}
      if [ "${BASH_REMATCH[1]}" = '"' ]; then
        # Quoted: beside the including file, as the compiler looks first; otherwise from the
        # root, as an include folder would find it.
        target=$(realpath -m --relative-to=. "$(dirname "$rel")/$name")
        if [ ! -e "$target" ]; then
          if [ -e "$name" ]; then
            target=$(realpath -m --relative-to=. "$name")
          elif [[ $rel == host/* && $name == VeldanXControl1_TLB.h ]]; then
            continue  # generated from the IDL: the one thing of the control the Pad sees
          else
            echo "layering: $rel includes \"$name\", which is not beside it (only the folders of its own layer are searched)"
            failed=1; continue
          fi
        fi
        if [[ $target == ../* ]]; then
          echo "layering: $rel includes \"$name\", which is outside the tree"
          failed=1
        elif allowed "$rel" "$target"; then
          :
        elif is_exception "$rel" "$target"; then
          used+=("$rel $target")
        else
          echo "layering: $rel includes \"$name\" ($target), which its layer may not see"
          failed=1
        fi
      elif [[ $rel == control/* || $rel == document/* || $rel == history/* ]] && ! system_allowed "$name"; then
        echo "layering: $rel includes <$name>: the core uses the standard library only and reaches the platform through platform/Platform.h"
        failed=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$rel" || true)
  done < <(find control document history platform host -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' \) | sort)
  local e u seen
  for e in "${EXCEPTIONS[@]}"; do
    seen=0
    for u in "${used[@]}"; do [ "$u" = "$e" ] && seen=1; done
    if [ $seen = 0 ]; then
      echo "layering: the exception \"$e\" is no longer needed: remove it from tests/layering.sh"
      failed=1
    fi
  done
  [ $failed = 0 ] && echo "layering: every include keeps to its layer"
  return $failed
}

self_test() {
  local src scratch out fail=0
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  # expect: a fault planted as a line appended to a file, and the words its report must name.
  expect() {  # file line text-to-find...
    local file=$1 line=$2; shift 2
    rm -rf "$scratch/t"; mkdir "$scratch/t"
    cp -r "$src/control" "$src/document" "$src/history" "$src/platform" "$src/host" "$scratch/t/"
    printf '%s\n' "$line" >> "$scratch/t/$file"
    if out=$(check "$scratch/t" 2>&1); then
      echo "self-test: $file with '$line' passed the check"; fail=1; return
    fi
    local want
    for want in "$@"; do
      grep -qF -- "$want" <<<"$out" || { echo "self-test: report for '$line' lacks '$want': $out"; fail=1; }
    done
  }
  [ -n "$(check "$src" >/dev/null 2>&1 && echo ok)" ] || { echo "self-test: the tree itself fails"; fail=1; }
  expect control/state.cpp '#include "../platform/win32/Gdi.h"' control/state.cpp ../platform/win32/Gdi.h
  expect control/state.cpp '#include "platform/headless/Headless.h"' control/state.cpp platform/headless/Headless.h
  expect control/Veldan.h '#include "../activex/VeldanImpl1.h"' control/Veldan.h ../activex/VeldanImpl1.h
  expect control/layout.cpp '#include <windows.h>' control/layout.cpp '<windows.h>'
  expect control/state.cpp '#include "probe.h"' control/state.cpp probe.h
  expect control/parts.h '#include "Veldan.h"' control/parts.h Veldan.h
  expect document/Document.cpp '#include "../control/parts.h"' document/Document.cpp parts.h
  expect history/undoredo.h '#include "../control/Veldan.h"' history/undoredo.h ../control/Veldan.h
  expect history/undoredo.cpp '#include "../platform/headless/Headless.h"' history/undoredo.cpp Headless.h
  expect history/undoredo.cpp '  #  include <oleauto.h>' history/undoredo.cpp '<oleauto.h>'
  expect platform/headless/Headless.cpp '#include "../../control/Veldan.h"' platform/headless/Headless.cpp Veldan.h
  expect platform/win32/Window.cpp '#include "../ole/ComUtil.h"' platform/win32/Window.cpp ComUtil.h
  expect host/PadSink.cpp '#include "../activex/VeldanImpl1.h"' host/PadSink.cpp VeldanImpl1.h
  rm -rf "$scratch/t"; mkdir "$scratch/t"
  cp -r "$src/control" "$src/document" "$src/history" "$src/platform" "$src/host" "$scratch/t/"
  # An exception that nothing uses any more is reported.
  if out=$(EXCEPTIONS=("history/undoredo.cpp control/Veldan.h"); check "$scratch/t" 2>&1) ||
     ! grep -qF "no longer needed" <<<"$out"; then
    echo "self-test: a stale exception was not reported: $out"; fail=1
  fi
  [ $fail = 0 ] && echo "self-test: every planted fault was reported"
  return $fail
}

if [ "${1:-}" = --self-test ]; then
  self_test
else
  check "${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
fi
