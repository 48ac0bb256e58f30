#!/usr/bin/env bash
# Builds lumo and shows the bundled example project (examples/). With a display it runs
# live in a window (Escape or Ctrl-C ends it); without one it renders a few seconds on a
# virtual X server and saves a picture of the window.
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
rm -f "$out/window.xwd" "$out/window.png"
export LIBGL_ALWAYS_SOFTWARE=1
# Inside the virtual server: run the example, photograph the screen, end it as Ctrl-C would.
xvfb-run -a -s "-screen 0 640x360x24" bash -c '
  set -u
  cd examples
  "$1" -i project.ron -s 640x360 &
  pid=$!
  sleep 6
  xwd -root -silent > "$2/window.xwd"
  kill -INT "$pid"
  wait "$pid"
' demo "$lumo" "$out"
ffmpeg -loglevel error -y -i "$out/window.xwd" "$out/window.png"
rm -f "$out/window.xwd"
echo
echo "No display here: the example ran on a virtual X server for a few seconds."
echo "A picture of its window: $out/window.png"
