#!/usr/bin/env bash
# Redraws the program's pictures in res/ (icon, .ico, banner, the controls' icons) with
# scripts/pictures/make_pictures.cpp, built as the target kestrova_pictures of a
# configured build folder (the dev preset's, configured here when missing). The
# pictures are committed; run this only after changing the drawing.
#   scripts/make-pictures.sh [build folder]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if [[ ! -f $build/CMakeCache.txt && $build == build/dev ]]; then
  cmake --preset dev >/dev/null
fi
cmake --build "$build" --target kestrova_pictures >/dev/null
QT_QPA_PLATFORM=offscreen "$build/scripts/pictures/make_pictures" res
file res/kestrova.png res/banner.png res/kestrova.ico res/icons/hicolor/*/apps/kestrova.* \
  res/controls/*.png
