#!/usr/bin/env bash
# Renders both windows into docs/ for the README, under Qt's offscreen platform
# with the CJK font that scripts/setup.sh installs.
#   scripts/screenshots.sh [build folder]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if ! fc-list ':family=AR PL UMing CN' | grep -q .; then
  echo "screenshots.sh: the font AR PL UMing CN is missing; run scripts/setup.sh" >&2
  exit 1
fi
cmake --build "$build" --target kestrova_screenshots
mkdir -p docs
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" LANG=zh_CN.UTF-8 \
  "$build/res/kestrova_screenshots" docs
echo "screenshots.sh: wrote docs/main-window.png and docs/help-window.png"
