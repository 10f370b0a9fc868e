#!/usr/bin/env bash
# Installs the dependencies, builds the SDK and runs the sample host app's main job
# on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${KAVORI_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
log="$build/build.log"
if ! cmake --build "$build" --parallel --target sample-host >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
"$build/tools/sample-host/sample-host" "$@"
