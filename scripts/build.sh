#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $BUILD_DIR): the
# library, the imprillo program, the tests and the benchmarks. Extra
# arguments go to the CMake configure step and come after those defaults,
# so they win (the test command passes -DIMPRILLO_BUILD_BENCH=OFF). A build
# folder whose cache turns the tests or the benchmarks off (left so by
# scripts/convert-example.sh, which builds the program alone, or by the test
# command) is configured again, so that this builds what it says; the
# folder's other settings (build type, sanitizers) are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/build-options.sh
source "$root/scripts/build-options.sh"
bash "$root/scripts/install-deps.sh"
build_dir=${BUILD_DIR:-"$root/build"}
if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ] ||
   ! cached_on "$build_dir" IMPRILLO_BUILD_TESTS || ! cached_on "$build_dir" IMPRILLO_BUILD_BENCH; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DIMPRILLO_BUILD_TESTS=ON -DIMPRILLO_BUILD_BENCH=ON "$@" >/dev/null
fi
jobs=${JOBS:-$(nproc)}
cmake --build "$build_dir" --parallel "$jobs"
