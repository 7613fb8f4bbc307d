#!/usr/bin/env bash
# Runs every benchmark that was built, each on a tmpfs folder of its own.
set -euo pipefail
build=$1
scratch=$(mktemp -d /dev/shm/kestrova-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
for bench in engine_bench listing_bench window_bench; do
  exe="$build/bench/$bench"
  [[ -x "$exe" ]] || continue
  echo "== $bench"
  KESTROVA_BENCH_DIR="$scratch" "$exe" --benchmark_counters_tabular=true
done
