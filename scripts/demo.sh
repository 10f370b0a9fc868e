#!/usr/bin/env bash
# Installs the dependencies, builds the SDK and runs the sample host app's main job
# on its embedded defaults. Each stage says what it does; the build shows its progress
# and any warning or error as it happens.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KAVORI_BUILD_DIR:-build/release}
stage() { printf '\n==> %s\n' "$*"; }

stage "1/4 Installing missing Debian packages (a few minutes on a fresh machine; nothing to do otherwise)"
bash scripts/install-deps.sh
stage "2/4 Configuring a release build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
stage "3/4 Building the SDK and the sample host (the first build takes a few minutes)"
cmake --build "$build" --parallel --target sample-host
stage "4/4 Running the sample host against the local verification service"
"$build/tools/sample-host/sample-host" "$@"
