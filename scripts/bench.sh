#!/usr/bin/env bash
# Runs every benchmark that was built, each on a tmpfs folder of its own.
set -euo pipefail
build=$1
scratch=$(mktemp -d /dev/shm/kestrova-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen

# The listing is compared with GNU ls -1 under one collating UTF-8 locale for
# both. glibc needs that locale compiled; make it here rather than change the
# system's locale set-up.
locale_env=(LANG=en_US.UTF-8 LC_ALL= LC_COLLATE= LANGUAGE=)
mkdir -p "$scratch/locale"
if localedef -i en_US -f UTF-8 "$scratch/locale/en_US.UTF-8" 2>/dev/null ||
  [[ -f "$scratch/locale/en_US.UTF-8/LC_COLLATE" ]]; then
  locale_env+=(LOCPATH="$scratch/locale")
else
  echo "bench.sh: could not generate en_US.UTF-8 (the locales package); ls may sort bytes" >&2
fi

for bench in engine_bench journal_bench listing_bench window_bench; do
  exe="$build/bench/$bench"
  [[ -x "$exe" ]] || continue
  echo "== $bench"
  env "${locale_env[@]}" KESTROVA_BENCH_DIR="$scratch" "$exe" --benchmark_counters_tabular=true
done
