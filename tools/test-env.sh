# Sourced by test.sh, run.sh and tools/at-dpi.sh: a private Wine prefix,
# Xvfb display and PulseAudio null sink for this build tree. Everything
# started here is stopped by velmora_env_stop, by process id.
#
#   velmora_env_start <state-dir>   exports WINEPREFIX, DISPLAY, PULSE_SERVER...
#   velmora_env_stop

VELMORA_WINE=/usr/lib/wine/wine64
VELMORA_WINESERVER=/usr/lib/wine/wineserver
_velmora_pids=()

# Makes the Wine prefix WINEPREFIX names, unless a finished one is there
# (marked .velmora-ready), writing what Wine says to the log given.
velmora_make_prefix() {
  local prefix="$1" log="$2"
  [ -f "$prefix/.velmora-ready" ] && return 0
  rm -rf "$prefix"
  WINEPREFIX="$prefix" "$VELMORA_WINE" wineboot -i >"$log" 2>&1 || true
  # A crashing test ends at once instead of waiting in the debugger.
  WINEPREFIX="$prefix" "$VELMORA_WINE" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /f >>"$log" 2>&1 || true
  # The update dialogs' test opens and closes many boxes: its windows stay
  # out of the (absent) window manager's hands, for which Wine would wait
  # two seconds at every close.
  WINEPREFIX="$prefix" "$VELMORA_WINE" reg add \
    'HKCU\Software\Wine\AppDefaults\update_flow_test.exe\X11 Driver' /v Managed /d N /f >>"$log" 2>&1 || true
  WINEPREFIX="$prefix" "$VELMORA_WINESERVER" -w
  # Wine links the user's Desktop, Documents, Downloads and the rest to
  # $HOME; the prefix keeps folders of its own instead, so that a test's
  # downloads never land in (or are cleaned out of) the real home, and two
  # trees' runs never share them.
  local link
  for link in "$prefix"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm -f "$link" && mkdir -p "$link"
  done
  touch "$prefix/.velmora-ready"
}

# Starts a private Xvfb with a screen of the size given (WIDTHxHEIGHT) on
# a display number it finds free itself, and exports DISPLAY once it takes
# connections.
velmora_start_xvfb() {
  local size="$1" log="$2" number
  number="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number" >"$log" 2>&1 &
  _velmora_pids+=($!)
  for _ in $(seq 1 200); do [ -s "$number" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$number")"
  rm -f "$number"
}

velmora_env_start() {
  local state="$1"
  mkdir -p "$state"
  state="$(cd "$state" && pwd)"
  export VELMORA_STATE="$state"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64

  # The updaters start by themselves in every run of the main window: in
  # tests they ask a loopback port where nothing listens unless a test
  # points them at its own server (run.sh lifts this).
  export VELMORA_ENDPOINT_RELEASES_API="https://localhost:9"
  export VELMORA_ENDPOINT_RELEASES_WEB="https://localhost:9"

  # Display: the caller's, else a private Xvfb.
  if [ -z "${DISPLAY:-}" ] || [ -n "${VELMORA_OWN_DISPLAY:-}" ]; then
    velmora_start_xvfb 1280x1024 "$state/xvfb.log"
  fi

  # Sound: a user-mode PulseAudio with two null sinks (the default one, and a
  # second device to switch to); Wine plays into them and tests record their
  # monitors.
  export XDG_RUNTIME_DIR="$state/xdg"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse.sock"
  cat >"$state/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse.sock
load-module module-null-sink sink_name=velmora_sink sink_properties=device.description=VelmoraNullSink
load-module module-null-sink sink_name=velmora_sink2 sink_properties=device.description=VelmoraNullSink2
set-default-sink velmora_sink
set-default-source velmora_sink.monitor
PA
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n -F "$state/pulse.pa" \
    --system=false --use-pid-file=false --log-target=file:"$state/pulse.log" >/dev/null 2>&1 &
  _velmora_pids+=($!)
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  # A sound card takes its sound at a steady pace; a null sink that nobody
  # listens to closely runs in large blocks, and Wine's driver then hands it
  # sound at two thirds of the pace for seconds after each start. A close
  # listener on each sink makes them pace like a card.
  local sink
  for sink in velmora_sink velmora_sink2; do
    parec --latency-msec=20 -d "$sink.monitor" >/dev/null 2>&1 &
    _velmora_pids+=($!)
  done

  # Wine: a fresh prefix for this run, and a persistent server so that each
  # test process starts quickly.
  export WINEPREFIX="$state/wineprefix"
  velmora_make_prefix "$WINEPREFIX" "$state/wineboot.log"
  velmora_start_wine "$(dirname "$state")/bin/desktop_keeper.exe"
  export VELMORA_WINESERVER_STARTED=1
}

# Starts WINEPREFIX's server, persistent, and what Wine starts with the
# first program of a session. The first program starts Wine's background
# services; start them here, detached from any test's output pipes, so that
# no test runner waits on a pipe that a service keeps open. The same for
# the desktop's process (explorer), which the first program with a window
# would otherwise start while the tests run, handing it that test's pipes.
# Wine ends it soon after the last program using the desktop has gone, so a
# keeper (the program given, when it is there) uses the desktop for the
# whole session; it ends with the Wine server.
velmora_start_wine() {
  local keeper="$1"
  "$VELMORA_WINESERVER" -p </dev/null >/dev/null 2>&1
  "$VELMORA_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  if [ -f "$keeper" ]; then
    "$VELMORA_WINE" "$keeper" </dev/null >/dev/null 2>&1 &
    _velmora_pids+=($!)
  fi
  "$VELMORA_WINE" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
}

velmora_env_stop() {
  if [ -n "${VELMORA_WINESERVER_STARTED:-}" ]; then
    "$VELMORA_WINESERVER" -k >/dev/null 2>&1 || true
    unset VELMORA_WINESERVER_STARTED
  fi
  local pid
  for pid in "${_velmora_pids[@]}"; do
    kill "$pid" >/dev/null 2>&1 || true
  done
  for pid in "${_velmora_pids[@]}"; do
    wait "$pid" >/dev/null 2>&1 || true
  done
  _velmora_pids=()
}
