#!/usr/bin/env bash
# The zip's program under Wine on Xvfb with openbox, driven by real keys: it
# opens on a demo folder of four .txt files (Chinese and emoji names among
# them), "txt" is typed into the extension box and Esc presses 开始更名. Checks
# that the files were renamed and writes docs/windows-before.png (typed, not
# yet run) and docs/windows-after.png (renamed).
#   scripts/windows-screenshot.sh          (after make windows)
set -euo pipefail
cd "$(dirname "$0")/.."
zip=build/windows/kestrova-1.1.0.0-win64.zip
[[ -f $zip ]] || { echo "windows-screenshot.sh: run make windows first" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1

(cd "$work" && unzip -q "$OLDPWD/$zip")
demo=$work/照片
mkdir "$demo"
for name in a b 照片 旅行-😀; do echo "$name" >"$demo/$name.txt"; done
echo notes >"$demo/notes.md"

wine "$work/kestrova-1.1.0.0-win64/kestrova.exe" "Z:${demo//\//\\}" >/dev/null 2>&1 &
window=
for _ in $(seq 60); do
  window=$(xdotool search --name '^Kestrova V1.1$' 2>/dev/null | head -n 1) && [[ -n $window ]] && break
  sleep 0.5
done
[[ -n $window ]] || { echo "windows-screenshot.sh: the window did not appear" >&2; exit 1; }
sleep 2
xdotool windowactivate --sync "$window"
xdotool type --delay 150 txt
sleep 1
# The window with the frame the window manager gives it.
shot() { import -frame -window "$window" "$1"; }
shot docs/windows-before.png
xdotool key Escape
sleep 2
shot docs/windows-after.png

renamed=$(cd "$demo" && ls | sort | tr '\n' ' ')
if [[ $renamed != "aaa-000.txt aaa-001.txt aaa-002.txt aaa-003.txt notes.md " ]]; then
  echo "windows-screenshot.sh: the folder holds $renamed" >&2
  exit 1
fi
echo "windows-screenshot.sh: renamed by keys; wrote docs/windows-before.png and docs/windows-after.png"
