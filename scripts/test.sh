#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test, headless.
# Usage: scripts/test.sh [build-dir]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"

"$here/scripts/install-deps.sh"

"$here/scripts/check-layers.sh"
"$here/scripts/check-window-parts.sh"
export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# A Release build: with debug information the statically linked test programs
# take over 20 GB, more than a CI machine has to spare.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
