#!/usr/bin/env bash
# Builds lumo and runs it on the bundled default.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --target lumo
./build/lumo --help
