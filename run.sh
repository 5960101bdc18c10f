#!/usr/bin/env bash
# Build VARO and start it in a window; without a display, write a picture of its main menu.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_packages.sh

jobs="${JOBS:-$(nproc)}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what this command runs: the program and the tools, not the test programs.
cmake --build build -j"$jobs" --target varo varo-lab gfx-sheet toolkit-gallery mls-permutations

# The program directory: settings, calibration files and data\<job>\ live here. The program
# only starts from a directory that holds its own program file, VARO.EXE.
mkdir -p workspace/data
cp -f build/bin/varo workspace/VARO.EXE

have_display=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then have_display=1; fi

cd workspace
if [ "$have_display" -eq 1 ]; then
  exec ../build/bin/varo "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so VARO cannot open its window."
echo "Running it headless instead and writing the main menu to workspace/main-menu.png."
script=../build/run-main-menu.txt
cat > "$script" <<'SCRIPT'
# Past the about box, a look at the menu and one pull-down, then Exit from the Disk menu.
wait 100
key Enter
wait 100
screenshot main-menu.png
key S
wait 100
screenshot main-menu-sinusoidal.png
key Esc
key D
key X
SCRIPT
../build/bin/varo --headless --script "$script" "$@"
echo "Done: workspace/main-menu.png and workspace/main-menu-sinusoidal.png"
