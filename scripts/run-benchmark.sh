#!/usr/bin/env bash
# run-benchmark.sh [arguments...]: installs what is missing, builds, and runs one
# benchmark at the default size (1M digits): the desktop window when a display is
# present, the command-line benchmark otherwise (or always, with --cli).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

window="$root/build/gui/main/korvex2"
if [ "${1:-}" = "--cli" ]; then
  shift
elif [ -x "$window" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  exec "$window"
fi
exec "$root/build/cli/korvex2-cli" "$@"
