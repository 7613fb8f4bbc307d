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
    # The server stays for the cases; the first start makes the prefix.
    wineserver -p
    wine cmd /c exit >/dev/null 2>&1
    ;;
  end)
    WINEPREFIX="$2/wine" wineserver -k 2>/dev/null || true
    ;;
esac
