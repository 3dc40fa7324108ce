#!/usr/bin/env bash
# CPU time of imprillo on vector-heavy pages next to mutool draw
# (mupdf-tools) and pdftoppm (poppler-utils), as ratios from one run. Not run
# by CI; the two other programs are yardsticks only.
#
# Pages: the generated ones of scripts/make-vector-pages.py (random Béziers
# with dashes and clips, 200,000 short strokes, 120,000 small rectangles, a
# 10,000-vertex star) and a few vector-heavy pages of the shared corpus, when
# it is there. Each is drawn at 150 and 600 dpi (the architectural drawing,
# 24 x 36 inches, at 150 only), as raw pixels and as PNG. The first row is
# the start-up cost: one process drawing a blank 1-inch page at 72 dpi
# (the mean of 50 processes, less the cost of as many empty processes, i.e.
# the shell loop's own fork and exec, measured alike).
#
# Usage: scripts/bench-vector.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 5)
# FORMATS="raw" leaves out the PNG rows; ROWS="start-up|rects" keeps only
# the rows whose name matches that extended regular expression.
# CPU time is user + system time of the process (GNU time), which other
# loads on the machine disturb far less than wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-5}
corpus=${FOLIAN_CORPUS:-"$root/../shared/corpus"}
formats=${FORMATS:-raw png}
only=${ROWS:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$imprillo" ] || bash "$root/scripts/build.sh" >/dev/null
bash "$root/scripts/install-reference-programs.sh"
if [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends time >/dev/null
fi

python3 "$root/scripts/make-vector-pages.py" "$work/pages"

# name|file|dpis
rows=("start-up|$work/pages/blank.pdf|72")
for name in beziers strokes rects star; do
  rows+=("$name|$work/pages/$name.pdf|150 600")
done
add_corpus() {  # label, file relative to the corpus, dpis
  [ -f "$corpus/$2" ] && rows+=("$1|$corpus/$2|$3")
  return 0
}
add_corpus "chart (corpus)" pdfjs/issue12295.pdf "150 600"
add_corpus "drawing (corpus)" pdfjs/bug1721218_reduced.pdf "150 600"
add_corpus "table (corpus)" pdfjs/bug1978317.pdf "150 600"
add_corpus "plan 24x36in (corpus)" pdfjs/issue12810.pdf "150"

# CPU seconds (user + system) of one run of a command (GNU time). The clock
# counts in hundredths of a second, so short commands (REPEAT > 1) are run
# REPEAT times in a row and the time divided.
repeat=1
cpu_once() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  /usr/bin/time -f "%U %S" -o "$work/time" \
    bash -c 'n=$1; shift; for _ in $(seq "$n"); do "$@" >/dev/null 2>&1; done' _ "$repeat" "$@" \
    >/dev/null 2>&1 || true
  awk -v n="$repeat" '{ print ($1 + $2) / n }' "$work/time" | tail -1
}
min_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

printf "%-22s %5s %-4s %10s %10s %10s %8s %8s\n" page dpi fmt imprillo mutool pdftoppm "/mutool" "/pdftoppm"
worst=0
for row in "${rows[@]}"; do
  IFS='|' read -r name file dpis <<<"$row"
  if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"$name"; then continue; fi
  for dpi in $dpis; do
    for fmt in $formats; do
      [ "$name" = start-up ] && [ "$fmt" = png ] && continue
      repeat=1; [ "$name" = start-up ] && repeat=50
      if [ "$fmt" = raw ]; then
        cmd_i=("$imprillo" --verb 0 -f raw -d "$dpi" -a 1 -o "$work/out" "$file")
        cmd_m=(mutool draw -q -r "$dpi" -c rgb -o "$work/out/p.pam" "$file" 1)
        cmd_p=(pdftoppm -r "$dpi" -f 1 -l 1 "$file" "$work/out/p")
      else
        cmd_i=("$imprillo" --verb 0 -f png -d "$dpi" -a 1 -o "$work/out" "$file")
        cmd_m=(mutool draw -q -r "$dpi" -o "$work/out/p.png" "$file" 1)
        cmd_p=(pdftoppm -r "$dpi" -f 1 -l 1 -png "$file" "$work/out/p")
      fi
      # The three programs take turns within each round, so that a change in
      # the machine's speed during the run touches all of them alike; the
      # least time of each is kept.
      t_i=""; t_m=""; t_p=""; t_0=""
      for _ in $(seq "$rounds"); do
        t_i=$(min_of "$(cpu_once "${cmd_i[@]}")" "$t_i")
        t_m=$(min_of "$(cpu_once "${cmd_m[@]}")" "$t_m")
        t_p=$(min_of "$(cpu_once "${cmd_p[@]}")" "$t_p")
        if [ "$repeat" -gt 1 ]; then t_0=$(min_of "$(cpu_once /bin/true)" "$t_0"); fi
      done
      if [ -n "$t_0" ]; then
        t_i=$(awk -v a="$t_i" -v b="$t_0" 'BEGIN { print a - b }')
        t_m=$(awk -v a="$t_m" -v b="$t_0" 'BEGIN { print a - b }')
        t_p=$(awk -v a="$t_p" -v b="$t_0" 'BEGIN { print a - b }')
      fi
      rm_=$(awk -v a="$t_i" -v b="$t_m" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      rp_=$(awk -v a="$t_i" -v b="$t_p" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      printf "%-22s %5s %-4s %9.4fs %9.4fs %9.4fs %7sx %8sx\n" "$name" "$dpi" "$fmt" "$t_i" "$t_m" "$t_p" "$rm_" "$rp_"
      if [ "$fmt" = raw ] && awk -v a="$rm_" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst=$rm_; fi
    done
  done
done
echo "(CPU seconds, least of $rounds runs; ratios are imprillo's CPU time over the other program's;"
echo " the largest raw ratio against mutool draw is ${worst}x)"
