#!/usr/bin/env bash
# Builds the imprillo program alone (scripts/build-imprillo.sh installs what
# the build needs; a new build folder gets no tests or benchmarks, one the
# test command configured keeps its tests) and converts the sample PDF
# shipped in examples/ into PNG images under out/ (or the folder given as
# the first argument). Further arguments go to imprillo, e.g.
#   scripts/convert-example.sh out -f tif --multipage --dpi 150
# The program is build/src/Apps/Mornicle/imprillo (under $BUILD_DIR when set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/out"}
shift || true
bash "$root/scripts/build-imprillo.sh"
build_dir=${BUILD_DIR:-"$root/build"}
"$build_dir/src/Apps/Mornicle/imprillo" -o "$out" "$@" "$root/examples/sample.pdf"
echo "Images written to $out:"
ls -l "$out"
