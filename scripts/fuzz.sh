#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time
# (FUZZ_SECONDS, default 60) from its seeds. A crashing input is copied into
# tests/fuzz/regressions/<target>/, where the suite replays it from then on; the
# script then exits non-zero.
#   bash scripts/fuzz.sh [target...]      targets: replyMapping stringsFile jsonValue jpegExif
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "== installing clang and its fuzzer runtime"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev >/dev/null
fi

build=${KAVORI_FUZZ_BUILD_DIR:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(replyMapping stringsFile jsonValue jpegExif)

echo "== configuring $build (clang, libFuzzer, ASan+UBSan)"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVORI_FUZZ=ON \
  -DKAVORI_BUILD_BENCHMARKS=OFF -DKAVORI_BUILD_TOOLS=OFF >/dev/null
echo "== building"
cmake --build "$build" --parallel --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$target/." "$work/"
  echo "== fuzzing $target for ${seconds}s"
  if ! (cd "$work" && "$OLDPWD/$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=65536 \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 . >"$work/log" 2>&1); then
    failed=1
    tail -n 40 "$work/log"
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$crash" ] || continue
      cp "$crash" "tests/fuzz/regressions/$target/"
      echo "kept tests/fuzz/regressions/$target/$(basename "$crash")"
    done
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$work/log" || true
  fi
  rm -rf "$work"
done
exit $failed
