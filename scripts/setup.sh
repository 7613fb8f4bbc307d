#!/usr/bin/env bash
# Installs the Debian packages that Kestrova needs, by group. Does nothing when
# all of them are present; uses sudo when not run as root.
#   scripts/setup.sh          build and run the program (make run)
#   scripts/setup.sh test     the above and what the tests need (make test)
#   scripts/setup.sh package  the above and what building the Debian package needs
#   scripts/setup.sh bench    the test group and what the benchmarks need
#   scripts/setup.sh fuzz     the test group and the fuzzing compiler
#   scripts/setup.sh windows  the test group and the Windows cross-build's tools
set -euo pipefail

# Building and running: the compiler, CMake, Qt, the Song face and Qt's own
# Chinese texts.
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libicu-dev
  fonts-arphic-uming qt6-translations-l10n
)
package_tools=(dpkg-dev debhelper lintian desktop-file-utils appstream file man-db)
test_tools=(
  clang-format libgtest-dev libgmock-dev
  "${package_tools[@]}"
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
  # the users' locale, in which the C library's messages are Chinese
  locales
)
what="build and run Kestrova"
locale=0  # the tests run in the users' locale, zh_CN.UTF-8
for extra in "$@"; do
  case "$extra" in
    test) packages+=("${test_tools[@]}"); what="build and test Kestrova"; locale=1 ;;
    package) packages+=("${package_tools[@]}"); what="build the Debian package" ;;
    bench) packages+=("${test_tools[@]}" libbenchmark-dev coreutils libxtst-dev); locale=1 ;;
    fuzz) packages+=("${test_tools[@]}" clang libclang-rt-dev); locale=1 ;;
    display) packages+=("${test_tools[@]}" xauth); locale=1 ;;
    # mingw-w64 with the posix thread model (Qt needs std::thread), Wine for
    # the tests, GoogleTest's source to cross-build, Ninja and zip for Qt's
    # build and the package, ImageMagick for the screenshot under Wine, NSIS
    # for the installer.
    windows)
      locale=1
      packages+=("${test_tools[@]}" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
        binutils-mingw-w64-x86-64 wine wine64 googletest ninja-build zip imagemagick nsis)
      ;;
    *) echo "setup.sh: unknown group '$extra'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi

install_missing() {
  echo "setup.sh: installing ${#missing[@]} Debian packages to $what: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # An updater may hold the package manager for minutes: wait for it (up to a
  # quarter of an hour) rather than fail at once. The option makes apt-get wait
  # for dpkg's lock, but apt-get update fails at once on the package lists' lock,
  # so an update refused while another process holds that lock is tried again.
  local lock_timeout=900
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
}

# Enabled in /etc/locale.gen, as Debian keeps its locales, so that a later
# locale-gen keeps it too; only the missing locale is generated.
generate_locale() {
  # grep reads the whole list (no -q), so locale never dies of a closed pipe.
  locale -a 2>/dev/null | grep -ix 'zh_CN\.utf-\?8' >/dev/null && return 0
  echo "setup.sh: generating the zh_CN.UTF-8 locale"
  local entry='zh_CN.UTF-8 UTF-8'
  if grep -qx "# *$entry" /etc/locale.gen 2>/dev/null; then
    "${sudo[@]}" sed -i "s/^# *$entry\$/$entry/" /etc/locale.gen
  elif ! grep -qx "$entry" /etc/locale.gen 2>/dev/null; then
    echo "$entry" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen --keep-existing >/dev/null
}

if ((${#missing[@]} > 0)); then
  install_missing
fi
if ((locale)); then
  generate_locale
fi
