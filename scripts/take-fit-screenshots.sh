#!/usr/bin/env bash
# take-fit-screenshots.sh [BUILD_DIR]: the pictures that show the window's texts
# and place on small screens, under Xvfb and Openbox:
#   docs/main-window-256M-score.png   the window after a 256M run's result lines
#                                     (given to korvex2_showcase, not computed)
#   docs/screen-800x600-corner.png    an 800x600 screen, the stored position near
#                                     its corner (Left=700, Top=500), after a 128K run
#   docs/screen-800x600-scale2.png    the same screen at QT_SCALE_FACTOR=2, after a 128K run
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target korvex2 korvex2_showcase >/dev/null
for tool in Xvfb openbox xdotool xwd xwdtopnm jpegtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "take-fit-screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

# A fresh display of the given size with Openbox on it.
start_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

# Starts a copy of the window in a folder of its own with the settings `$1`, the
# environment `$2` and the arguments after them; sets `main` to its window once
# the machine probe is over.
start_window() {
  local settings=$1 environment=$2 folder
  shift 2
  folder=$(mktemp -d "$work/app.XXXX")
  cp "$build/gui/main/korvex2" "$build/gui/main/korvex2_showcase" "$folder/"
  [ -z "$settings" ] || printf '%b' "$settings" >"$folder/Korvex2M_preview.cfg"
  (cd "$folder" && exec env $environment "$@" >/dev/null 2>&1) &
  pids+=($!)
  main=$(xdotool search --sync --onlyvisible --name '^Korvex² - PreView - Multi$' | head -1)
  sleep 3
}

whole_screen() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1"; }

. "$root/scripts/screenshot-lib.sh"

# Calculate of window `$1` at scale `$2`, then the 128K run.
calculate() {
  xdotool mousemove --window "$1" $((121 * $2)) $((79 * $2)) click 1
  sleep 6
}

start_display 1024x768x24
start_window "" "" ./korvex2_showcase 256M 96.5
save_shot "$main" 113 "$root/docs/main-window-256M-score.png"
stop_all

start_display 800x600x24
start_window '[Main]\nLeft=700\nTop=500\nPiSetsItemIndex=0\n' "" ./korvex2
calculate "$main" 1
whole_screen "$root/docs/screen-800x600-corner.png"
stop_all

start_display 800x600x24
start_window '[Main]\nPiSetsItemIndex=0\n' QT_SCALE_FACTOR=2 ./korvex2
calculate "$main" 2
whole_screen "$root/docs/screen-800x600-scale2.png"
echo "take-fit-screenshots: wrote docs/main-window-256M-score.png, docs/screen-800x600-corner.png and docs/screen-800x600-scale2.png"
