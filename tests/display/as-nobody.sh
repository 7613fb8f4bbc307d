#!/bin/sh
# Runs cases of the lane, each in a process of its own, as the unprivileged
# user nobody when the suite runs as root (as CI does): a root desktop hides
# faults that users meet. Exit 77 (skipped) when nobody cannot be given the program.
#   as-nobody.sh PYTHON DRIVER CASE...
set -eu
python=$1
driver=$2
shift 2
as_user() {
  if [ "$(id -u)" -ne 0 ]; then
    "$@"
    return
  fi
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent \
    KESTROVA_PROGRAM="$KESTROVA_PROGRAM" KESTROVA_DESKTOP_ENTRY="$KESTROVA_DESKTOP_ENTRY" \
    KESTROVA_SLOW_RENAME="${KESTROVA_SLOW_RENAME:-}" PYTHONDONTWRITEBYTECODE=1 "$@"
}
# A clone in a private folder (mktemp -d, a home) is closed to nobody: the
# program, the driver and the desktop entry are then copied where it can
# read them.
if ! as_user test -r "$KESTROVA_PROGRAM" || ! as_user test -r "$driver" ||
  ! as_user test -r "$KESTROVA_DESKTOP_ENTRY" || ! as_user test -r "$KESTROVA_SLOW_RENAME"; then
  staged=$(mktemp -d /tmp/kestrova-as-nobody.XXXXXX)
  trap 'rm -rf "$staged"' EXIT
  chmod 755 "$staged"
  cp "$KESTROVA_PROGRAM" "$staged/kestrova"
  cp "$(dirname "$driver")"/*.py "$staged/"
  cp "$KESTROVA_DESKTOP_ENTRY" "$staged/entry.desktop"
  cp "$KESTROVA_SLOW_RENAME" "$staged/slow_rename.so"
  chmod -R a+rX "$staged"
  KESTROVA_PROGRAM=$staged/kestrova
  KESTROVA_DESKTOP_ENTRY=$staged/entry.desktop
  KESTROVA_SLOW_RENAME=$staged/slow_rename.so
  driver=$staged/$(basename "$driver")
  cd "$staged"
fi
for needed in "$KESTROVA_PROGRAM" "$KESTROVA_DESKTOP_ENTRY" "$KESTROVA_SLOW_RENAME" "$driver"; do
  if ! as_user test -r "$needed"; then
    echo "skipped: nobody cannot read $needed" >&2
    exit 77
  fi
done
for case in "$@"; do
  as_user "$python" -B "$driver" "$case"
done
