#!/usr/bin/env bash
# Redraws the program's pictures in res/ (icon, .ico, banner) with
# scripts/pictures/make_pictures.cpp. The pictures are committed; run this only
# after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -fPIC -o "$out/make_pictures" scripts/pictures/make_pictures.cpp \
  $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$out/make_pictures" res
file res/kestrova.png res/banner.png res/kestrova.ico res/icons/hicolor/*/apps/kestrova.*
