#!/usr/bin/env bash
# One-off: builds the default CMYK output profile (data/icc/SWOP-TR003-CMYK.icc)
# from the SWOP characterisation data set (CGATS TR 003) that the
# icc-profiles-free package ships. The result is committed; the build only
# reads it. Not part of install-deps: it needs the profiling tool set "argyll",
# which nothing else uses.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
src=/usr/share/color/icc/TR003.ti3
out="$root/data/icc/SWOP-TR003-CMYK.icc"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
need=()
dpkg-query -W -f='${db:Status-Status}' argyll 2>/dev/null | grep -qx installed || need+=(argyll)
dpkg-query -W -f='${db:Status-Status}' icc-profiles-free 2>/dev/null | grep -qx installed || need+=(icc-profiles-free)
if [ ${#need[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src" "$work/swop.ti3"

# -al   Lab PCS, cLUT based (CMYK -> Lab, as press profiles are)
# -qm   medium table resolution
# -kr   black generation: linear ramp (the default GCR of the tool)
# -l300 total ink limit of SWOP on coated stock (300 %)
# -L95  black ink limit
(
  cd "$work"
  colprof -v -al -qm -kr -l300 -L95 \
    -D "SWOP Coated (CGATS TR 003) CMYK" \
    -C "Built from CGATS/SWOP TR 003-2007 characterization data" \
    -A "Imprillo" -M "SWOP press, grade 3 coated" \
    swop
)
cp "$work/swop.icc" "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
