#!/usr/bin/env bash
# CPU time, peak memory and output of imprillo drawing damaged JPEG 2000
# images beside their intact twins, on pages of 300 x 400 points as raw
# pixels at 300 dpi, at the default budget and under each --max_memory of
# BUDGETS, where the page is drawn in strips (scripts/make-jpx-pages.py, one
# image over the page): untiled images cut short whose whole decode passes
# 64 MiB (4,800) or stays below it (4,600), lossless and lossy; a tile-part
# whose length is wrong (no band nor the whole image decodes); and data that
# lack nothing but their end marker, or whose last tile-part runs to the end
# marker with an end of line past it, tiled and untiled. Needs opj_compress
# (libopenjp2-tools) and python3-pil. Not run by CI.
#
# Each row is the run of least CPU time of RUNS (3), the programs taking
# turns; "bytes" is a digest of the output, the same for every budget and
# program where the pixels are; "said" is what the page's warning says of
# the image. The second table sets each damaged image against its intact
# twin drawn by the same program at the same budget, and each run's peak
# against the same page's at the default budget.
#
# Usage: scripts/bench-jpx-damaged.sh [PAGE...]
#   PAGE  pages of scripts/make-jpx-pages.py to draw (default: all of 300 x
#         400 points)
# BUDGETS overrides the budgets ("default 4 2 1"), RUNS the runs; IMPRILLO
# names the program to measure (default: build/src/Apps/Mornicle/imprillo,
# built first); BASELINE and BEFORE name other imprillo programs measured
# alike (for example today's main and an older build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
budgets=${BUDGETS:-"default 4 2 1"}
runs=${RUNS:-3}
py=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
use_or_build_imprillo
need_pil
if ! command -v opj_compress >/dev/null; then
  echo "$(basename "$0"): needs opj_compress (apt-get install libopenjp2-tools)" >&2
  exit 1
fi

pages=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  for name in 4800-lossless 4800-lossless-cut 4600-lossless 4600-lossless-cut 4800-lossy 4800-lossy-cut \
              4600-lossy 4600-lossy-cut 4800-lossless-wrong-length 3000 3000-to-end 3000-no-end 3000-tiled \
              3000-tiled-to-end 3000-tiled-no-end; do
    pages+=("jpx-$name")
  done
fi
"$py" "$root/scripts/make-jpx-pages.py" "$work/pages" "${pages[@]}"

programs=("$imprillo")
names=(imprillo)
[ -n "${BASELINE:-}" ] && programs+=("$BASELINE") && names+=(baseline)
[ -n "${BEFORE:-}" ] && programs+=("$BEFORE") && names+=(before)

# One run: "CPU-seconds peak-MiB digest said".
measure() {
  local program=$1 budget=$2 pdf=$3 limit=()
  [ "$budget" != default ] && limit=(--max_memory "$budget")
  rm -rf "$work/out"; mkdir -p "$work/out"
  local usage digest said
  usage=$(python3 "$root/scripts/cpu-time.py" sh -c '"$0" "$@" >"'"$work"'/said" 2>&1' "$program" --verb 1 \
    -f raw -d 300 -a 1 "${limit[@]}" -o "$work/out" "$pdf" | awk '{ print $1, $2 }')
  digest=$(cat "$work/out"/* 2>/dev/null | md5sum | cut -c1-8)
  said=$(grep -o "on page 1 [a-z ]*:" "$work/said" | head -1 | sed 's/^on page 1 //; s/:$//; s/ /_/g')
  echo "$usage $digest ${said:--}"
}

results="$work/results"
: >"$results"
for page in "${pages[@]}"; do
  for budget in $budgets; do
    best=()
    for ((run = 0; run < runs; ++run)); do
      for i in "${!programs[@]}"; do
        best[i]=$(least "$(measure "${programs[i]}" "$budget" "$work/pages/$page.pdf")" "${best[i]:-}")
      done
    done
    for i in "${!programs[@]}"; do
      echo "$page ${names[i]} $budget ${best[i]}" >>"$results"
    done
  done
done

printf "%-34s %-9s %7s %9s %9s %-8s %s\n" page program budget CPU peak bytes said
awk '{ printf "%-34s %-9s %7s %8.2fs %5d MiB %-8s %s\n", $1, $2, $3, $4, $5, $6, $7 }' "$results"
echo
echo "Against the intact twin (same program and budget) and the page's default budget:"
printf "%-34s %-9s %7s %11s %11s %15s\n" page program budget "CPU/twin" "peak/twin" "peak/default"
awk '
  { key = $1 " " $2 " " $3; cpu[key] = $4; peak[key] = $5; line[NR] = $0 }
  END {
    for (i = 1; i <= NR; ++i) {
      split(line[i], f, " ")
      twin = f[1]; sub(/-(cut|wrong-length|to-end|no-end)$/, "", twin)
      if (twin == f[1]) continue
      t = twin " " f[2] " " f[3]; d = f[1] " " f[2] " default"
      printf "%-34s %-9s %7s %10.2fx %10.2fx %14.2fx\n", f[1], f[2], f[3],
        (cpu[t] > 0 ? f[4] / cpu[t] : 0), (peak[t] > 0 ? f[5] / peak[t] : 0), (peak[d] > 0 ? f[5] / peak[d] : 0)
    }
  }' "$results"
echo "(raw output at 300 dpi, page 1; least CPU time of $runs runs)"
