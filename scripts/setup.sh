#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests and runs with.
# Idempotent: apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libfmt-dev libsdl2-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev
  libcurl4-openssl-dev ca-certificates rapidjson-dev libre2-dev libicu-dev libstb-dev
  libsndfile1-dev libfftw3-dev zlib1g-dev libpulse-dev
  # RtMidi with JACK 2 (its dev alternative would pull JACK 1, which removes jackd2).
  librtmidi-dev libasound2-dev libjack-jackd2-dev jackd2
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  ffmpeg spirv-tools glslang-tools pulseaudio pulseaudio-utils
  xvfb xauth xdotool x11-apps python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

run() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -E "$@"; fi
}

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
run apt-get -o DPkg::Lock::Timeout=300 update -qq
run apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
