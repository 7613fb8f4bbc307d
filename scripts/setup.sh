#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kestrova need.
# Does nothing when all of them are present; uses sudo when not run as root.
#   scripts/setup.sh          build, run and test
#   scripts/setup.sh bench    the above and what the benchmarks need
#   scripts/setup.sh fuzz     the above and the fuzzing compiler
#   scripts/setup.sh windows  the above and the Windows cross-build's tools
set -euo pipefail

packages=(
  cmake g++ make pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libicu-dev
  libgtest-dev libgmock-dev
  fonts-arphic-uming qt6-translations-l10n
  desktop-file-utils appstream
  dpkg-dev file lintian man-db
  # the real-display lane: an X server, a window manager, real keys, the
  # accessibility bus and a client of it, screenshots
  xvfb openbox xdotool x11-utils dbus at-spi2-core
  python3 python3-gi python3-pyatspi python3-pil python3-xlib
  # a FUSE folder for the race tests
  bindfs fuse3
  # an ext4 image on a loop device for the platform tests
  e2fsprogs
  # FAT and exFAT volumes, as camera cards and USB sticks are, through
  # Debian's FUSE drivers and the kernel's
  dosfstools exfatprogs fusefat exfat-fuse
)
for extra in "$@"; do
  case "$extra" in
    bench) packages+=(libbenchmark-dev locales coreutils libxtst-dev e2fsprogs) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    display) packages+=(xauth) ;;
    # mingw-w64 with the posix thread model (Qt needs std::thread), Wine for
    # the tests, GoogleTest's source to cross-build, Ninja and zip for Qt's
    # build and the package, ImageMagick for the screenshot under Wine, NSIS
    # for the installer.
    windows)
      packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        wine wine64 googletest ninja-build zip imagemagick nsis)
      ;;
    *) echo "setup.sh: unknown group '$extra'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup.sh: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# An updater may hold the package manager for minutes: wait for it (up to a
# quarter of an hour) rather than fail at once. The option makes apt-get wait
# for dpkg's lock, but apt-get update fails at once on the package lists' lock,
# so an update refused while another process holds that lock is tried again.
lock_timeout=900
apt_get() { "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$lock_timeout "$@"; }
lists_lock_held() {
  # grep reads the whole list (no -q), so lslocks never dies of a closed pipe.
  "${sudo[@]}" lslocks --noheadings --output PATH | grep -xF /var/lib/apt/lists/lock >/dev/null
}
until apt_get update -qq; do
  if ((SECONDS >= lock_timeout)) || ! lists_lock_held; then
    exit 1
  fi
  echo "setup.sh: another program is updating the package lists; waiting" >&2
  sleep 5
done
apt_get install -y -qq --no-install-recommends "${missing[@]}"
