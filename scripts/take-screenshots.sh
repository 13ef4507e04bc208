#!/usr/bin/env bash
# take-screenshots.sh [BUILD_DIR]: takes the README's two pictures anew,
# docs/main-window-1M.png (the main window after a 1M run) and
# docs/batch-window-3-runs.png (the batch window over it after a batch of 3),
# with the window's own "Screenshot > ... save to File" under Xvfb and Openbox.
# The runs are timed: take the pictures on an otherwise quiet machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
app=$build/gui/main/korvex2
[ -x "$app" ] || { echo "take-screenshots: build the window first ($app)" >&2; exit 2; }
for tool in Xvfb openbox xdotool jpegtopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "take-screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

# The window keeps its settings beside the program when it may: a copy in a
# scratch folder starts from the defaults (1M, Normal) and leaves the build alone.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$app" "$work/korvex2"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$work/korvex2" >/dev/null 2>&1 &
pids+=($!)

main=$(xdotool search --sync --onlyvisible --name '^Korvex² - PreView - Multi$' | head -1)
sleep 3  # the machine probe at start

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep "${4:-0.5}"; }

. "$root/scripts/screenshot-lib.sh"

click "$main" 121 79 10  # Calculate, then the 1M run
save_shot "$main" 113 "$root/docs/main-window-1M.png"

click "$main" 58 10  # Options > Batchmode
xdotool key Up Return
batch=$(xdotool search --sync --onlyvisible --name '^ Batchmode$' | head -1)
sleep 0.5
click "$batch" 89 193 20  # Start with " x3", then the three runs
save_shot "$batch" 110 "$root/docs/batch-window-3-runs.png"
echo "take-screenshots: wrote docs/main-window-1M.png and docs/batch-window-3-runs.png"
