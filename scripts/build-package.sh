#!/usr/bin/env bash
# Builds the Debian source package and, from it, the binary packages, as
# Debian's own tools do (dpkg-source, dpkg-buildpackage with debhelper).
#   scripts/build-package.sh OUT_DIR [JOBS]
# OUT_DIR receives kestrova_<version>.orig.tar.xz, .debian.tar.xz, .dsc, the
# .deb, its -dbgsym .deb, .buildinfo and .changes, and the two logs
# (kestrova-source.log, kestrova-build.log); the unpacked tree it built in is
# removed afterwards. The tree is what git tracks (the working copy of
# each tracked file), so stray files never reach the package.
set -euo pipefail
# The modes in the packages are the tree's, whatever the caller's umask.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: build-package.sh OUT_DIR [JOBS]}
jobs=${2:-$(nproc)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version%-*}
tree="$out/kestrova-$upstream"
rm -rf "$tree"
mkdir -p "$tree"

if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files as they are in the working copy; one deleted there is left out.
  (cd "$root" && git ls-files -z --cached) |
    (cd "$root" && while IFS= read -r -d '' file; do
      [[ -e $file || -L $file ]] && printf '%s\0' "$file"
    done) |
    tar -C "$root" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

# Every date in the packages is the changelog's, as dpkg-buildpackage sets it.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

# The upstream tarball: the tree without debian/, made the same way every time.
tar -C "$out" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --mode='u+rw,go=rX' --exclude="kestrova-$upstream/debian" --format=gnu \
  -cf - "kestrova-$upstream" | xz -6 -T1 >"$out/kestrova_$upstream.orig.tar.xz"

(cd "$out" && dpkg-source -b "kestrova-$upstream" >"$out/kestrova-source.log" 2>&1) || {
  cat "$out/kestrova-source.log" >&2
  exit 1
}
export DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}"
# Only warnings and errors show; the whole log is kept beside the packages.
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b >"$out/kestrova-build.log" 2>&1); then
  tail -n 60 "$out/kestrova-build.log" >&2
  exit 1
fi
grep -E '(warning|error):' "$out/kestrova-build.log" | grep -v '^dpkg-source: info' >&2 || true
rm -rf "$tree"
