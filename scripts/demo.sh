#!/usr/bin/env bash
# Tries the program against a local demo provider, in one command on a fresh Debian 12 machine (as root,
# or as a user with sudo): installs the missing packages, builds, installs into <build>/install, starts
# the demo provider in the background, prints what to type on the login page, runs the program and
# stops the provider when the program exits.
#   scripts/demo.sh [--port N] [--user U] [--password P]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${VELTO_BUILD_DIR:-build}
case "$build_dir" in /*) ;; *) build_dir="$root/$build_dir" ;; esac
cmake --install "$build_dir" --prefix "$build_dir/install" >/dev/null

provider="$build_dir/tests/provider/velto-demo-provider"
if [[ ! -x "$provider" ]]; then
  echo "error: $provider was not built (is BUILD_TESTING off?)" >&2
  exit 1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "warning: no DISPLAY or WAYLAND_DISPLAY is set; the program needs a graphical session" >&2
fi

provider_log=$(mktemp /tmp/velto-demo-provider.XXXXXX)
"$provider" "$@" >"$provider_log" 2>&1 &
provider_pid=$!
stop_provider() {
  kill "$provider_pid" 2>/dev/null || true
  wait "$provider_pid" 2>/dev/null || true
  rm -f "$provider_log"
}
trap stop_provider EXIT
trap 'exit 130' INT TERM

for _ in $(seq 300); do
  grep -q "Password:" "$provider_log" && break
  if ! kill -0 "$provider_pid" 2>/dev/null; then
    echo "error: the demo provider did not start:" >&2
    cat "$provider_log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -E "Sign in|Server:|User name:|Password:" "$provider_log"

# The program looks for its artwork relative to its own installed location.
status=0
"$build_dir/install/bin/velto-tv" || status=$?
echo "Velto TV exited with status $status; stopping the demo provider."
exit "$status"
