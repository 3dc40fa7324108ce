#!/usr/bin/env bash
# Builds imprillo (installing what the build needs) and converts the sample
# PDF shipped in examples/ into PNG images under out/ (or the folder given as
# the first argument). Further arguments go to imprillo, e.g.
#   scripts/convert-example.sh out -f tif --multipage --dpi 150
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/out"}
shift || true
bash "$root/scripts/build.sh"
"${BUILD_DIR:-$root/build}/src/Apps/Mornicle/imprillo" -o "$out" "$@" "$root/examples/sample.pdf"
echo "Images written to $out:"
ls -l "$out"
