#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR).
# Extra arguments are passed to the CMake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build_dir=${BUILD_DIR:-"$root/build"}
if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja "$@" >/dev/null
fi
jobs=${JOBS:-$(nproc)}
cmake --build "$build_dir" --parallel "$jobs"
