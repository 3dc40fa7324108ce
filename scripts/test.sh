#!/usr/bin/env bash
# Builds the library, the program and the tests and runs every test. This is
# the command CI runs. The build folder is configured with the tests on and
# the benchmarks off whatever configured it before (scripts/convert-example.sh
# leaves a new folder without tests); a run in which no test ran fails, and
# ctest's last line says how many ran.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/build-options.sh
source "$root/scripts/build-options.sh"
# Benchmarks are built by scripts/build.sh for developers, not here.
bash "$root/scripts/build.sh" -DIMPRILLO_BUILD_TESTS=ON -DIMPRILLO_BUILD_BENCH=OFF
build_dir=${BUILD_DIR:-"$root/build"}
if ! cached_on "$build_dir" IMPRILLO_BUILD_TESTS || cached_on "$build_dir" IMPRILLO_BUILD_BENCH; then
  echo "test.sh: $build_dir is configured with IMPRILLO_BUILD_TESTS=$(cached_value "$build_dir" IMPRILLO_BUILD_TESTS)" \
       "and IMPRILLO_BUILD_BENCH=$(cached_value "$build_dir" IMPRILLO_BUILD_BENCH), not ON and OFF" >&2
  exit 1
fi
cd "$build_dir"
ctest --output-on-failure --no-tests=error --parallel "${JOBS:-$(nproc)}" --timeout 900
