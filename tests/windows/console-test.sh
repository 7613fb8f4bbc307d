#!/usr/bin/env bash
# kestrova.exe, a window program, started from cmd in a console: what it
# prints reaches that console as the text it is (Chinese included, whatever
# the console's code page), or the file it is redirected to as UTF-8, with
# the exit statuses of the README. Under Wine, in a prefix of its own, in a
# terminal that `script` gives it.
#   console-test.sh ZIP WORK
set -euo pipefail
zip=$1 work=$2
rm -rf "$work"
mkdir -p "$work/home"
export HOME=$work/home WINEPREFIX=$work/wine WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
unset DISPLAY WINEPATH
trap 'wineserver -k 2>/dev/null || true' EXIT
(cd "$work" && unzip -q "$zip")
exe=$(cd "$work" && echo kestrova-*-win64/kestrova.exe)
win() { echo "Z:${1//\//\\}"; }
mkdir "$work/empty"
# The batch file is ASCII: cmd reads it in the console's code page.
printf '%s\r\n' "@echo off" \
  "$(win "$work/$exe") --version" "echo status=%errorlevel%" \
  "$(win "$work/$exe") $(win "$work/absent")" "echo status=%errorlevel%" \
  "$(win "$work/$exe") --undo $(win "$work/empty")" "echo status=%errorlevel%" \
  "start /wait $(win "$work/$exe") --version" "echo waited=%errorlevel%" \
  "start /wait $(win "$work/$exe") --undo $(win "$work/empty")" "echo waited=%errorlevel%" \
  "$(win "$work/$exe") --help" "echo status=%errorlevel%" \
  "$(win "$work/$exe") --help > $(win "$work/usage.txt")" >"$work/run.bat"
wineboot --init >/dev/null 2>&1
# The terminal's own escapes and line ends aside.
timeout 120 script -qec "stty cols 400; wine cmd /c '$(win "$work/run.bat")'" /dev/null </dev/null |
  sed -e 's/\x1b\[[?0-9;]*[a-zA-Z]//g' -e 's/\r//g' >"$work/console.txt"

fail() {
  echo "console-test: $1; the console showed:" >&2
  cat "$work/console.txt" >&2
  exit 1
}
expect() { grep -qxF -- "$1" "$work/console.txt" || fail "no line '$1'"; }
expect "Kestrova 1.1.0.0"
expect "kestrova: 无法打开 “$(win "$work/absent")”：不存在 (No such file or directory)"
expect "kestrova: “$(win "$work/empty")” 中没有可撤销的更名 (nothing to undo)"
expect "为同一文件夹中同一类型的文件批量编号更名。"
[[ $(grep -c '^status=' "$work/console.txt") == 4 ]] || fail "not four statuses"
[[ $(grep '^status=' "$work/console.txt" | tr '\n' ' ') == "status=0 status=2 status=2 status=0 " ]] ||
  fail "the exit statuses are not 0, 2, 2, 0"
# Started by `start`, with no standard handles at all, the program attaches
# to the console itself: the text is there too, once for each.
[[ $(grep -cxF "Kestrova 1.1.0.0" "$work/console.txt") == 2 ]] || fail "start /wait printed no version"
[[ $(grep -cxF "kestrova: “$(win "$work/empty")” 中没有可撤销的更名 (nothing to undo)" "$work/console.txt") == 2 ]] ||
  fail "start /wait printed no --undo line"
[[ $(grep '^waited=' "$work/console.txt" | tr '\n' ' ') == "waited=0 waited=2 " ]] ||
  fail "the exit statuses through start /wait are not 0, 2"
# Redirected, the bytes are the program's own UTF-8, with Windows' line ends.
grep -q "为同一文件夹中同一类型的文件批量编号更名。"$'\r' "$work/usage.txt" ||
  fail "usage.txt does not hold the usage in UTF-8"
echo "console-test: the console and the file show what kestrova.exe printed"
