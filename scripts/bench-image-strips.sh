#!/usr/bin/env bash
# Wall and CPU time and peak memory of imprillo drawing image pages in
# strips under small memory budgets, as raw pixels at 600 dpi, for each
# --max_memory of BUDGETS: a letter page scanned at 600 ppi into one JPEG
# (scripts/make-image-pages.py, scan.pdf) and pdfjs/issue5567.pdf of the PDF
# corpus (one JPEG 2000 image of 1500 x 1125 on a page of 1500 x 1125
# points) when the corpus is there ($FOLIAN_CORPUS, else ../shared/corpus
# beside the project), and JPEG 2000 pages whole and cut short
# (scripts/make-jpx-pages.py) when opj_compress is installed; damaged JPEG
# 2000 images beside their intact twins are measured by
# scripts/bench-jpx-damaged.sh. Both pages are drawn in strips, of at most
# 64 MiB and smaller under a smaller budget; a decoded image is kept for the
# next strip only when it fits a quarter of the budget. Not run by CI.
#
# Usage: scripts/bench-image-strips.sh [PDF...]
#   PDF  other documents to draw as well (page 1)
# BUDGETS overrides the budgets ("1024 32 16 4"), DPI the resolution (600);
# IMPRILLO names the program to measure (default: build/src/Apps/Mornicle/
# imprillo, built first); BASELINE names another imprillo measured alike
# (for example one built from main), in turn with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
budgets=${BUDGETS:-"1024 32 16 4"}
dpi=${DPI:-600}
py=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
use_or_build_imprillo

need_pil
"$py" "$root/scripts/make-image-pages.py" "$work/pages" SCAN
pdfs=("$work/pages/scan.pdf")
corpus=${FOLIAN_CORPUS:-"$root/../shared/corpus"}
[ -f "$corpus/pdfjs/issue5567.pdf" ] && pdfs+=("$corpus/pdfjs/issue5567.pdf")
# JPEG 2000 pages (scripts/make-jpx-pages.py, opj_compress): tiled whole and
# cut at 80%, lossy with 8 levels, lossy tiled cut at half.
if command -v opj_compress >/dev/null; then
  "$py" "$root/scripts/make-jpx-pages.py" "$work/pages" jpx-tiled jpx-tiled-cut jpx-lossy jpx-lossy-cut
  pdfs+=("$work/pages/jpx-tiled.pdf" "$work/pages/jpx-tiled-cut.pdf" "$work/pages/jpx-lossy.pdf"
         "$work/pages/jpx-lossy-cut.pdf")
fi
pdfs+=("$@")

programs=("$imprillo")
names=(imprillo)
[ -n "${BASELINE:-}" ] && programs+=("$BASELINE") && names+=(baseline)

printf "%-14s %-9s %7s %9s %9s %9s\n" page program budget wall CPU peak
for pdf in "${pdfs[@]}"; do
  for budget in $budgets; do
    for i in "${!programs[@]}"; do
      rm -rf "$work/out"; mkdir -p "$work/out"
      # Wall seconds, CPU seconds (user + system), peak resident KiB.
      result=$(/usr/bin/time -f "%e %U %S %M" "${programs[i]}" --verb 0 -f raw -d "$dpi" -a 1 \
        --max_memory "$budget" -o "$work/out" "$pdf" 2>&1 >/dev/null | tail -1)
      printf "%-14s %-9s %5s MiB %s\n" "$(basename "$pdf" .pdf)" "${names[i]}" "$budget" \
        "$(echo "$result" | awk '{ printf "%8.2fs %8.2fs %6d MiB", $1, $2 + $3, $4 / 1024 }')"
    done
  done
done
echo "(raw output at $dpi dpi, page 1; one run each)"
