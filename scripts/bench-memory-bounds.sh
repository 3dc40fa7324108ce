#!/usr/bin/env bash
# Peak memory and wall and CPU time of what --max_memory does not bound, next
# to what it does, each case at the default budget and at small ones (the
# pages are written by scripts/make-image-pages.py and
# scripts/make-memory-bound-pages.py):
#
#   scan, scan-flipped, scan-turned, scan-progressive
#       a letter page of one 5,100 x 6,600 JPEG, upright, upside down,
#       turned by 90 degrees, and upright as a progressive JPEG: raw at
#       600 dpi, --max_memory 1024, 8 and 4
#   polygon-1m, polygon-4m
#       a letter page of one filled polygon of 1 or 4 million vertices: raw
#       at 72 dpi, --max_memory 1024 and 1
#   band
#       examples/sample.pdf page 1 cut to a band 10,000,000 pixels wide and
#       20 rows high (-c 0,200,520,200.001 --hres 10000000), raw and PNG,
#       --max_memory 1024 and 80 (a row needs 80 MB to draw)
#
# Not run by CI. Each row shows the run of least CPU time of ROUNDS (default
# 3), with the largest peak. IMPRILLO names the program to measure (default:
# build/src/Apps/Mornicle/imprillo, built first). The band writes 600 MB of
# raw pixels into a scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
py=/usr/bin/python3
rounds=${ROUNDS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
use_or_build_imprillo

need_pil
"$py" "$root/scripts/make-image-pages.py" "$work/pages" SCAN
"$py" "$root/scripts/make-memory-bound-pages.py" "$work/pages/scan.pdf" "$work/pages"

# One row: name, format, budget, then imprillo's other arguments. Of ROUNDS
# runs, the one of least CPU time is shown, with the largest peak.
run() {
  local name=$1 format=$2 budget=$3 best="" peak=0 result
  shift 3
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    # Wall seconds, CPU seconds (user + system), peak resident KiB, status.
    result=$(/usr/bin/time -f "%e %U %S %M %x" "$imprillo" --verb 0 -f "$format" -a 1 --max_memory "$budget" \
      -o "$work/out" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%s %.2f %d %s", $1, $2 + $3, $4 / 1024, $5 }')
    if [ "$(echo "$result" | cut -d' ' -f3)" -gt "$peak" ]; then peak=$(echo "$result" | cut -d' ' -f3); fi
    if [ -z "$best" ] || awk -v a="$result" -v b="$best" 'BEGIN { split(a, x); split(b, y); exit !(x[2] < y[2]) }'; then
      best=$result
    fi
  done
  printf "%-17s %-4s %5s MiB %s\n" "$name" "$format" "$budget" \
    "$(echo "$best $peak" | awk '{ printf "%8.2fs %8.2fs %6d MiB%s", $1, $2, $5, ($4 == 0 ? "" : "  (exit " $4 ")") }')"
}

printf "%-17s %-4s %9s %9s %9s %10s\n" page format budget wall CPU peak
for name in scan scan-flipped scan-turned scan-progressive; do
  for budget in 1024 8 4; do
    run "$name" raw "$budget" -d 600 "$work/pages/$name.pdf"
  done
done
for name in polygon-1m polygon-4m; do
  for budget in 1024 1; do
    run "$name" raw "$budget" -d 72 "$work/pages/$name.pdf"
  done
done
for format in raw png; do
  for budget in 1024 80; do
    run band "$format" "$budget" -c 0,200,520,200.001 --hres 10000000 "$root/examples/sample.pdf"
  done
done
echo "(page 1; the least CPU time of $rounds runs, and its wall time)"
