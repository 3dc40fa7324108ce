#!/usr/bin/env bash
# Builds everything and runs every test. This is the command CI runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Benchmarks are built by scripts/build.sh for developers, not here.
bash "$root/scripts/build.sh" -DIMPRILLO_BUILD_BENCH=OFF
build_dir=${BUILD_DIR:-"$root/build"}
cd "$build_dir"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 900
