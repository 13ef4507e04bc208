#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only missing packages are installed; apt runs through sudo when not root.
set -euo pipefail

packages=(
  # build: compilers and binutils, CMake and Ninja; pkg-config finds xcb
  build-essential cmake ninja-build pkg-config
  # the engine: big numbers, and FLINT's threaded FFT for the largest products
  libgmp-dev libflint-dev
  # korvex2-cli: arguments, and the JSON records (also written by korvex-bench)
  libcli11-dev nlohmann-json3-dev
  # the tests (libgtest-dev brings the googletest sources it is built from)
  libgtest-dev
  # the window: Qt Widgets (it brings the OpenGL headers Qt's CMake files ask
  # for), xcb for the tool windows' types, libjpeg for the screenshots
  qt6-base-dev libxcb1-dev libjpeg62-turbo-dev
  # the plots (--plot): Qt Charts and Qt SVG (which also draws the window's
  # icon from the SVG file the desktop menus show); Qt Charts' CMake files ask
  # for Qt OpenGL's, which qt6-charts-dev does not bring
  qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  # the window's Tahoma faces, and the probe's memory facts (both optional at
  # run time; the screenshots are taken with Tahoma)
  fonts-wine dmidecode
  # korvex-bench's references: Arb and MPFR (MPFR also checks the engine's
  # digits in the tests), and CLN's pi command
  libflint-arb-dev libmpfr-dev pi
  # scripts/take-screenshots.sh: a headless display, a window manager, clicks,
  # and the JPEG-to-PNG conversion
  xvfb openbox xdotool netpbm
  # the installed-tree test: desktop entry, AppStream and manual page checks;
  # rsvg-convert draws the fixed-size icons at build time
  desktop-file-utils appstream man-db librsvg2-bin
  # cpack -G DEB: dpkg-shlibdeps for the package's library dependencies, and
  # file, which CPack uses to find the programs among the files
  dpkg-dev file
  # lintian checks the Debian package
  lintian
  # scripts/take-fit-screenshots.sh: xwd, for pictures of the whole screen
  x11-apps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
