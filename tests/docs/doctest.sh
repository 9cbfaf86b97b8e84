#!/usr/bin/env bash
# Runs the code blocks of the README and docs/*.md as their readers would, under Wine.
#   doctest.sh MODE SOURCE-ROOT LOADER CONTROL.ocx TYPELIB GENERATED-DIR CXX CC SCRIPTHOST MEMBERS
# MODE: scripts (VBScript and JScript through cscript or our script host, C++ programs made
# from the blocks with the generated header), window (C++ blocks that host the control in a
# window) or members (the VB6, .NET and Delphi blocks checked against the type library).
#
# Each fenced block in VBScript/VB (vb), JScript (js), C++ (cpp), C# (csharp) or Delphi
# (pascal) needs a comment right before its fence saying what to do with it:
#   <!-- doctest: cscript [fixture=NAME:KIND:ARG,...] [timeout=S] -->   Wine's cscript //nologo
#   <!-- doctest: scripthost [fixture=...] -->  our script host (events); WScript is its Host
#   <!-- doctest: cpp-body [fixture=...] -->    #include lines stay on top, the rest is main()
#   <!-- doctest: cpp-window [fixture=...] -->  as cpp-body, with HWND parent (a visible
#                                               640x480 window) and HINSTANCE instance given
#   <!-- doctest: members object=NAME -->       member names, argument counts and literal
#                                               argument types against the type library
#   <!-- doctest: skip reason="..." -->         not run; the reason is required
# A run block is followed by its expected output: a block after <!-- doctest: output -->,
# compared line by line with what the program printed (cscript prints nothing and exits 0
# on an unhandled error, so the output is the only proof that a script ran to its end).
# Paths under C:\data in a block are the test's own folder, filled with the fixtures:
# NAME:mz:SIZE is "MZ" and then zero bytes up to SIZE bytes; NAME:file:PATH copies a file of
# the source tree.
set -uo pipefail

MODE=$1 ROOT=$2 LOADER=$3 OCX=$4 TLB=$5 GEN=$6 CXX=$7 CC=$8 SCRIPTHOST=$9 MEMBERS=${10}
[ -n "${WINEPREFIX:-}" ] || { echo "doctest: WINEPREFIX is not set; run through ./dev test"; exit 1; }
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
HERE=$(cd "$(dirname "$0")" && pwd)

XVFB_PID=
WORK=$(mktemp -d -p "$PWD" docs.XXXXXX)
REGISTERED=0
cleanup() {
  # Leave the prefix's registry as we found it: the registration tests check it is clean.
  if [ "$REGISTERED" = 1 ]; then "$LOADER" regsvr32 /s /u "$(winpath "$OCX")" >/dev/null 2>&1; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
if [ "$MODE" != members ] && [ -z "${DISPLAY:-}" ]; then
  fifo=$WORK/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r n <"$fifo"
  export DISPLAY=:$n
fi

winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); printf 'Z:%s' "${p//\//\\}"; }

WHERE=doctest
FAILED=0
CHECKED=0
fail() { echo "FAIL $WHERE: $*"; FAILED=$((FAILED + 1)); }

