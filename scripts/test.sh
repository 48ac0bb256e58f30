#!/usr/bin/env bash
# Builds and runs every test. GL tests use Mesa's software renderer; window tests get Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
# Isolate from the user's own folders and any stray config file.
export LIBGL_ALWAYS_SOFTWARE=1
jobs=$(nproc)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"
