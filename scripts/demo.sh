#!/usr/bin/env bash
# Builds lumo and shows the bundled example project (examples/) driven by a short piece
# of sound that this script synthesises itself. With a display it runs live in a window
# with the sound playing (Escape or Ctrl-C ends it, else the end of the sound does);
# without one it records five seconds of it, sound included, on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/build.sh --target lumo
lumo="$root/build/lumo"

out="$root/build/demo"
mkdir -p "$out"
# 30 s at 120 bpm: a low thump on every beat, a four-note arpeggio on the half beats
# and a soft noise tick on the off-beats.
song="$out/tones.wav"
sound="0.55*sin(2*PI*55*t)*exp(-7*mod(t,0.5))"
sound+="+0.22*sin(2*PI*(330+110*floor(mod(4*t,4)))*t)*exp(-5*mod(t,0.25))"
sound+="+0.06*(2*random(0)-1)*exp(-40*mod(t+0.25,0.5))"
ffmpeg -v error -y -f lavfi -i "aevalsrc='$sound':s=44100:d=30" "$song"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  cd examples
  exec "$lumo" -i project.ron -a "$song"
fi

rm -f "$out"/demo*.mp4
export LIBGL_ALWAYS_SOFTWARE=1
# No display: record five seconds of the example off-line on a virtual X server, then
# finalize it with the sound.
(cd examples && xvfb-run -a -s "-screen 0 640x360x24" \
  "$lumo" -i project.ron -a "$song" -s 640x360 rec -l 5 -f -o "$out/demo.mp4")
echo
echo "No display here: the example was recorded on a virtual X server."
echo "The video with its sound: $out/demo_final.mp4"
