#!/usr/bin/env bash
# Runs one Windows program as it runs on a display scaled to DPI (144 is
# 150 %, 192 is 200 %), inside the harness that velmora_env_start set up:
#
#   tools/at-dpi.sh DPI wine64 program.exe [arguments...]
#
# Wine takes the scale from its prefix's registry once, when a process
# starts, and every process of a prefix shares it; so the program runs in
# a prefix and under a server of its own (made once per state folder), and
# the tests' prefix stays at 96 for the programs that run beside it. Its
# screen is the harness's 1280 x 1024 grown by the scale, as a display
# that is scaled has the pixels for it, on a private Xvfb. The program
# finds the scale it was given in VELMORA_DISPLAY_DPI.
set -uo pipefail
dpi="$1"
shift
. "$(dirname "$0")/test-env.sh"
: "${VELMORA_STATE:?run inside the test harness (velmora_env_start)}"
velmora_start_xvfb "$((1280 * dpi / 96))x$((1024 * dpi / 96))" "$VELMORA_STATE/xvfb-dpi.log"
export WINEPREFIX="$VELMORA_STATE/wineprefix-dpi"
velmora_make_prefix "$WINEPREFIX" "$VELMORA_STATE/wineboot-dpi.log"
# The scale first, so that the desktop and the services have it too.
"$VELMORA_WINESERVER" -p </dev/null >/dev/null 2>&1
export VELMORA_WINESERVER_STARTED=1
"$VELMORA_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
  </dev/null >/dev/null 2>&1
velmora_start_wine "$(dirname "$VELMORA_STATE")/bin/desktop_keeper.exe"
export VELMORA_DISPLAY_DPI="$dpi"
"$@"
status=$?
# The server ends the keeper, the desktop and Wine's services with it.
velmora_env_stop
exit $status
