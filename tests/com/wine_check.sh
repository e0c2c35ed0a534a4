#!/bin/sh
# Wine check of platform/com: registers the tiny server DLL with Wine's regsvr32, runs the client program,
# unregisters and checks that the ProgID is gone. Usage: wine_check.sh <win32 build bin folder>
# Exit code 0 when every step passed.
set -u
bin=${1:?usage: wine_check.sh <win32 bin folder>}
prefix=$(mktemp -d /tmp/qp-com-wine.XXXXXX)
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
cd "$bin" || exit 1
wine wineboot -i >/dev/null 2>&1
status=0
wine regsvr32 /s qp_com_tiny_server.dll || { echo "regsvr32 failed: $?"; status=1; }
wine com_wine_client.exe || { echo "client failed: $?"; status=1; }
wine regsvr32 /s /u qp_com_tiny_server.dll || { echo "regsvr32 /u failed: $?"; status=1; }
if wine reg query 'HKCR\QuillpostTest.Tiny' >/dev/null 2>&1; then
  echo "QuillpostTest.Tiny is still registered"
  status=1
fi
exit $status
