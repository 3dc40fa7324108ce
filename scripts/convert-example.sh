#!/usr/bin/env bash
# Builds the imprillo program alone (installing what the build needs; no
# tests or benchmarks) and converts the sample PDF shipped in examples/ into
# PNG images under out/ (or the folder given as the first argument). Further
# arguments go to imprillo, e.g.
#   scripts/convert-example.sh out -f tif --multipage --dpi 150
# The program is build/src/Apps/Mornicle/imprillo (under $BUILD_DIR when set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/out"}
shift || true
bash "$root/scripts/install-deps.sh"
build_dir=${BUILD_DIR:-"$root/build"}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DIMPRILLO_BUILD_TESTS=OFF -DIMPRILLO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" --target imprillo --parallel "${JOBS:-$(nproc)}"
"$build_dir/src/Apps/Mornicle/imprillo" -o "$out" "$@" "$root/examples/sample.pdf"
echo "Images written to $out:"
ls -l "$out"
