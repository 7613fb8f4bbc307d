#!/usr/bin/env bash
# Renders both windows into docs/ for the README, under Qt's offscreen platform
# with the CJK font that scripts/setup.sh installs. The demo folder is
# /home/user/照片/旅行 on a fresh tmpfs in a mount namespace of its own (made as
# an unprivileged user too), so no real folder is touched and every machine
# draws the same path.
#   scripts/screenshots.sh [build folder]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if ! fc-list ':family=AR PL UMing CN' | grep -q .; then
  echo "screenshots.sh: the font AR PL UMing CN is missing; run scripts/setup.sh" >&2
  exit 1
fi
cmake --build "$build" --target kestrova_screenshots >/dev/null
mkdir -p docs
# The tool and its output stay outside /home, which the namespace covers.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/scripts/screenshots/kestrova_screenshots" "$work/"
mkdir -m 0700 "$work/runtime" "$work/docs"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" LANG=zh_CN.UTF-8 \
  unshare --user --map-root-user --mount sh -c \
  'mount -t tmpfs -o mode=0755 kestrova-demo /home && exec "$1/kestrova_screenshots" "$1/docs" /home/user/照片/旅行' \
  sh "$work"
cp "$work"/docs/*.png docs/
echo "screenshots.sh: wrote docs/main-window.png and docs/help-window.png"
