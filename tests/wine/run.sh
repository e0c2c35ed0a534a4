#!/usr/bin/env bash
# The Wine suite: Windows' own tools and runtime (Wine's regsvr32, reg, ole32, oleaut32, user32) check the
# 32-bit DLL. Usage: tests/wine/run.sh BIN_DIR VERSION
set -uo pipefail

bin=$(cd "$1" && pwd)
version=$2
dll="$bin/QuillpostOE.dll"
here=$(cd "$(dirname "$0")" && pwd)

export WINEPREFIX; WINEPREFIX=$(mktemp -d /tmp/quillpost-wine.XXXXXX)
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
passed=0
failed=0
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$WINEPREFIX"' EXIT

pass() { echo "ok - $1"; passed=$((passed + 1)); }
fail() { echo "not ok - $1"; [ $# -gt 1 ] && printf '%s\n' "$2" | sed 's/^/    /'; failed=$((failed + 1)); }
check() { local name=$1; shift; if "$@"; then pass "$name"; else fail "$name"; fi; }

# wine_out CMD...: runs a Wine command and prints its output without CRs. The output goes through a file, not
# a pipe: Wine's service processes keep the descriptors they inherit open after the command ends.
wine_out() {
  local out rc
  out=$(mktemp)
  # A program that hangs (a dialog nobody answers) must not hang the suite.
  timeout "${WINE_TIMEOUT:-120}" wine "$@" >"$out" 2>&1
  rc=$?
  tr -d '\r' <"$out"
  rm -f "$out"
  return $rc
}
# Wine prints CRLF and its errors on stdout.
winereg() { wine_out reg "$@"; }
windows_path() { wine_out winepath -w "$1"; }

source "$here/checks.sh"

echo "# Wine prefix $WINEPREFIX"
wine wineboot -i >/dev/null 2>&1
wineserver -w
# Keep one wineserver warm for the whole suite; window teardown is faster without the window manager.
wineserver -p >/dev/null 2>&1
winereg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

run_checks

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
