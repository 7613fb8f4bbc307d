#!/usr/bin/env bash
# The window's run measured from outside, as a user sees it: the program on
# Xvfb (under openbox, and with no window manager for comparison), the start
# key sent through XTEST, the first and the last new name watched on the disk,
# set against a bare renameat2(RENAME_NOREPLACE) loop over the same names,
# timed by the same poller, rounds alternating window and loop. Also the key
# to the window's rest (the re-read included) beside its floor (the loop,
# then `ls -f` of the folder), the start-up until the window first rests
# against `LC_ALL=C ls` of the folder, the window's peak memory,
# and (where perf can count the kernel's lock tracepoint) the waits of the
# window for a lock taken for writing, the folder's, in one more run that is
# not timed.
#
#   scripts/outside-bench.sh BUILD_DIR [RESULTS_FILE]
#
# BUILD_DIR holds src/kestrova and bench/outside_probe (make bench builds
# both in build/bench). Set in the environment:
#   KESTROVA_OUTSIDE_SIZES    files per folder          (default "100000 1000000")
#   KESTROVA_OUTSIDE_REPEATS  rounds, medians taken     (default 9: on a virtual
#                             machine one bare loop alone can take 0.65 s or
#                             0.93 s over the same 100,000 names)
#   KESTROVA_OUTSIDE_WMS      window managers           (default "openbox none")
#   KESTROVA_OUTSIDE_FS       file systems              (default "tmpfs ext4"; ext4
#                             needs root and a loop device, and is left out without;
#                             it runs under the first window manager only)
#   KESTROVA_OUTSIDE_CPUS     a taskset CPU list for the program and the loop;
#                             the poller then runs on the other CPUs, for
#                             both alike (leave one out at least)
#   KESTROVA_OUTSIDE_DISPLAY  the X display number to take (default: the first free)
#   KESTROVA_OUTSIDE_TMPFS    the tmpfs folder the scratch folder goes in
#                             (default /dev/shm)
# Prints one line per figure, "wm fs files name value"; with RESULTS_FILE it
# appends them there too.
set -euo pipefail
. "$(dirname "$0")/ext4-image.sh"
build=$(cd "$1" && pwd)
results=${2:-/dev/null}
program=$build/src/kestrova
probe=$build/bench/outside_probe
for tool in "$program" "$probe"; do
  [[ -x $tool ]] || { echo "outside-bench.sh: $tool is not built" >&2; exit 2; }
