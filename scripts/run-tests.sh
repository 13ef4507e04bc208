#!/usr/bin/env bash
# run-tests.sh [--long|--all]: installs what is missing, builds, runs the tests.
#   (default)  every test except the long ones (sizes above 2M digits)
#   --long     only the long tests (4M to 32M checksums; 64M and up on request)
#   --all      both
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
case "${1:-}" in
  --long) select=(-L long) ;;
  --all)  select=() ;;
  "")     select=(-LE long) ;;
  *) echo "usage: run-tests.sh [--long|--all]" >&2; exit 2 ;;
esac
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "$root/build"
ctest --output-on-failure "${select[@]}"
