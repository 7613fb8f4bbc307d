#!/usr/bin/env bash
# Builds the tests for Windows and runs them under Wine, in a Wine prefix of
# their own made afresh for the run (build/windows-test/wine).
#   scripts/windows-test.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

prefix=$(bash scripts/windows-toolchain.sh)
export KESTROVA_WIN_PREFIX=$prefix
build=build/windows-test

# Test discovery runs the test programs while building, so Wine is ready first.
export WINEPREFIX=$PWD/$build/wine
export WINEDEBUG=-all
# No Mono or Gecko installer on a fresh prefix; no display needed.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# The test programs find the cross-built Qt, GoogleTest and the compiler's
# run-time libraries on Wine's PATH.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
export WINEPATH="Z:${prefix//\//\\}\\bin;Z:${runtime//\//\\};Z:${pthread//\//\\}"

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# The lane's own prefix (tests/display) has a server of its own.
cleanup() {
  wineserver -k 2>/dev/null || true
  WINEPREFIX=$PWD/$build/tests/display/wine-lane/wine wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
# One server for the whole run, started and warmed up before anything runs in
# parallel (without it, one of the first tests can hang on the prefix's set-up).
wineserver -p
wine cmd /c exit >/dev/null 2>&1

cmake --preset windows-test >/dev/null
cmake --build --preset windows-test -j "$jobs"
# Qt's offscreen platform finds no font at all under Wine (the program's own
# Windows platform does), so the cases that measure the Song face's text
# cannot run here; Linux runs them, and the lane measures the program's
# text on a real display. Under load Wine now and then fails to
# start a test program at all (no output, a hundredth of a second): such a
# case runs once more, while a case that fails twice fails the run.
ctest --preset windows-test -j "$jobs" --repeat until-pass:2 \
  -E '^(HelpWindow\.(FontsAreTheSongFaceOfTheInstalledSet|EveryLineOfTheTextFitsTheWidthOfTheBox)|MainWindow/ControlTable\.MatchesTheDesign/Label3( .*)?)$'

