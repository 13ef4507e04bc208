#!/usr/bin/env bash
# run-benchmark.sh [korvex2-cli arguments...]: installs what is missing, builds,
# and runs one benchmark at the default size (1M digits).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/cli/korvex2-cli" "$@"
