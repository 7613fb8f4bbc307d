#!/bin/sh
# Runs test programs with their temporary folders (TMPDIR) on a fresh volume
# of one kind, made for the run and taken down afterwards whatever happens,
# as root or as the unprivileged user nobody. Each program gets private
# XDG_STATE_HOME and XDG_RUNTIME_DIR folders on the local disk, so the
# journals stay off the volume under test. Exit 77 (skipped), with the
# reason, where this machine cannot make that kind of volume.
#   on-volume.sh KIND USER PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...
# KIND: ext4 and ext4-casefold (a folder that ignores case), vfat and exfat:
#       the kernel's drivers on a loop device;
#       fusefat and exfat-fuse: Debian's FUSE drivers, as a camera card or a
#       USB stick is often mounted; bindfs: a FUSE view of a folder that keeps
#       case, as a network or sandboxed folder often is.
# USER: root, or nobody (the FAT volumes are mounted with uid= and gid=).
set -eu
if [ $# -lt 3 ]; then
  echo "usage: on-volume.sh KIND USER PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]..." >&2
  exit 2
fi
kind=$1
user=$2
shift 2
skip() {
  echo "skipped: $kind as $user: $*" >&2
  exit 77
}
case $kind in
  ext4 | ext4-casefold | vfat | exfat | fusefat | exfat-fuse | bindfs) ;;
  *) echo "on-volume.sh: unknown kind '$kind'" >&2 && exit 2 ;;
esac
case $user in
  root) uid=0 gid=0 ;;
  nobody) uid=$(id -u nobody) gid=$(id -g nobody) ;;
  *) echo "on-volume.sh: unknown user '$user'" >&2 && exit 2 ;;
esac

[ "$(id -u)" -eq 0 ] || skip "mounting a volume needs root"
needs() {
  command -v "$1" >/dev/null || skip "$1 is not installed (scripts/setup.sh installs it)"
}
kernel_has() {
  grep -qw "$1" /proc/filesystems || { modprobe -q "$1" 2>/dev/null && grep -qw "$1" /proc/filesystems; }
}
case $kind in
  ext4) needs mkfs.ext4 ;;
  ext4-casefold)
    needs mkfs.ext4
    needs chattr
    [ -e /sys/fs/ext4/features/casefold ] || skip "this kernel's ext4 lacks casefold"
    ;;
  vfat)
    needs mkfs.fat
    kernel_has vfat || skip "this kernel has no vfat driver"
    ;;
  exfat)
    needs mkfs.exfat
    kernel_has exfat || skip "this kernel has no exfat driver"
    ;;
  fusefat | exfat-fuse | bindfs)
    [ -c /dev/fuse ] || skip "no /dev/fuse here"
    if [ "$kind" = bindfs ]; then needs bindfs; fi
    if [ "$kind" = fusefat ]; then needs fusefat && needs mkfs.fat; fi
    if [ "$kind" = exfat-fuse ]; then needs mount.exfat-fuse && needs mkfs.exfat; fi
    ;;
esac