# ---------------------------------------------------------------------------------------
# The blocks of every document, in order.
mkdir -p "$WORK/blocks"
: >"$WORK/index"
next=0
for md in "$ROOT/README.md" "$ROOT"/docs/*.md; do
  [ -f "$md" ] || continue
  awk -v out="$WORK/blocks" -v label="${md#"$ROOT"/}" -v first="$next" -f "$HERE/extract.awk" "$md" >>"$WORK/index"
  next=$(($(wc -l <"$WORK/index")))
done

# directive_kind "DIRECTIVE" / option "DIRECTIVE" KEY: the first word, and key=value or key="value".
directive_kind() { local d=$1; printf '%s' "${d%% *}"; }
option() {
  local d=" $1" k=$2
  if [[ $d =~ [[:space:]]$k=\"([^\"]*)\" ]]; then printf '%s' "${BASH_REMATCH[1]}"
  elif [[ $d =~ [[:space:]]$k=([^[:space:]]*) ]]; then printf '%s' "${BASH_REMATCH[1]}"
  fi
}

# The examples' folder C:\data becomes the test's folder, in both spellings a block may use.
map_paths() {
  local text data esc
  text=$(cat "$1")
  data="$(winpath "$WORK/data")\\"
  esc=${data//\\/\\\\}
  text=${text//"C:\\\\data\\\\"/"$esc"}
  text=${text//"C:\\data\\"/"$data"}
  printf '%s\n' "$text"
}

make_fixtures() {  # NAME:KIND:ARG,...
  rm -rf "$WORK/data"
  mkdir -p "$WORK/data"
  local fixture name kind arg IFS=,
  for fixture in $1; do
    IFS=: read -r name kind arg <<<"$fixture"
    case $kind in
      mz) { printf 'MZ'; head -c "$((arg - 2))" /dev/zero; } >"$WORK/data/$name" ;;
      file) cp "$ROOT/$arg" "$WORK/data/$name" || fail "fixture $fixture: no such file" ;;
      *) fail "fixture $fixture: unknown kind $kind" ;;
    esac
  done
}

# Compiles a C++ block as a program; sets EXE or fails.
compile_cpp() {  # BLOCK-FILE window|body FIRST-LINE
  local src=$WORK/prog.cpp body
  body=$(map_paths "$1")
  {
    grep -E '^[[:space:]]*#' <<<"$body"
    echo '#include <cstdio>'
    if [ "$2" = window ]; then cat <<'EOF'
static LRESULT CALLBACK DocTestProc(HWND w, UINT m, WPARAM a, LPARAM b) { return DefWindowProcW(w, m, a, b); }
// Lets the container and the control run their messages for a while.
static void DocTestPump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { TranslateMessage(&msg); DispatchMessageW(&msg); }
        Sleep(10);
    }
}
static BOOL CALLBACK DocTestCountShown(HWND w, LPARAM n) {
    RECT r;
    if (IsWindowVisible(w) && GetClientRect(w, &r) && r.right > 0 && r.bottom > 0) ++*reinterpret_cast<int*>(n);
    return TRUE;
}
int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DocTestProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"DocTestWindow";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, L"DocTestWindow", L"doctest", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                  0, 0, 640, 480, nullptr, nullptr, instance, nullptr);
    DocTestPump(100);
    {
EOF
    else
      echo 'int main() {'
      echo '    {'
    fi
    # The block itself, its preprocessor lines blanked, numbered as in the document.
    echo "#line $3 \"$LABEL\""
    sed -E "s/^[[:space:]]*#.*//" <<<"$body"
    echo '#line 1 "doctest wrapper"'
    echo '    }'
    if [ "$2" = window ]; then cat <<'EOF'
    DocTestPump(300);
    // The container's window and, inside it, the control's own: both shown, both sized.
    int shown = 0;
    EnumChildWindows(parent, DocTestCountShown, reinterpret_cast<LPARAM>(&shown));
    if (shown < 2) std::fprintf(stderr, "doctest: the control is not shown in the window\n");
    DestroyWindow(parent);
    DocTestPump(100);
    if (shown < 2) return 3;
EOF
    fi
    echo '    std::fflush(stdout);'
    echo '    return 0;'
    echo '}'
  } >"$src"
  EXE=$WORK/prog.exe
  rm -f "$EXE"
  if ! "$CXX" -std=c++17 -Wall -Werror -I"$GEN" -o "$EXE" "$src" "$WORK/tlb_i.o" \
      -static -lole32 -loleaut32 -luuid -luser32 -lgdi32 >"$WORK/compile.log" 2>&1; then
    fail "does not compile:"
    sed 's/^/    /' "$WORK/compile.log"
    EXE=
  fi
}

# Runs one block and compares its output; RUN_KIND, BLOCK, EXPECTED, TIMEOUT are set.
run_block() {
  local cmd=() script out rc
  make_fixtures "$(option "$DIRECTIVE" fixture)"
  case $RUN_KIND in
    cscript|scripthost)
      case $LANG_ in
        vb) script=$WORK/example.vbs ;;
        js) script=$WORK/example.js ;;
        *) fail "a $RUN_KIND block must be vb or js, not $LANG_"; return ;;
      esac
      map_paths "$BLOCK" >"$script"
      if [ "$RUN_KIND" = cscript ]; then
        cmd=("$LOADER" cscript.exe //nologo "$(winpath "$script")")
      else
        # Our script host offers the script host's members under the name Host.
        sed -i 's/\bWScript\./Host./g' "$script"
        cmd=("$LOADER" "$(winpath "$SCRIPTHOST")" "$(winpath "$script")")
      fi ;;
    cpp-body|cpp-window)
      [ "$LANG_" = cpp ] || { fail "a $RUN_KIND block must be cpp"; return; }
      compile_cpp "$BLOCK" "${RUN_KIND#cpp-}" "$LINE"
      [ -n "$EXE" ] || return
      cmd=("$LOADER" "$(winpath "$EXE")") ;;
  esac
  out=$(cd "$WORK/data" && timeout "$TIMEOUT" "${cmd[@]}" 2>"$WORK/stderr" </dev/null | tr -d '\r')
  rc=${PIPESTATUS[0]}
  CHECKED=$((CHECKED + 1))
  if [ "$rc" = 124 ]; then
    fail "did not finish within $TIMEOUT s (a message box waiting for a click?); it printed:"
    printf '%s\n' "$out" | sed 's/^/    /'
    return
  fi
  [ "$rc" = 0 ] || { fail "exit code $rc"; sed 's/^/    /' "$WORK/stderr"; }
  if [ "$out" != "$(tr -d '\r' <"$EXPECTED")" ]; then
    fail "printed something else than the document says:"
    diff <(tr -d '\r' <"$EXPECTED") <(printf '%s\n' "$out") | sed 's/^/    /'
  fi
}

