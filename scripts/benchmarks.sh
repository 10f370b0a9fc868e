#!/usr/bin/env bash
# Builds the benchmarks in a release build and runs each binary once with interleaved
# repetitions, then prints every path's median beside its floor's and their ratio.
# The machine may be shared: trust the ratios of one run, not the absolute times.
#   bash scripts/benchmarks.sh [repetitions]      (default 6)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KAVORI_BUILD_DIR:-build/release}
repetitions=${1:-6}
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
cmake --build "$build" --parallel --target images_benchmarks net_benchmarks camera_benchmarks flow_benchmarks

# One core for every benchmark (KAVORI_BENCHMARK_CPU, default the last one), so that a
# path and its floor share the same core and none spreads over others.
cpu=${KAVORI_BENCHMARK_CPU:-$(( $(nproc) - 1 ))}
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
run() {
  echo "== $*"
  "${pin[@]}" "$build/benchmarks/$@" --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_color=false | tee -a "$results"
}
# The 1,000-call memory check and the memory after a flow are long and need one run,
# not repetitions.
run images/images_benchmarks --benchmark_filter=-BM_MemoryOver1000Calls --benchmark_repetitions="$repetitions"
run images/images_benchmarks --benchmark_filter=BM_MemoryOver1000Calls
run net/net_benchmarks --benchmark_repetitions="$repetitions"
run camera/camera_benchmarks --benchmark_repetitions="$repetitions"
run flows/flow_benchmarks

# Each path and its floor, as "path floor" by benchmark name; arguments (body sizes,
# megapixels) pair up. Where both count page faults, those a call are printed too.
echo
echo "== medians beside their floors"
awk '
  BEGIN {
    floor["BM_FaceCropFace"] = "BM_FaceFloor"
    floor["BM_DocumentPath"] = "BM_DocumentFloor"
    floor["BM_UploadThroughSDK"] = "BM_PlainCurlWritingTheBodyFile"
    floor["BM_HaarFaceDetector"] = "BM_FrontalPassFloor"
    floor["BM_LiveCameraFrame"] = "BM_LiveCameraFrameFloor"
  }
  {
    name = $1
    if (name !~ /_median$/) next
    sub(/_median$/, "", name); gsub(/\/(real_time|iterations:[0-9]+)/, "", name)
    base = name; arg = ""
    if (match(name, /\/([A-Za-z_]+:)?[0-9]+$/)) { base = substr(name, 1, RSTART - 1); arg = substr(name, RSTART) }
    median[base arg] = $2; unit[base arg] = $3
    for (i = 4; i <= NF; i++) if ($i ~ /^faults=/) { v = $i; sub(/^faults=/, "", v); faults[base arg] = v }
    order[++n] = base SUBSEP arg
  }
  END {
    for (i = 1; i <= n; i++) {
      split(order[i], part, SUBSEP); base = part[1]; arg = part[2]
      if (!(base in floor) || !((floor[base] arg) in median) || seen[base arg]++) continue
      ours = median[base arg]; low = median[floor[base] arg]
      printf "%-36s %10.3f %-3s  floor %-34s %10.3f %-3s  ratio %.2f", base arg, ours, unit[base arg],
             floor[base] arg, low, unit[floor[base] arg], (low > 0 ? ours / low : 0)
      if ((base arg) in faults && (floor[base] arg) in faults)
        printf "  page faults a call %.0f, floor %.0f", faults[base arg], faults[floor[base] arg]
      printf "\n"
    }
  }' "$results"

# Resident memory kept after a flow (or after 1,000 calls) beside its floor.
echo
echo "== memory"
awk '
  /^BM_Memory/ {
    name = $1; sub(/\/iterations:1$/, "", name); line = ""
    for (i = 2; i <= NF; i++) if ($i ~ /_MB=/) { v = $i; sub(/=/, " ", v); line = line "  " v }
    printf "%-36s%s\n", name, line
  }' "$results"
echo "(goals: kept_MB under 10 after a flow; the same after 10 and after 1,000 calls)"