work=$(mktemp -d /var/tmp/kestrova-volume.XXXXXX)
loop=""
child=""
cleanup() {
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  # A driver that hangs is let go of, not waited for.
  if mountpoint -q "$work/mnt" 2>/dev/null; then
    timeout 20 umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null || true
  fi
  if [ -n "$loop" ]; then losetup -d "$loop" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends the script through its exit, which takes the volume down.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The user reaches the volume, and nothing else of the work folder.
chmod 755 "$work"
mkdir "$work/mnt" "$work/state" "$work/runtime"
chown "$uid:$gid" "$work/state" "$work/runtime"
chmod 700 "$work/state" "$work/runtime"

image=$work/image
owner=uid=$uid,gid=$gid
log=$work/mount.log
mounted() {
  echo "skipped: $kind as $user: $1" >&2
  cat "$log" >&2
  exit 77
}
case $kind in
  ext4 | ext4-casefold)
    truncate -s 64M "$image"
    if [ "$kind" = ext4 ]; then
      mkfs.ext4 -q "$image"
    else
      mkfs.ext4 -q -O casefold -E encoding=utf8 "$image"
    fi
    mount -o loop "$image" "$work/mnt" >"$log" 2>&1 || mounted "the image could not be mounted (no loop device?)"
    ;;
  vfat | fusefat)
    truncate -s 64M "$image"
    mkfs.fat -F 32 "$image" >"$log" 2>&1
    if [ "$kind" = vfat ]; then
      mount -t vfat -o "loop,utf8,$owner" "$image" "$work/mnt" >"$log" 2>&1 ||
        mounted "the image could not be mounted (no loop device?)"
    else
      # rw+: fusefat mounts read-only unless told.
      fusefat -o "rw+,allow_other,$owner" "$image" "$work/mnt" >"$log" 2>&1 ||
        mounted "fusefat could not mount the image"
    fi
    ;;
  exfat | exfat-fuse)
    truncate -s 64M "$image"
    mkfs.exfat "$image" >"$log" 2>&1
    if [ "$kind" = exfat ]; then
      mount -t exfat -o "loop,$owner" "$image" "$work/mnt" >"$log" 2>&1 ||
        mounted "the image could not be mounted (no loop device?)"
    else
      # As root the driver wants a block device.
      loop=$(losetup -f --show "$image" 2>"$log") || mounted "no loop device here"
      mount.exfat-fuse -o "allow_other,$owner" "$loop" "$work/mnt" >"$log" 2>&1 ||
        mounted "exfat-fuse could not mount the image"
      # Detached now, the device goes as soon as the driver lets it go.
      losetup -d "$loop" 2>/dev/null && loop=""
    fi
    ;;
  bindfs)
    mkdir "$work/source"
    chmod 1777 "$work/source"
    bindfs -o allow_other "$work/source" "$work/mnt" >"$log" 2>&1 ||
      mounted "bindfs could not mount the folder"
    ;;
esac
volume=$work/mnt
# Every kind but plain ext4 and bindfs ignores case, as the tests check.
KESTROVA_VOLUME_IGNORES_CASE=1
case $kind in
  ext4)
    KESTROVA_VOLUME_IGNORES_CASE=0
    chmod 1777 "$volume"
    ;;
  bindfs) KESTROVA_VOLUME_IGNORES_CASE=0 ;;
  ext4-casefold)
    volume=$work/mnt/ignoring-case
    mkdir "$volume"
    chattr +F "$volume"
    chmod 1777 "$volume"
    ;;
esac

export KESTROVA_VOLUME_IGNORES_CASE

as_user() {
  if [ "$user" = root ]; then
    "$@"
  else
    setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"
  fi
}
# A clone in a private folder (mktemp -d, a home) is closed to nobody: the
# programs are then copied where it can run them.
stage() {
  found=""
  case $1 in
    */*) [ -x "$1" ] && found=$1 ;;
    *)
      # The file, not a builtin of this shell of the same name.
      for dir in $(echo "$PATH" | tr ':' ' '); do
        if [ -x "$dir/$1" ]; then
          found=$dir/$1
          break
        fi
      done
      ;;
  esac
  if [ -z "$found" ]; then
    echo "on-volume.sh: no program $1" >&2
    return 1
  fi
  if as_user test -x "$found"; then
    echo "$found"
    return
  fi
  mkdir -p "$work/programs"
  chmod 755 "$work/programs"
  cp "$found" "$work/programs/"
  echo "$work/programs/$(basename "$found")"
}
if [ -n "${KESTROVA_PROGRAM:-}" ]; then
  KESTROVA_PROGRAM=$(stage "$KESTROVA_PROGRAM")
  export KESTROVA_PROGRAM
fi

# Each program's time is bounded, so that a hung driver still leaves time
# to take the volume down. It runs in the background, so that a signal to
# this script is handled at once rather than when the program ends.
run() {
  program=$(stage "$1") || return 1
  shift
  set -- env TMPDIR="$volume" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
    timeout -k 5 "${KESTROVA_VOLUME_TIMEOUT:-120}" "$program" "$@"
  # Started as a plain command, not through as_user, so that the process
  # signalled is timeout itself, which passes the signal on to the program.
  if [ "$user" = root ]; then
    "$@" &
  else
    setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@" &
  fi
  child=$!
  ran=0
  wait "$child" || ran=$?
  child=""
  return $ran
}
status=0
command=""
for argument in "$@" --; do
  if [ "$argument" = "--" ]; then
    if [ -n "$command" ]; then
      eval "run $command" || status=1
    fi
    command=""
  else
    # Quoted for the eval above, whatever the argument holds.
    command="$command '$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")'"
  fi
done
exit $status
