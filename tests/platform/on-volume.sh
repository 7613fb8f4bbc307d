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
# A program may put another volume of the same kind in the volume's place
# and back, as another card put in the same reader: KESTROVA_VOLUME_MOUNT
# names a command, "$KESTROVA_VOLUME_MOUNT" 2 mounts a second volume (made
# the first time) at the same mount point, "$KESTROVA_VOLUME_MOUNT" 1 the
# first again, and each run of it takes the volume down and mounts it again
# (a card taken out and put back). Nothing on the volume may be open then.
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
mnt=$work/mnt
control=$work/control
child=""
server=""
cleanup() {
  for process in "$server" "$child"; do
    if [ -n "$process" ]; then
      kill "$process" 2>/dev/null || true
      wait "$process" 2>/dev/null || true
    fi
  done
  # A driver that hangs is let go of, not waited for.
  if mountpoint -q "$mnt" 2>/dev/null; then
    timeout 20 umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  fi
  for image in "$work/image1" "$work/image2"; do
    for device in $(losetup -n -O NAME -j "$image" 2>/dev/null); do
      losetup -d "$device" 2>/dev/null || true
    done
  done
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends the script through its exit, which takes the volume down.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The user reaches the volume, and nothing else of the work folder.
chmod 755 "$work"
mkdir "$mnt" "$work/state" "$work/runtime" "$control"
chown "$uid:$gid" "$work/state" "$work/runtime" "$control"
chmod 700 "$work/state" "$work/runtime" "$control"

owner=uid=$uid,gid=$gid
log=$work/mount.log
why=""
# Volume 1 is the one the programs start on; volume 2, another volume of the
# same kind (another card), is made when a program first asks for it.
make_volume() {
  image=$work/image$1
  why="the volume could not be made"
  case $kind in
    ext4) truncate -s 64M "$image" && mkfs.ext4 -q "$image" ;;
    ext4-casefold) truncate -s 64M "$image" && mkfs.ext4 -q -O casefold -E encoding=utf8 "$image" ;;
    vfat | fusefat) truncate -s 64M "$image" && mkfs.fat -F 32 "$image" ;;
    exfat | exfat-fuse) truncate -s 64M "$image" && mkfs.exfat "$image" ;;
    bindfs) mkdir "$work/source$1" && chmod 1777 "$work/source$1" ;;
  esac
}
# Mounts volume N at the mount point; false, with `why`, when it cannot be.
mount_volume() {
  image=$work/image$1
  case $kind in
    ext4 | ext4-casefold)
      why="the image could not be mounted (no loop device?)"
      mount -o loop "$image" "$mnt"
      ;;
    vfat)
      why="the image could not be mounted (no loop device?)"
      mount -t vfat -o "loop,utf8,$owner" "$image" "$mnt"
      ;;
    exfat)
      why="the image could not be mounted (no loop device?)"
      mount -t exfat -o "loop,$owner" "$image" "$mnt"
      ;;
    fusefat)
      # rw+: fusefat mounts read-only unless told.
      why="fusefat could not mount the image"
      fusefat -o "rw+,allow_other,$owner" "$image" "$mnt"
      ;;
    exfat-fuse)
      # As root the driver wants a block device.
      why="no loop device here"
      device=$(losetup -f --show "$image") || return 1
      why="exfat-fuse could not mount the image"
      status=0
      mount.exfat-fuse -o "allow_other,$owner" "$device" "$mnt" || status=$?
      # Detached now, the device goes as soon as the driver lets it go.
      losetup -d "$device" 2>/dev/null || true
      return $status
      ;;
    bindfs)
      why="bindfs could not mount the folder"
      bindfs -o allow_other "$work/source$1" "$mnt"
      ;;
  esac
}
# Takes the volume down and waits until its driver has let its image go, so
# that no driver still writes to an image while another one mounts it. A
# FUSE driver answers a file's closing after the close, and the volume is
# busy until it has: on a busy machine that takes a while.
unmount_volume() {
  tries=0
  while mountpoint -q "$mnt" && ! timeout 20 umount "$mnt" 2>"$work/umount.log"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      cat "$work/umount.log" >&2
      return 1
    fi
    sleep 0.1
  done
  for image in "$work/image1" "$work/image2"; do
    [ -e "$image" ] || continue
    tries=0
    while [ -n "$(losetup -n -O NAME -j "$image")" ] ||
      [ -n "$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$image" 2>/dev/null | head -n 1)" ]; do
      tries=$((tries + 1))
      if [ "$tries" -gt 400 ]; then
        echo "the driver still holds $image" >&2
        return 1
      fi
      sleep 0.05
    done
  done
}
# Where the programs' temporary folders go, and whether it ignores case, as
# the tests check: every kind but plain ext4 and bindfs does; ext4 with
# casefold in a folder marked so.
volume=$mnt
KESTROVA_VOLUME_IGNORES_CASE=1
case $kind in
  ext4 | bindfs) KESTROVA_VOLUME_IGNORES_CASE=0 ;;
  ext4-casefold) volume=$mnt/ignoring-case ;;
esac
prepare_volume() {
  case $kind in
    ext4) chmod 1777 "$volume" ;;
    ext4-casefold) mkdir "$volume" && chattr +F "$volume" && chmod 1777 "$volume" ;;
  esac
}
made=1
# Volume N mounted in place of the one there (itself again, when it is the
# one there), made and prepared first when new.
swap_to() {
  new=0
  case " $made " in
    *" $1 "*) ;;
    *)
      make_volume "$1" || return 1
      made="$made $1"
      new=1
      ;;
  esac
  unmount_volume || return 1
  if ! mount_volume "$1"; then
    echo "$why" >&2
    return 1
  fi
  if [ "$new" = 1 ]; then prepare_volume; fi
}
# Mounts volume 1 or 2 as the programs ask (KESTROVA_VOLUME_MOUNT), one
# request at a time, as root whoever the programs run as.
serve() {
  while :; do
    request=""
    read -r request <"$control/request" || continue
    case $request in
      1 | 2)
        if swap_to "$request" >"$log" 2>&1; then
          answer=ok
        else
          answer="volume $request could not be mounted: $(tr '\n' ' ' <"$log")"
        fi
        ;;
      *) answer="there is no volume '$request' (1 or 2)" ;;
    esac
    printf '%s\n' "$answer" >"$control/reply" || true
  done
}

if ! { make_volume 1 && mount_volume 1; } >"$log" 2>&1; then
  echo "skipped: $kind as $user: $why" >&2
  cat "$log" >&2
  exit 77
fi
prepare_volume

mkfifo "$control/request" "$control/reply"
chown "$uid:$gid" "$control/request" "$control/reply"
chmod 600 "$control/request" "$control/reply"
cat >"$work/mount-volume" <<EOF
#!/bin/sh
# mount-volume N: volume N (1 or 2) of this run mounted in place of the one
# there, at the same mount point. Nothing on the volume may be open meanwhile.
set -eu
printf '%s\n' "\$1" >'$control/request'
read -r answer <'$control/reply'
[ "\$answer" = ok ] && exit 0
echo "mount-volume: \$answer" >&2
exit 1
EOF
chmod 755 "$work/mount-volume"
serve &
server=$!
KESTROVA_VOLUME_MOUNT=$work/mount-volume
export KESTROVA_VOLUME_IGNORES_CASE KESTROVA_VOLUME_MOUNT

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
