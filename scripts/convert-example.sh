#!/usr/bin/env bash
# Builds imprillo and converts the sample PDF shipped in examples/ into
# images under out/ (or the folder given as the first argument).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/out"}
bash "$root/scripts/build.sh"
mkdir -p "$out"
"${BUILD_DIR:-$root/build}/src/Apps/Mornicle/imprillo" --version
echo "Rendering is not built yet: no images were written to $out."
