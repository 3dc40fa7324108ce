#!/usr/bin/env bash
# CPU time of imprillo on vector-heavy pages, and on a text, a mesh and an
# image page, next to mutool draw (mupdf-tools) and pdftoppm (poppler-utils),
# as ratios from one run. Not run by CI; the two other programs are
# yardsticks only.
#
# Pages: the generated ones of scripts/make-vector-pages.py (random Béziers
# with dashes and clips, 200,000 short strokes, 120,000 small rectangles, a
# 10,000-vertex star, and a page-sized photograph-like image), the dense text
# page of scripts/make-text-pages.py (10,000 glyphs of an embedded TrueType
# program), the 200 x 200 lattice mesh of scripts/make-shading-pages.py, and
# a few vector-heavy pages of the shared corpus, when it is there. Each is
# drawn at 150 and 600 dpi (the architectural drawing, 24 x 36 inches, at
# 150 only), as raw pixels and as PNG. The first row is the start-up cost:
# one process drawing a blank 1-inch page at 72 dpi (the mean of 50
# processes, less the cost of as many empty processes, i.e. the fork and
# exec, measured alike). Two more rows: the four vector pages as one
# document, all drawn by one process at 150 dpi (the cost per page of a
# document), and the page of small fills through a transparent tiling
# pattern of make-vector-pages.py at 300 dpi.
#
# Usage: scripts/bench-vector.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 5)
# FORMATS="raw" leaves out the PNG rows; ROWS="start-up|rects" keeps only
# the rows whose name matches that extended regular expression; BASELINE
# names another imprillo (for example one built from main) that takes its
# turn in every round and gets its own columns, so that before and after
# come from one run; NO_PDFTOPPM=1 leaves pdftoppm out (its columns read 0),
# which shortens a run by much at 600 dpi.
# CPU time is user + system time of the process (scripts/cpu-time.py, read
# in microseconds), which other loads on the machine disturb far less than
# wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-5}
corpus=${FOLIAN_CORPUS:-"$root/../shared/corpus"}
formats=${FORMATS:-raw png}
only=${ROWS:-}
baseline=${BASELINE:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing
bash "$root/scripts/install-reference-programs.sh"

# Short commands (repeat > 1) are run repeat times in a row and the time
# divided.
repeat=1

python3 "$root/scripts/make-vector-pages.py" "$work/pages"
python3 "$root/scripts/make-shading-pages.py" "$work/pages"
make_text_pages "$work/pages"

# name|file|dpis|pages ("all": every page of the document in one process;
# otherwise the first)
rows=("start-up|$work/pages/blank.pdf|72")
for name in beziers strokes rects star; do
  rows+=("$name|$work/pages/$name.pdf|150 600")
done
rows+=("vector document, 4 pp|$work/pages/vectors.pdf|150|all")
rows+=("text|$work/pages/text.pdf|150 600")
rows+=("mesh|$work/pages/mesh.pdf|150 600")
rows+=("image|$work/pages/image.pdf|150 600")
rows+=("transparent pattern|$work/pages/pattern.pdf|300")
add_corpus() {  # label, file relative to the corpus, dpis
  [ -f "$corpus/$2" ] && rows+=("$1|$corpus/$2|$3")
  return 0
}
add_corpus "chart (corpus)" pdfjs/issue12295.pdf "150 600"
add_corpus "drawing (corpus)" pdfjs/bug1721218_reduced.pdf "150 600"
add_corpus "table (corpus)" pdfjs/bug1978317.pdf "150 600"
add_corpus "plan 24x36in (corpus)" pdfjs/issue12810.pdf "150"

if [ -n "$baseline" ]; then
  printf "%-22s %5s %-4s %10s %10s %10s %10s %8s %8s %8s\n" page dpi fmt main imprillo mutool pdftoppm \
    "main/mu" "/mutool" "/pdftoppm"
else
  printf "%-22s %5s %-4s %10s %10s %10s %8s %8s\n" page dpi fmt imprillo mutool pdftoppm "/mutool" "/pdftoppm"
fi
worst=0
for row in "${rows[@]}"; do
  IFS='|' read -r name file dpis pages <<<"$row"
  if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"$name"; then continue; fi
  # The page selection of each program: the first page, or all of them.
  sel_i=(-a 1); sel_m=(1); sel_p=(-f 1 -l 1)
  if [ "${pages:-}" = all ]; then sel_i=(); sel_m=(); sel_p=(); fi
  for dpi in $dpis; do
    for fmt in $formats; do
      [ "$name" = start-up ] && [ "$fmt" = png ] && continue
      repeat=1; [ "$name" = start-up ] && repeat=50
      if [ "$fmt" = raw ]; then
        args_i=(--verb 0 -f raw -d "$dpi" "${sel_i[@]}" -o "$work/out" "$file")
        cmd_m=(mutool draw -q -r "$dpi" -c rgb -o "$work/out/p%d.pam" "$file" "${sel_m[@]}")
        cmd_p=(pdftoppm -r "$dpi" "${sel_p[@]}" "$file" "$work/out/p")
      else
        args_i=(--verb 0 -f png -d "$dpi" "${sel_i[@]}" -o "$work/out" "$file")
        cmd_m=(mutool draw -q -r "$dpi" -o "$work/out/p%d.png" "$file" "${sel_m[@]}")
        cmd_p=(pdftoppm -r "$dpi" "${sel_p[@]}" -png "$file" "$work/out/p")
      fi
      # The programs take turns within each round, so that a change in the
      # machine's speed during the run touches all of them alike; the least
      # time of each is kept.
      t_b=""; t_i=""; t_m=""; t_p=""; t_0=""
      for _ in $(seq "$rounds"); do
        [ -n "$baseline" ] && t_b=$(least "$(cpu_seconds "$baseline" "${args_i[@]}")" "$t_b")
        t_i=$(least "$(cpu_seconds "$imprillo" "${args_i[@]}")" "$t_i")
        t_m=$(least "$(cpu_seconds "${cmd_m[@]}")" "$t_m")
        [ -z "${NO_PDFTOPPM:-}" ] && t_p=$(least "$(cpu_seconds "${cmd_p[@]}")" "$t_p")
        if [ "$repeat" -gt 1 ]; then t_0=$(least "$(cpu_seconds /bin/true)" "$t_0"); fi
      done
      if [ -n "$t_0" ]; then
        [ -n "$t_b" ] && t_b=$(awk -v a="$t_b" -v b="$t_0" 'BEGIN { print a - b }')
        t_i=$(awk -v a="$t_i" -v b="$t_0" 'BEGIN { print a - b }')
        t_m=$(awk -v a="$t_m" -v b="$t_0" 'BEGIN { print a - b }')
        [ -n "$t_p" ] && t_p=$(awk -v a="$t_p" -v b="$t_0" 'BEGIN { print a - b }')
      fi
      rm_=$(ratio "$t_i" "$t_m")
      rp_=$(ratio "$t_i" "$t_p")
      if [ -n "$baseline" ]; then
        printf "%-22s %5s %-4s %9.4fs %9.4fs %9.4fs %9.4fs %7sx %7sx %8sx\n" "$name" "$dpi" "$fmt" "$t_b" "$t_i" \
          "$t_m" "$t_p" "$(ratio "$t_b" "$t_m")" "$rm_" "$rp_"
      else
        printf "%-22s %5s %-4s %9.4fs %9.4fs %9.4fs %7sx %8sx\n" "$name" "$dpi" "$fmt" "$t_i" "$t_m" "$t_p" "$rm_" "$rp_"
      fi
      if [ "$fmt" = raw ] && awk -v a="$rm_" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst=$rm_; fi
    done
  done
done
echo "(CPU seconds, least of $rounds runs; ratios are imprillo's CPU time over the other program's;"
echo " the largest raw ratio against mutool draw is ${worst}x)"
