#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks it the way
# Debian would: lintian, desktop-file-validate and appstreamcli on what the
# package holds. Any error or warning (or lintian's info on a man page or the
# desktop files) fails the check.
#   scripts/check-package.sh <build folder>         the package in a scratch folder, removed after
#   scripts/check-package.sh --keep <build folder>  the package in the build folder, left there
set -euo pipefail
keep=0
if [[ ${1:-} == --keep ]]; then
  keep=1
  shift
fi
build=$(realpath "${1:?usage: check-package.sh [--keep] <build folder>}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
((keep)) && out=$build
failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

(cd "$build" && cpack -G DEB -B "$out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
  exit 1
}
# The file cpack names, not whatever an earlier version left beside it.
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$work/cpack.log")
[[ -f "$deb" ]] || { fail "cpack wrote no .deb"; exit 1; }
if ((keep)); then
  echo "package: $(realpath --relative-to=. "$deb")"
else
  echo "package: $(basename "$deb")"
fi

# Lintian prints its tags on standard output; as root it also warns about
# itself on standard error, which says nothing about the package.
lintian_status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.out" 2>"$work/lintian.err" ||
  lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.err" >&2 || true
cat "$work/lintian.out"
if ((lintian_status != 0)) || grep -q . "$work/lintian.out" ||
   grep -vq '^running with root privileges is not recommended!$' "$work/lintian.err"; then
  fail "lintian found problems (status $lintian_status)"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop=("$root"/usr/share/applications/*.desktop)
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
if ! out=$(desktop-file-validate "${desktop[@]}" 2>&1) || [[ -n "$out" ]]; then
  echo "$out"
  fail "desktop-file-validate: ${desktop[*]##*/}"
fi
grep -qx 'Exec=kestrova %f' "${desktop[@]}" || fail "the desktop entry does not take a folder"
grep -qx 'MimeType=inode/directory;' "${desktop[@]}" || fail "the desktop entry offers no folders"
for check in "validate --no-net --pedantic ${metainfo[*]}" "validate-tree --no-net --pedantic $root"; do
  # shellcheck disable=SC2086
  if ! out=$(appstreamcli $check 2>&1) || grep -Eq '^[EWIP]: |failed' <<<"$out"; then
    echo "$out"
    fail "appstreamcli ${check%% *}"
  fi
done
grep -q '<release version="1.1.0.0" date="2026-12-22"' "${metainfo[@]}" ||
  fail "the metainfo lacks the release 1.1.0.0 of 2026-12-22"

for path in usr/share/man/man1/kestrova.1.gz usr/share/man/zh_CN/man1/kestrova.1.gz \
            usr/share/doc/kestrova/copyright usr/share/doc/kestrova/changelog.gz \
            usr/share/icons/hicolor/scalable/apps/kestrova.svg; do
  [[ -f "$root/$path" ]] || fail "not in the package: /$path"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrova.png"
  if [[ ! -f "$icon" ]]; then
    fail "not in the package: icon of $size pixels"
  elif ! file "$icon" | grep -q "PNG image data, $size x $size"; then
    fail "the $size-pixel icon is $(file -b "$icon")"
  fi
done

if ((failed)); then
  exit 1
fi
echo "check-package: lintian, desktop-file-validate and appstreamcli found nothing"