# ---------------------------------------------------------------------------------------
if [ "$MODE" = scripts ] || [ "$MODE" = window ]; then
  "$CC" -c -o "$WORK/tlb_i.o" "$GEN/VeldanXControl1_TLB_i.c" || { echo "doctest: cannot compile the GUID file"; exit 1; }
  REGISTERED=1
  "$LOADER" regsvr32 /s "$(winpath "$OCX")" || { echo "doctest: regsvr32 failed for $OCX"; exit 1; }
fi

# A run block and the output block after it: remember the first until the second comes.
PENDING=
flush_pending() {
  if [ -n "$PENDING" ]; then WHERE=$PENDING fail "no expected output: put the output block after <!-- doctest: output -->"; fi
  PENDING=
}
declare -A RUN_OF
while IFS=$'\t' read -r N WHERE LANG_ DIRECTIVE; do
  BLOCK=$WORK/blocks/$N.txt
  LABEL=${WHERE%%:*}
  LINE=${WHERE##*:}
  KIND=$(directive_kind "$DIRECTIVE")
  case $LANG_ in
    -orphan-) fail "a doctest comment with no code block after it"; continue ;;
    -unclosed-) fail "a code block that is never closed"; continue ;;
  esac
  case $KIND in
    output)
      if [ -z "$PENDING" ]; then fail "an output block with no run block before it"; continue; fi
      RUN_OF[$PENDING]=$N
      PENDING=
      continue ;;
    cscript|scripthost|cpp-body|cpp-window)
      flush_pending
      PENDING=$WHERE
      printf '%s\t%s\t%s\t%s\n' "$N" "$WHERE" "$LANG_" "$DIRECTIVE" >>"$WORK/runs" ;;
    members)
      flush_pending
      if [ "$MODE" = members ]; then
        object=$(option "$DIRECTIVE" object)
        [ -n "$object" ] || { fail "members needs object=NAME"; continue; }
        CHECKED=$((CHECKED + 1))
        "$LOADER" "$(winpath "$MEMBERS")" "$(winpath "$TLB")" "$(winpath "$BLOCK")" "$LANG_" "$object" "$WHERE" \
          </dev/null 2>&1 | tr -d '\r' | sed 's/^/  /'
        [ "${PIPESTATUS[0]}" = 0 ] || fail "does not match the type library (above)"
      fi ;;
    skip)
      flush_pending
      [ -n "$(option "$DIRECTIVE" reason)" ] || fail "skip needs reason=\"...\"" ;;
    "")
      flush_pending
      case $LANG_ in
        vb|js|cpp|csharp|pascal) fail "a $LANG_ block without a doctest comment saying how to check it" ;;
      esac ;;
    *) flush_pending; fail "unknown doctest kind '$KIND'" ;;
  esac
done <"$WORK/index"
flush_pending

if [ -f "$WORK/runs" ]; then
  while IFS=$'\t' read -r N WHERE LANG_ DIRECTIVE; do
    RUN_KIND=$(directive_kind "$DIRECTIVE")
    case $MODE:$RUN_KIND in
      scripts:cscript|scripts:scripthost|scripts:cpp-body|window:cpp-window) ;;
      *) continue ;;
    esac
    [ -n "${RUN_OF[$WHERE]:-}" ] || continue
    BLOCK=$WORK/blocks/$N.txt
    EXPECTED=$WORK/blocks/${RUN_OF[$WHERE]}.txt
    LABEL=${WHERE%%:*}
    LINE=${WHERE##*:}
    TIMEOUT=$(option "$DIRECTIVE" timeout)
    TIMEOUT=${TIMEOUT:-30}
    echo "run $WHERE ($RUN_KIND)"
    run_block
  done <"$WORK/runs"
fi

echo "doctest $MODE: $CHECKED blocks checked, $FAILED failures"
[ "$FAILED" = 0 ] && [ "$CHECKED" -gt 0 ]
