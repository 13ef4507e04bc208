#!/usr/bin/env bash
# build.sh [BUILD_DIR] [extra cmake arguments...]: configures and builds.
# Configure shows its notices (a missing optional reference tool, for one) and
# warnings; the routine status lines of every package search are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release --log-level=NOTICE "$@"
cmake --build "$build" --parallel "$(nproc)"
