#!/usr/bin/env bash
# Builds the imprillo program alone into build/ (or $BUILD_DIR), installing
# what the build needs. A folder not configured yet is configured without
# tests or benchmarks, which the program does not need; a folder configured
# already keeps its options, so that the tests of a folder the test command
# configured stay in it and are not built again from nothing afterwards.
# Used by scripts/convert-example.sh and the bench-*.sh scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build_dir=${BUILD_DIR:-"$root/build"}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DIMPRILLO_BUILD_TESTS=OFF -DIMPRILLO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" --target imprillo --parallel "${JOBS:-$(nproc)}"
