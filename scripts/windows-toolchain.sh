#!/usr/bin/env bash
# Prepares everything the Windows build needs and prints the prefix that holds
# the cross-built Qt and GoogleTest:
#   - Debian's mingw-w64 compiler (posix thread model: Qt 6 needs std::thread),
#     Wine, the host Qt tools, GoogleTest's source, zip and the Song font;
#   - Qt's base module from Debian's own qt6-base source (the host Qt's
#     version), cross-built for x86_64-w64-mingw32 with Core, Gui, Widgets and
#     Test only, and GoogleTest cross-built into the same prefix.
# The prefix lives outside the clone, in $KESTROVA_CACHE (default
# /var/cache/kestrova), in a folder named after this script's hash: a changed
# script builds afresh from cold, an unchanged one reuses what is there.
#   scripts/windows-toolchain.sh           set up, print the prefix
#   JOBS=4 scripts/windows-toolchain.sh    build with 4 jobs (default: the cores, at most 8)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache_root=${KESTROVA_CACHE:-/var/cache/kestrova}
key=$(sha256sum "$here/windows-toolchain.sh" | cut -c1-16)
prefix="$cache_root/win64-$key"
# At most 8 jobs: other builds share the machine, and each job takes memory.
jobs=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
log() { echo "windows-toolchain: $*" >&2; }

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
apt_get() {
  # Other builds share the machine: wait for the package lock rather than fail.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# The packages: the compiler, Wine, the host Qt tools, GoogleTest's source.
bash "$here/setup.sh" windows >&2

# One build at a time; whoever comes second finds the cache made.
"${sudo[@]}" install -d -m 0755 -o "$(id -u)" -g "$(id -g)" "$cache_root"
exec 9>"$cache_root/.lock"
flock 9

if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

# A source entry for every binary one the machine already has, same URIs.
have_deb_src() {
  grep -hsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    | grep -q . && return 0
  grep -hsiE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources | grep -q .
}
if ! have_deb_src; then
  log "adding source entries beside the binary ones"
  src_sources=/etc/apt/sources.list.d/kestrova-deb-src.sources
  src_list=/etc/apt/sources.list.d/kestrova-deb-src.list
  tmp=$(mktemp)
  # deb822 stanzas: copy each one that carries "deb", as "deb-src".
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && "$f" != "$src_sources" ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         {
           n = split($0, line, "\n"); keep = 0; out = ""
           for (i = 1; i <= n; i++) {
             if (line[i] ~ /^#/) continue
             if (line[i] ~ /^Types:/) {
               if (line[i] ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1
               line[i] = "Types: deb-src"
             }
             if (line[i] ~ /^Enabled:[[:space:]]*no/) keep = 0
             out = out line[i] "\n"
           }
           if (keep) printf "%s\n", out
         }' "$f" >>"$tmp"
  done
  if [[ -s "$tmp" ]]; then
    "${sudo[@]}" install -m 0644 "$tmp" "$src_sources"
  fi
  : >"$tmp"
  # one-line entries: "deb [options] URI suite components" becomes "deb-src ..."
  sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    2>/dev/null >>"$tmp" || true
  if [[ -s "$tmp" ]]; then
    "${sudo[@]}" install -m 0644 "$tmp" "$src_list"
  fi
  rm -f "$tmp"
  apt_get update -qq
fi

work="$cache_root/build-$key"
log "building Qt for Windows from cold in $work (logs there), installing into $prefix"
# What an earlier version of this script left is of no use now.
rm -rf "$cache_root"/win64-* "$cache_root"/build-*
mkdir -p "$work" "$prefix"
cd "$work"

# The compiler, named with its thread model, for Qt's and GoogleTest's builds.
cat >mingw.cmake <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

log "fetching Debian's qt6-base source"
apt-get source -qq qt6-base >source.log 2>&1 || {
  cat source.log >&2
  exit 1
}
src=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[[ -n "$src" ]] || {
  log "apt-get source gave no qt6-base folder"
  exit 1
}

log "configuring Qt ($(date +%T))"
mkdir qt-build
(
  cd qt-build
  "../$src/configure" \
    -prefix "$prefix" \
    -xplatform win32-g++ -qt-host-path /usr \
    -release -shared -opensource -confirm-license \
    -nomake examples -nomake tests -nomake benchmarks \
    -no-opengl -no-dbus -no-feature-sql -no-feature-network -no-feature-xml \
    -no-feature-printsupport -no-feature-concurrent \
    -no-feature-tabletevent -no-feature-direct2d -no-feature-directwrite3 \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR="$(dirname "$(dpkg -L qt6-base-dev | grep -m 1 '/cmake/Qt6HostInfo$')")" \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
) >configure.log 2>&1 || {
  tail -n 40 configure.log >&2
  exit 1
}

log "building Qt with $jobs jobs ($(date +%T))"
cmake --build qt-build --parallel "$jobs" >build.log 2>&1 || {
  grep -m 20 -B 2 -A 8 -E 'error|FAILED' build.log >&2 || tail -n 40 build.log >&2
  exit 1
}
cmake --install qt-build >install.log 2>&1

log "building GoogleTest ($(date +%T))"
{
  cmake -S /usr/src/googletest -B gtest-build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build gtest-build --parallel "$jobs" &&
    cmake --install gtest-build
} >gtest.log 2>&1 || {
  tail -n 40 gtest.log >&2
  exit 1
}

touch "$prefix/.complete"
cd /
rm -rf "$work"
log "done ($(date +%T)): $(du -sh "$prefix" | cut -f1) in $prefix"
echo "$prefix"
