#!/usr/bin/env bash
# Build VARO and start it in a window (or, until the program exists, the graphics sheet).
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev
          console-setup-linux hershey-fonts-data libfftw3-dev
          libgtest-dev libgmock-dev libbenchmark-dev)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

install_missing "${packages[@]}"

jobs="${JOBS:-2}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# The program directory: settings, calibration files and data\<job>\ live here.
mkdir -p workspace/data

have_display=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then have_display=1; fi

if [ -x build/bin/varo ]; then
  if [ "$have_display" -eq 0 ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): VARO needs a window."
    echo "Run ./run.sh from a desktop session, or use build/bin/varo --headless --script FILE."
    exit 1
  fi
  cd workspace
  exec ../build/bin/varo "$@"
fi

if [ "$have_display" -eq 1 ]; then
  exec build/bin/gfx-sheet
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open."
echo "Writing the graphics reference sheet to workspace/gfx-sheet.png instead."
build/bin/gfx-sheet workspace/gfx-sheet.png
echo "Done: workspace/gfx-sheet.png"
