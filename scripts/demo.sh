#!/usr/bin/env bash
# Builds lumo and shows the bundled example project (examples/). With a display it runs
# live in a window (Escape or Ctrl-C ends it); without one it records five seconds of it
# to a video on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/build.sh --target lumo
lumo="$root/build/lumo"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cd examples
  exec "$lumo" -i project.ron
fi

out="$root/build/demo"
mkdir -p "$out"
rm -f "$out"/demo*.mp4
export LIBGL_ALWAYS_SOFTWARE=1
# No display: record five seconds of the example off-line on a virtual X server.
(cd examples && xvfb-run -a -s "-screen 0 640x360x24" "$lumo" -i project.ron -s 640x360 rec -l 5 -o "$out/demo.mp4")
echo
echo "No display here: the example was recorded on a virtual X server."
echo "The video: $out/demo.mp4"
