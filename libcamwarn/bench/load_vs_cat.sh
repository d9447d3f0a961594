#!/usr/bin/env bash
# Load time of a 65,535-camera database through the library (camdb info)
# against reading the file alone, from the command line with hyperfine.
# Usage: load_vs_cat.sh [BUILD_DIR]   (default build/bench)
set -euo pipefail
build=${1:-build/bench}
camdb="$build/bin/camdb"
[ -x "$camdb" ] || { echo "no $camdb: build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (scripts/packages.txt)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$camdb" make --uniform 65535 --seed 1 -o "$dir/db.bin"
hyperfine --warmup 5 --min-runs 30 \
  "cat $dir/db.bin > /dev/null" \
  "$camdb info $dir/db.bin"
