#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs the whole test suite; then
# builds the queue, camera, screen, network and sample host tests with ThreadSanitizer and
# runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KAVORI_TEST_BUILD_DIR:-build/test}
stage() { printf '\n==> %s\n' "$*"; }

stage "1/6 Installing missing Debian packages (a few minutes on a fresh machine; nothing to do otherwise)"
bash scripts/install-deps.sh
stage "2/6 Configuring a sanitizer build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKAVORI_SANITIZE=address -DKAVORI_WARNINGS_AS_ERRORS=ON --log-level=WARNING
stage "3/6 Building everything"
cmake --build "$build" --parallel
stage "4/6 Running the test suite"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300

# Where threads meet: the queues, the camera stand-in and views, the screens, the network,
# and the sample host that drives them all.
tsan_build=${KAVORI_TSAN_BUILD_DIR:-build/test-tsan}
tsan_suites=(foundation_tests avfoundation_tests face_camera_tests document_camera_tests face_flow_tests
             face_screen_tests document_screen_tests gesture_tests net_tests network_tests sample_host_tests)
stage "5/6 Building the queue, camera, screen, network and sample host tests with ThreadSanitizer in $tsan_build"
cmake -S . -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKAVORI_SANITIZE=thread -DKAVORI_WARNINGS_AS_ERRORS=ON -DKAVORI_BUILD_BENCHMARKS=OFF --log-level=WARNING
cmake --build "$tsan_build" --parallel --target "${tsan_suites[@]}"
stage "6/6 Running them under ThreadSanitizer"
ctest --test-dir "$tsan_build" --output-on-failure --parallel "$(nproc)" --timeout 300 \
  -L "^($(IFS='|'; echo "${tsan_suites[*]}"))\$"
