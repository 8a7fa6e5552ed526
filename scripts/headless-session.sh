#!/usr/bin/env bash
# Runs a command inside a throw-away desktop session: fresh HOME and XDG directories, a private D-Bus
# session with an unlocked gnome-keyring (Secret Service), a PulseAudio null sink and an Xvfb display.
# Every process started here is stopped on the way out, also when the command fails or hangs.
#   scripts/headless-session.sh COMMAND [ARGS...]
set -uo pipefail

if [[ "${1:-}" == "--inner" ]]; then
  shift
  pids=()
  cleanup_inner() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    pulseaudio --kill 2>/dev/null
    pkill -u "$(id -u)" -f "gnome-keyring-daemon.*--control-directory=$XDG_RUNTIME_DIR" 2>/dev/null
    [[ -n "${GNOME_KEYRING_PID:-}" ]] && kill "$GNOME_KEYRING_PID" 2>/dev/null
    wait 2>/dev/null
  }
  trap cleanup_inner EXIT

  # Secret Service: a login keyring unlocked with a throw-away password.
  eval "$(printf 'velto-test\n' | gnome-keyring-daemon --unlock --components=secrets \
            --control-directory="$XDG_RUNTIME_DIR" 2>/dev/null)"
  export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID 2>/dev/null

  # Sound: a null sink, so playback really goes through an audio device.
  pulseaudio -D -n --exit-idle-time=-1 --load=module-null-sink \
    --load="module-native-protocol-unix" --log-target=stderr >/dev/null 2>&1 || echo "warning: PulseAudio did not start" >&2
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

  # Display: Xvfb picks a free display number and tells it through a pipe.
  fifo="$XDG_RUNTIME_DIR/xvfb-display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
  pids+=($!)
  display=""
  read -r -t 20 display <"$fifo"
  if [[ -z "$display" ]]; then echo "error: Xvfb did not start" >&2; cat "$XDG_RUNTIME_DIR/xvfb.log" >&2; exit 1; fi
  export DISPLAY=":$display"
  # Services the session bus starts on demand (the accessibility bus and its registry, which makes the key
  # and pointer events that assistive tools ask for) see the display, as in a desktop session.
  dbus-update-activation-environment DISPLAY >/dev/null 2>&1 || echo "warning: the session bus does not know the display" >&2

  "$@"
  exit $?
fi

session_dir=$(mktemp -d /tmp/velto-session.XXXXXX)
cleanup_outer() {
  # Anything the session left behind in its process group.
  if [[ -n "${session_pid:-}" ]]; then kill -TERM -- "-$session_pid" 2>/dev/null; fi
  rm -rf "$session_dir"
}
trap cleanup_outer EXIT
trap 'exit 130' INT TERM

mkdir -p "$session_dir"/{home,config,data,cache,run}
chmod 700 "$session_dir/run"
export HOME="$session_dir/home"
export XDG_CONFIG_HOME="$session_dir/config" XDG_DATA_HOME="$session_dir/data"
export XDG_CACHE_HOME="$session_dir/cache" XDG_RUNTIME_DIR="$session_dir/run"
unset LOCALAPPDATA DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY PULSE_SERVER
export QT_MEDIA_BACKEND=${QT_MEDIA_BACKEND:-ffmpeg}

script=$(readlink -f "$0")
setsid dbus-run-session -- bash "$script" --inner "$@" &
session_pid=$!
wait "$session_pid"
rc=$?
exit $rc
