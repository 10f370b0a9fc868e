#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KAVORI_TEST_BUILD_DIR:-build/test}
stage() { printf '\n==> %s\n' "$*"; }

stage "1/4 Installing missing Debian packages (a few minutes on a fresh machine; nothing to do otherwise)"
bash scripts/install-deps.sh
stage "2/4 Configuring a sanitizer build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKAVORI_SANITIZE=address -DKAVORI_WARNINGS_AS_ERRORS=ON --log-level=WARNING
stage "3/4 Building everything"
cmake --build "$build" --parallel
stage "4/4 Running the test suite"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
