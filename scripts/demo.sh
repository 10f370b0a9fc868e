#!/usr/bin/env bash
# Installs the dependencies, builds the SDK and runs the sample host app's main job
# on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${KAVORI_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel --target sample-host
"$build/tools/sample-host/sample-host" "$@"
