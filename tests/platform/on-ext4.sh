#!/bin/sh
# Runs test programs with their temporary folders on a fresh ext4 image on a
# loop device, a disk file system rather than the tmpfs CI and this machine
# use. Exit 77 (skipped) where no loop device can be had (not root).
#   on-ext4.sh PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...
set -eu
if [ "$(id -u)" -ne 0 ] || ! command -v mkfs.ext4 >/dev/null; then
  echo "skipped: an ext4 image needs root and mkfs.ext4" >&2
  exit 77
fi
work=$(mktemp -d /var/tmp/kestrova-ext4.XXXXXX)
cleanup() {
  umount "$work/mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
# Other users reach the image too: some cases run as nobody.
chmod 755 "$work"
mkdir "$work/mnt"
truncate -s 64M "$work/image"
mkfs.ext4 -q "$work/image"
if ! mount -o loop "$work/image" "$work/mnt" 2>/dev/null; then
  echo "skipped: no loop device here" >&2
  exit 77
fi
chmod 1777 "$work/mnt"
export TMPDIR="$work/mnt"
status=0
command=""
for argument in "$@" --; do
  if [ "$argument" = "--" ]; then
    [ -n "$command" ] && { sh -c "$command" || status=1; }
    command=""
  else
    command="$command '$argument'"
  fi
done
exit $status
