#!/bin/sh
# The Windows lane's Wine: the zip unpacked and a fresh prefix with its server
# running, before the cases; the server ended after them.
#   wine-lane.sh prepare ZIP FOLDER
#   wine-lane.sh end FOLDER
set -eu
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case $1 in
  prepare)
    zip=$2 folder=$3
    export WINEPREFIX="$folder/wine"
    wineserver -k 2>/dev/null || true
    rm -rf "$folder"
    mkdir -p "$WINEPREFIX"
    (cd "$folder" && unzip -q "$zip")
    # The prefix made, and every program of its making ended (a program
    # started meanwhile waits for them a long time); then the server stays
    # for the cases. Nothing holds the test's output open.
    wineboot --init </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    ;;
  end)
    WINEPREFIX="$2/wine" wineserver -k 2>/dev/null || true
    ;;
esac
