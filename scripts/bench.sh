#!/usr/bin/env bash
# Runs every benchmark that was built, each on a tmpfs folder of its own, then
# the window at scale on tmpfs and on an ext4 image, each figure beside its
# target. Asserts nothing: missed targets are printed, not failed.
set -euo pipefail
. "$(dirname "$0")/ext4-image.sh"
build=$1
scratch=$(mktemp -d /dev/shm/kestrova-bench.XXXXXX)
disk=""
cleanup() {
  if [[ -n "$disk" ]]; then umount "$disk/mnt" 2>/dev/null || true; rm -rf "$disk"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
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

if [[ -x "$build/bench/undo_bench" ]]; then
  echo "== undo_bench"
  "$build/bench/undo_bench" "$build/src/kestrova" "$scratch"
fi

scale="$build/bench/scale_bench"
[[ -x "$scale" ]] || exit 0
repeats=${KESTROVA_BENCH_REPEATS:-5}
# A million renames on a disk take minutes a loop; once there by default.
disk_repeats=${KESTROVA_BENCH_DISK_REPEATS:-1}
sizes=${KESTROVA_BENCH_SIZES:-"10000 100000 1000000"}

# A disk file system: an ext4 image on a loop device, where this machine allows it.
roots=("tmpfs:$scratch")
if disk=$(make_ext4_image kestrova-bench-ext4); then
  roots+=("ext4:$disk/mnt")
else
  disk=""
  echo "bench.sh: no ext4 image on a loop device here (needs root and a loop device);" \
    "the disk figures are left out" >&2
fi

results="$scratch/scale.txt"
: >"$results"
for root in "${roots[@]}"; do
  fs=${root%%:*}
  for n in $sizes; do
    # The disk runs only at the sizes the targets name.
    [[ $fs == ext4 && $n -lt 100000 ]] && continue
    echo "== scale_bench $fs $n files"
    env "${locale_env[@]}" "$scale" "${root#*:}/scale" "$n" \
      "$([[ $fs == tmpfs ]] && echo "$repeats" || echo "$disk_repeats")" 2>&1 |
      awk -v fs="$fs" -v n="$n" -v out="$results" '{ print } NF == 2 { print fs, n, $1, $2 >>out }' 
  done
done

# The run as a user sees it, on Xvfb with a window manager and without.
outside="$scratch/outside.txt"
: >"$outside"
if [[ ${KESTROVA_BENCH_OUTSIDE:-1} != 0 ]] && command -v Xvfb >/dev/null &&
  command -v xdotool >/dev/null; then
  echo "== outside view: the window on Xvfb against a bare loop"
  bash "$(dirname "$0")/outside-bench.sh" "$build" "$outside"
else
  echo "bench.sh: no Xvfb or xdotool; the outside view is left out" >&2
fi

echo
echo "== Figures beside their targets (ratios measured in the same run)"
awk -v outside_file="$outside" '
  function show(label, value, target, ok, unit) {
    printf "%-64s %10.3f%-3s %-10s %s\n", label, value, unit, target,
      target == "" ? "(for comparison)" : ok ? "met" : "MISSED"
    if (!ok) missed++
  }
  { v[$1 " " $2 " " $3] = $4; sizes[$2] = 1; fss[$1] = 1 }
  END {
    for (fs in fss) for (n in sizes) {
      k = fs " " n " "
      if (!((k "whole_run_s") in v)) continue
      if (n == 100000 || n == 1000000) {
        # Offscreen, in the process: the outside view below holds the target.
        show("run, start key to last rename, vs bare loop, offscreen, " fs " " n, v[k "run_to_last_rename_ratio"], "", 1, "x")
        show("  (the same vs a bare loop on absolute paths)", v[k "run_to_last_rename_vs_absolute_loop"], "", 1, "x")
      }
      if (n == 1000000) {
        show("start key to window idle (re-read included), offscreen, " fs " " n, v[k "run_to_idle_ratio"], "", 1, "x")
        show("start until the window shows the folder, vs LC_ALL=C ls, " fs " " n, v[k "startup_s"] / v[k "ls_s"], "<= 1.0x", v[k "ls_s"] > 0 && v[k "startup_s"] <= v[k "ls_s"], "x")
        show("  (start until shown; LC_ALL=C ls " v[k "ls_s"] " s)", v[k "startup_s"], "", 1, "s")
        show("keystroke selecting every name, main-thread CPU, " fs " " n, 1000 * v[k "keystroke_cpu_s"], "< 5 ms", v[k "keystroke_cpu_s"] < 0.005, "ms")
        show("peak memory (VmHWM) listed and run done, " fs " " n, v[k "peak_kb_after_run"] / 1024, "<= 129 MB", v[k "peak_kb_after_run"] <= 129 * 1024, "MB")
        show("longest the event loop went unserviced in a run, " fs " " n, v[k "longest_unserviced_s"], "<= 1 s", v[k "longest_unserviced_s"] <= 1.0, "s")
        show("a key typed during a run applied afterwards (0 = discarded), " fs " " n, v[k "key_during_run_applied"], "0", v[k "key_during_run_applied"] == 0, "")
      }
    }
    # Per-file cost within 1.5x across the sizes measured on tmpfs.
    split("per_file_run_us per_file_listing_us per_file_keystroke_ns", kinds, " ")
    for (i = 1; i <= 3; i++) {
      lo = ""; hi = ""
      for (n in sizes) {
        k = "tmpfs " n " " kinds[i]
        if (!(k in v)) continue
        if (lo == "" || v[k] < lo) lo = v[k]
        if (hi == "" || v[k] > hi) hi = v[k]
      }
      if (lo != "" && lo > 0) show("per-file " kinds[i] ", largest over smallest across sizes, tmpfs", hi / lo, "<= 1.5x", hi / lo <= 1.5, "x")
    }
    # The outside view: "wm fs files name value" lines.
    while ((getline line < outside_file) > 0) {
      split(line, f, " ")
      o[f[1] " " f[2] " " f[3] " " f[4]] = f[5]
      if (!((f[1] " " f[2] " " f[3]) in runs)) { runs[f[1] " " f[2] " " f[3]] = 1; order[++runs_n] = f[1] " " f[2] " " f[3] }
    }
    for (r = 1; r <= runs_n; r++) {
      k = order[r] " "
      split(order[r], f, " ")
      wm = f[1]; n = f[3]
      # The targets are for a desktop with a window manager, at 100,000 files
      # and more; without one, or smaller, for comparison.
      managed = wm != "none" && n >= 100000
      show("outside: key to last rename, vs bare loop, " order[r], o[k "last_name_ratio"], managed ? "<= 1.05x" : "", !managed || o[k "last_name_ratio"] <= 1.05, "x")
      show("  (bare loop " o[k "bare_loop_s"] " s, window " o[k "key_to_last_name_s"] " s)", o[k "key_to_last_name_s"], "", 1, "s")
      show("  (to the first rename: bare loop " o[k "bare_first_name_s"] " s, window)", o[k "key_to_first_name_s"], "", 1, "s")
      show("outside: key to window idle (re-read included), vs bare loop, " order[r], o[k "idle_ratio"], managed ? "<= 1.10x" : "", !managed || o[k "idle_ratio"] <= 1.10, "x")
      show("  (its floor: the bare loop, then ls -f of the folder, vs the bare loop)", o[k "idle_floor_ratio"], "", 1, "x")
      show("  (CPU: the main thread from the key to its rest, vs the bare loop)", o[k "cpu_ratio"], "", 1, "x")
      show("  (CPU: the main thread from the first to the last rename, vs the bare loop)", o[k "renames_cpu_ratio"], "", 1, "x")
      show("  (ready without a CPU during the renames: bare loop " o[k "bare_run_delay_share"] ", window)", o[k "run_delay_share"], "", 1, "")
      if ((k "lock_waits") in o)
        show("outside: waits for the folder lock (taken to write) in a run, " order[r], o[k "lock_waits"], "0", o[k "lock_waits"] == 0, "")
      show("outside: start until the window rests, vs LC_ALL=C ls, " order[r], o[k "startup_to_rest_s"] / o[k "ls_s"], "", 1, "x")
      show("outside: peak memory (VmHWM), " order[r], o[k "peak_mb"], n == 1000000 ? "<= 129 MB" : "", n != 1000000 || o[k "peak_mb"] <= 129, "MB")
    }
    printf "%d target(s) missed\n", missed
  }' "$results"
