#!/usr/bin/env bash
# Builds the Debian packages from the source package (scripts/build-package.sh)
# and checks them the way Debian would: lintian (pedantic, infos included) on
# the source package, the .deb and its -dbgsym; desktop-file-validate and
# appstreamcli on what the .deb holds; the manual pages as man shows them;
# and, as root, an install with apt and a purge. Any remark fails the check.
#   scripts/check-package.sh --keep OUT_DIR [JOBS]   build once into OUT_DIR, left there
#   scripts/check-package.sh [JOBS]                  build twice in scratch folders (other
#                                                    paths, umask, time zone and locale),
#                                                    check that the two are the same
#                                                    byte for byte, then remove them
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
keep=
if [[ ${1:-} == --keep ]]; then
  keep=${2:?usage: check-package.sh --keep OUT_DIR [JOBS]}
  shift 2
fi
jobs=${1:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

if [[ -n $keep ]]; then
  out=$keep
  bash "$here/build-package.sh" "$out" "$jobs"
else
  out=$work/first
  # The two builds at once, each with half the jobs.
  half=$(((jobs + 1) / 2))
  bash "$here/build-package.sh" "$out" "$half" &
  first=$!
  (umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 \
    bash "$here/build-package.sh" "$work/second/a/longer/path" "$half")
  wait "$first"
fi
out=$(cd "$out" && pwd)
version=$(dpkg-parsechangelog -l "$here/../debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
deb=$out/kestrova_${version}_$arch.deb
dbgsym=$out/kestrova-dbgsym_${version}_$arch.deb
dsc=$out/kestrova_$version.dsc
changes=$out/kestrova_${version}_$arch.changes
for file in "$deb" "$dbgsym" "$dsc" "$changes"; do
  [[ -f $file ]] || { fail "not built: ${file##*/}"; exit 1; }
done
if [[ -n $keep ]]; then
  echo "package: $(realpath --relative-to=. "$deb")"
else
  echo "package: ${deb##*/}, built twice"
fi

if [[ -z $keep ]]; then
  for file in "$deb" "$dbgsym" "$dsc" "kestrova_${version%-*}.orig.tar.xz" \
              "kestrova_$version.debian.tar.xz"; do
    file=${file##*/}
    cmp -s "$out/$file" "$work/second/a/longer/path/$file" ||
      fail "two builds of one tree differ: $file"
  done
fi

# Lintian prints its tags on standard output; as root it also warns about
# itself on standard error, which says nothing about the package.
lintian_status=0
lintian --pedantic -I --fail-on error,warning,info,pedantic "$dsc" "$deb" "$dbgsym" \
  >"$work/lintian.out" 2>"$work/lintian.err" || lintian_status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.err" >&2 || true
cat "$work/lintian.out"
if ((lintian_status != 0)) || grep -q . "$work/lintian.out" ||
   grep -vq '^running with root privileges is not recommended!$' "$work/lintian.err"; then
  fail "lintian found problems (status $lintian_status)"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
control=$(dpkg-deb -f "$deb")
grep -qE '^Depends:.*\bfonts-arphic-uming\b' <<<"$control" || fail "the Song face is no dependency"
# Without Qt's Chinese texts the Chinese windows have English buttons.
grep -qE '^Recommends:.*\bqt6-translations-l10n\b' <<<"$control" ||
  fail "Qt's Chinese translations are not recommended"

desktop=("$root"/usr/share/applications/*.desktop)
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
if ! output=$(desktop-file-validate "${desktop[@]}" 2>&1) || [[ -n "$output" ]]; then
  echo "$output"
  fail "desktop-file-validate: ${desktop[*]##*/}"
fi
grep -qx 'Exec=kestrova %f' "${desktop[@]}" || fail "the desktop entry does not take a folder"
grep -qx 'MimeType=inode/directory;' "${desktop[@]}" || fail "the desktop entry offers no folders"
for check in "validate --no-net --pedantic ${metainfo[*]}" "validate-tree --no-net --pedantic $root"; do
  # shellcheck disable=SC2086
  if ! output=$(appstreamcli $check 2>&1) || grep -Eq '^[EWIP]: |failed' <<<"$output"; then
    echo "$output"
    fail "appstreamcli ${check%% *}"
  fi
done
grep -q '<release version="1.1.0.0" date="2026-12-22"' "${metainfo[@]}" ||
  fail "the metainfo lacks the release 1.1.0.0 of 2026-12-22"

for path in usr/bin/kestrova usr/share/man/man1/kestrova.1.gz \
            usr/share/man/zh_CN/man1/kestrova.1.gz usr/share/doc/kestrova/copyright \
            usr/share/doc/kestrova/changelog.Debian.gz \
            usr/share/icons/hicolor/scalable/apps/kestrova.svg; do
  [[ -f "$root/$path" ]] || fail "not in the package: /$path"
done
# One changelog, the Debian one; CMake's install adds no documents of its own.
docs=$(cd "$root/usr/share/doc/kestrova" && ls | tr '\n' ' ')
[[ $docs == "changelog.Debian.gz copyright " ]] || fail "/usr/share/doc/kestrova holds: $docs"
for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrova.png"
  if [[ ! -f "$icon" ]]; then
    fail "not in the package: icon of $size pixels"
  elif ! file "$icon" | grep -q "PNG image data, $size x $size"; then
    fail "the $size-pixel icon is $(file -b "$icon")"
  fi
done
bash "$here/check-manual.sh" "$root"/usr/share/man/man1/kestrova.1.gz \
  "$root"/usr/share/man/zh_CN/man1/kestrova.1.gz || fail "a manual page does not render clean"

# Installed as a user would (apt, which takes the libraries from the archive),
# run, and purged, leaving nothing behind. Only as root, and never over a
# copy that was installed before.
if [[ $(id -u) -eq 0 ]] && ! dpkg-query -W -f='${Status}' kestrova 2>/dev/null | grep -q installed; then
  apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -qq "$@"; }
  if apt_get install -y --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
    [[ $(/usr/bin/kestrova --version) == "Kestrova ${version%-*}" ]] ||
      fail "the installed kestrova does not say its version"
    [[ $(man -w kestrova) == /usr/share/man/man1/kestrova.1.gz ]] || fail "man finds no page"
    files=$(dpkg-query -L kestrova | grep -v '^/\.$')
    apt_get purge -y kestrova >>"$work/apt.log" 2>&1 || fail "apt-get purge failed"
    while IFS= read -r path; do
      # Folders that other packages share stay; a file of ours never does.
      [[ -d $path && ! -L $path ]] && continue
      [[ -e $path || -L $path ]] && fail "left after purge: $path"
    done <<<"$files"
    [[ -e /usr/share/doc/kestrova ]] && fail "left after purge: /usr/share/doc/kestrova"
  else
    cat "$work/apt.log" >&2
    fail "apt-get could not install the package"
  fi
fi

if ((failed)); then
  exit 1
fi
echo "check-package: lintian, desktop-file-validate, appstreamcli and man found nothing"
