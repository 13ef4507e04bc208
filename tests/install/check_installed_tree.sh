#!/usr/bin/env bash
# check_installed_tree.sh CMAKE BUILD_DIR VERSION APP_ID WITH_WINDOW WITH_BENCH
# Installs BUILD_DIR into a temporary prefix, then runs the programs from there
# (in a folder of their own) and passes the desktop entry, the metadata and the
# manual pages through their validators.
set -euo pipefail
cmake=$1 build=$2 version=$3 id=$4 with_window=$5 with_bench=$6

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; exit 1; }

expected=(bin/korvex2-cli share/man/man1/korvex2-cli.1.gz share/doc/korvex2/copyright)
if [ "$with_bench" = 1 ]; then
  expected+=(bin/korvex-bench share/man/man1/korvex-bench.1.gz)
fi
if [ "$with_window" = 1 ]; then
  expected+=(bin/korvex2 share/man/man1/korvex2.1.gz "share/applications/$id.desktop"
             "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg")
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
  done
fi
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in korvex2 korvex2-cli korvex-bench; do
  [ ! -e "$prefix/bin/$program" ] || [ -x "$prefix/bin/$program" ] || fail "not executable: bin/$program"
done

# A PNG icon is as large as its folder says (width and height from the IHDR chunk).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for png in "$prefix"/share/icons/hicolor/*/apps/"$id.png"; do
  [ -f "$png" ] || continue
  folder=$(basename "$(dirname "$(dirname "$png")")")
  [ "$(png_size "$png")" = "$folder" ] || fail "icon $folder is $(png_size "$png")"
done

# The programs run from the installed tree, away from the build and source folders.
elsewhere=$scratch/elsewhere
mkdir "$elsewhere"
cd "$elsewhere"
[ "$("$prefix/bin/korvex2-cli" --version)" = "korvex2-cli $version" ] || fail "korvex2-cli --version"
if [ "$with_bench" = 1 ]; then
  [ "$("$prefix/bin/korvex-bench" --version)" = "korvex-bench $version" ] || fail "korvex-bench --version"
fi
if "$prefix/bin/korvex2-cli" --size 128K --json >"$scratch/run.json" 2>"$scratch/run.err"; then
  grep -q '"verdict": "Valid"' "$scratch/run.json" || fail "128K run not Valid: $(cat "$scratch/run.json")"
  grep -q '"checksum": "64830ec6"' "$scratch/run.json" || fail "128K run checksum: $(cat "$scratch/run.json")"
else
  fail "128K run ended with status $?: $(cat "$scratch/run.err")"
fi
[ -z "$(ls -A "$elsewhere")" ] || fail "the run left files in the current folder: $(ls -A "$elsewhere")"

if [ "$with_window" = 1 ]; then
  out=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  out=$(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
fi
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1.gz; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man $page: $out"
    [ -z "$out" ] || fail "man $(basename "$page"): $out"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed tree under $prefix: ${#expected[@]} files, programs and validators fine"
