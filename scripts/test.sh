#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite in a headless desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build_dir=${VELTO_BUILD_DIR:-build}
cd "$build_dir"
exec ../scripts/headless-session.sh ctest --output-on-failure --timeout 600 "$@"
