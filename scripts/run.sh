#!/usr/bin/env bash
# Starts the built program, or says in one line why it cannot be shown.
set -euo pipefail
program=$1
shift || true
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "make run: no display to show the window on (set DISPLAY, or run under xvfb-run)" >&2
  exit 1
fi
exec "$program" "$@"