done
sizes=${KESTROVA_OUTSIDE_SIZES:-"100000 1000000"}
repeats=${KESTROVA_OUTSIDE_REPEATS:-9}
wms=${KESTROVA_OUTSIDE_WMS:-"openbox none"}
filesystems=${KESTROVA_OUTSIDE_FS:-"tmpfs ext4"}
# A CPU list ("0-3,7") as its numbers.
expand_cpus() {
  local item items
  IFS=, read -ra items <<<"$1"
  for item in "${items[@]}"; do
    if [[ $item == *-* ]]; then seq "${item%-*}" "${item#*-}"; else echo "$item"; fi
  done
}
# The CPUs this script may use that are not in the list, as a list.
cpus_outside() {
  local -A inside=()
  local cpu rest=()
  for cpu in $(expand_cpus "$1"); do inside[$cpu]=1; done
  for cpu in $(expand_cpus "$(awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status)"); do
    [[ -n ${inside[$cpu]:-} ]] || rest+=("$cpu")
  done
  ((${#rest[@]})) || return 1
  (IFS=,; echo "${rest[*]}")
}
# The program and the loop on the CPUs asked for, the poller off them for
# both: a poller waking beside the loop lets the scheduler move the loop
# off a CPU the kernel's own work has taken, which a poller kept apart from
# the window would not do for it.
pin=()
watch=()
loop_cpus=()
if [[ -n ${KESTROVA_OUTSIDE_CPUS:-} ]]; then
  # Checked before anything starts: a list taskset refuses would only fail
  # in the first round, after the folders are filled.
  if ! [[ $KESTROVA_OUTSIDE_CPUS =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] ||
    ! taskset -c "$KESTROVA_OUTSIDE_CPUS" true 2>/dev/null; then
    echo "outside-bench.sh: KESTROVA_OUTSIDE_CPUS is no CPU list here (say 2-5 or 2,4)" >&2
    exit 2
  fi
  others=$(cpus_outside "$KESTROVA_OUTSIDE_CPUS") || {
    echo "outside-bench.sh: KESTROVA_OUTSIDE_CPUS leaves no CPU for the poller" >&2
    exit 2
  }
  pin=(taskset -c "$KESTROVA_OUTSIDE_CPUS")
  watch=(taskset -c "$others")
  loop_cpus=("$KESTROVA_OUTSIDE_CPUS")
fi

scratch=$(mktemp -d "${KESTROVA_OUTSIDE_TMPFS:-/dev/shm}/kestrova-outside.XXXXXX")
disk=""
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [[ -n $disk ]]; then umount "$disk/mnt" 2>/dev/null || true; rm -rf "$disk"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

home=$scratch/home
mkdir -p "$home/runtime" "$home/state" "$home/config"
chmod 700 "$home/runtime"
export HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_STATE_HOME=$home/state \
  XDG_CONFIG_HOME=$home/config LANG=zh_CN.UTF-8 LC_ALL= QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

# An X server of our own, on the display asked for or else the first free
# one, which it picks and writes the number of.
mkfifo "$scratch/display"
if [[ -n ${KESTROVA_OUTSIDE_DISPLAY:-} ]]; then
  Xvfb ":$KESTROVA_OUTSIDE_DISPLAY" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$scratch/display" >/dev/null 2>&1 &
else
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" \
    >/dev/null 2>&1 &
fi
started+=($!)
read -r -t 10 number <"$scratch/display" || { echo "outside-bench.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number

roots=()
for fs in $filesystems; do
  case $fs in
    tmpfs) mkdir "$scratch/tmpfs" && roots+=("tmpfs:$scratch/tmpfs") ;;
    ext4)
      if disk=$(make_ext4_image kestrova-outside-ext4); then
        roots+=("ext4:$disk/mnt")
      else
        disk=""
        echo "outside-bench.sh: no ext4 image on a loop device here (needs root);" \
          "the ext4 figures are left out" >&2
      fi
      ;;
  esac
done

median() { sort -g | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "nan" }'; }
seconds_of() { awk -v k="$1" '$1 == k { print $2 }'; }
report() { echo "$*" | tee -a "$results"; }

wm_pid=""
start_wm() {
  case $1 in
    openbox)
      openbox --sm-disable >/dev/null 2>&1 &
      wm_pid=$!
      started+=("$wm_pid")
      for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return
        sleep 0.05
      done
      echo "outside-bench.sh: openbox did not start" >&2
      exit 1
      ;;
    none) wm_pid="" ;;
  esac
}
stop_wm() {
  [[ -n $wm_pid ]] || return 0
  kill "$wm_pid" 2>/dev/null || true
  wait "$wm_pid" 2>/dev/null || true
  wm_pid=""
}

# perf counts the waits for a kernel lock taken for writing (a rename takes
# its folder's so), where the tracepoint can be read.
lock_counting=0
perf stat -x, -e lock:contention_begin --filter 'flags == 4' -o /dev/null true 2>/dev/null &&
  lock_counting=1

# One round of the window: started on the folder's first file (which fills
# the extension box), the width set to 7 with keys as a user would, then Esc,
# which presses the start button. Prints the probe's figures; with "locks",
# the run is not timed but its lock waits are counted.
window_round() {
  local folder=$1 n=$2 mode=${3:-timed} pid window perf_pid=""
  rm -rf "$XDG_STATE_HOME/kestrova"
  "${pin[@]}" "$program" "$folder/IMG_0000000.jpg" >"$scratch/program.log" 2>&1 &
  pid=$!
  "${watch[@]}" "$probe" idle "$pid"
  window=$(xdotool search --sync --onlyvisible --pid "$pid" --name "Kestrova" | head -1)
  # From the extension box: the identifier box, the option buttons, the
  # width check box (checked), the other check box, the width box.
  xdotool windowfocus --sync "$window" key --delay 20 Tab Tab Tab space Tab Tab type --delay 20 7
  if [[ $mode == locks ]]; then
    perf stat -x, -e lock:contention_begin --filter 'flags == 4' -p "$pid" \
      -o "$scratch/locks.txt" 2>/dev/null &
    perf_pid=$!
    sleep 0.5
  fi
  # Counting the waits for the lock, the first file is not watched: looking
  # up its name once gone takes the lock while the run goes on.
  "${watch[@]}" "$probe" "$([[ $mode == locks ]] && echo key-last-only || echo key)" "$folder" "$n" \
    "IMG_%07d.jpg" "aaa-%07d.jpg" "$pid" "$window" Escape >"$scratch/round.txt"
  if [[ -n $perf_pid ]]; then
    kill -INT "$perf_pid"
    wait "$perf_pid" || true
    awk -F, '/contention_begin/ { print "lock_waits", $1 }' "$scratch/locks.txt"
  else
    cat "$scratch/round.txt"
    awk '/^VmHWM/ { print "peak_mb", $2 / 1024 }' "/proc/$pid/status"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  "$probe" rename "$folder" "$n" "aaa-%07d.jpg" "IMG_%07d.jpg"
}

bare_round() {
  local folder=$1 n=$2
  "${watch[@]}" "$probe" bare "$folder" "$n" "IMG_%07d.jpg" "aaa-%07d.jpg" "${loop_cpus[@]}"
  "$probe" rename "$folder" "$n" "aaa-%07d.jpg" "IMG_%07d.jpg"
}

first_wm=${wms%% *}
for wm in $wms; do
  start_wm "$wm"
  for root in "${roots[@]}"; do
    fs=${root%%:*}
    # The disk, whose runs are long, under the first window manager only.
    [[ $fs != tmpfs && $wm != "$first_wm" ]] && continue
    for n in $sizes; do
      folder=${root#*:}/files-$n
      rm -rf "$folder"
      mkdir -p "$folder"
      "$probe" fill "$folder" "$n" "IMG_%07d.jpg"
      : >"$scratch/window.txt"
      : >"$scratch/bare.txt"
      : >"$scratch/ls.txt"
      : >"$scratch/ls_f.txt"
      for ((r = 0; r < repeats; r++)); do
        window_round "$folder" "$n" >>"$scratch/window.txt"
        bare_round "$folder" "$n" >>"$scratch/bare.txt"
        TIMEFORMAT=%R
        { time LC_ALL=C ls "$folder" >/dev/null; } 2>>"$scratch/ls.txt"
        # The folder's reading alone, unsorted: what the re-read after a run
        # cannot go below.
        { time ls -f "$folder" >/dev/null; } 2>>"$scratch/ls_f.txt"
      done
      bare=$(seconds_of last_name_s <"$scratch/bare.txt" | median)
      last=$(seconds_of last_name_s <"$scratch/window.txt" | median)
      bare_first=$(seconds_of first_name_s <"$scratch/bare.txt" | median)
      first=$(seconds_of first_name_s <"$scratch/window.txt" | median)
      bare_cpu=$(seconds_of cpu_s <"$scratch/bare.txt" | median)
      cpu=$(seconds_of cpu_s <"$scratch/window.txt" | median)
      idle=$(seconds_of idle_s <"$scratch/window.txt" | median)
      renames_cpu=$(seconds_of cpu_first_to_last_s <"$scratch/window.txt" | median)
      # The share of the renames' time the thread was ready but had no CPU.
      bare_delay=$(awk '$1 == "run_delay_s" { d = $2 } $1 == "last_name_s" { l = $2 }
        $1 == "run_delay_s" && l > 0 { print d / l }' "$scratch/bare.txt" | median)
      delay=$(awk '$1 == "first_name_s" { f = $2 } $1 == "last_name_s" { l = $2 }
        $1 == "run_delay_first_to_last_s" && l > f { print $2 / (l - f) }' "$scratch/window.txt" | median)
      startup=$(seconds_of startup_s <"$scratch/window.txt" | median)
      ls_s=$(median <"$scratch/ls.txt")
      ls_f=$(median <"$scratch/ls_f.txt")
      peak=$(seconds_of peak_mb <"$scratch/window.txt" | median)
      if ((lock_counting)); then
        report "$wm $fs $n lock_waits $(window_round "$folder" "$n" locks | seconds_of lock_waits)"
      fi
      report "$wm $fs $n bare_loop_s $bare"
      report "$wm $fs $n key_to_last_name_s $last"
      report "$wm $fs $n bare_first_name_s $bare_first"
      report "$wm $fs $n key_to_first_name_s $first"
      report "$wm $fs $n cpu_ratio $(awk -v a="$cpu" -v b="$bare_cpu" 'BEGIN { print a / b }')"
      report "$wm $fs $n renames_cpu_ratio $(awk -v a="$renames_cpu" -v b="$bare_cpu" 'BEGIN { print a / b }')"
      report "$wm $fs $n bare_run_delay_share $bare_delay"
      report "$wm $fs $n run_delay_share $delay"
      report "$wm $fs $n key_to_idle_s $idle"
      report "$wm $fs $n last_name_ratio $(awk -v a="$last" -v b="$bare" 'BEGIN { print a / b }')"
      report "$wm $fs $n idle_ratio $(awk -v a="$idle" -v b="$bare" 'BEGIN { print a / b }')"
      report "$wm $fs $n idle_floor_ratio $(awk -v a="$ls_f" -v b="$bare" 'BEGIN { print (a + b) / b }')"
      report "$wm $fs $n startup_to_rest_s $startup"
      report "$wm $fs $n ls_s $ls_s"
      report "$wm $fs $n peak_mb $peak"
      rm -rf "$folder"
    done
  done
  stop_wm
done
