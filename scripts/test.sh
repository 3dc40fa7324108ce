#!/usr/bin/env bash
# Builds everything and runs every test. This is the command CI runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
build_dir=${BUILD_DIR:-"$root/build"}
cd "$build_dir"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 900
