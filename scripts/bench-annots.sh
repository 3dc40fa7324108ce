#!/usr/bin/env bash
# CPU time of imprillo on pages of annotations without appearance streams,
# next to mutool draw (mupdf-tools) and pdftoppm (poppler-utils), as ratios
# from one run. Not run by CI; the two other programs are yardsticks only.
#
# Pages (scripts/make-annots-pages.py): one letter page covered by 3,000
# Square annotations and one by 5,000, and pages of as many small squares
# (8 x 10 points, with /C, /IC and /Border), none with an appearance stream,
# so that every appearance is generated (and, in imprillo, written to the
# scratch document's temporary file and read back) while the page is drawn.
# Pages of 5,000 and 20,000 small squares whose /OC each names its own one
# of as many optional-content groups (all on) add the question, per
# annotation, whether its group lets it show: their times should stay those
# of the small squares without /OC, and grow as the count does.
# Each is drawn at 72 dpi, where the drawing itself costs little, as raw
# pixels and as PNG.
#
# Usage: scripts/bench-annots.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 5)
# FORMATS="raw" leaves out the PNG rows; COUNTS="3000 5000 10000" sets the
# pages (annotations per page); OC_COUNTS (default "5000 20000") the pages
# of squares with a group each ("" leaves them out); BASELINE names another imprillo (for example
# one built from main) that takes its turn in every round and gets its own
# columns, so that before and after come from one run; NO_PDFTOPPM=1 leaves
# pdftoppm out (its columns read 0).
# CPU time is user + system time of the process (scripts/cpu-time.py, read
# in microseconds), which other loads on the machine disturb far less than
# wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-5}
formats=${FORMATS:-raw png}
counts=${COUNTS:-3000 5000}
oc_counts=${OC_COUNTS-5000 20000}
baseline=${BASELINE:-}
dpi=72

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing
bash "$root/scripts/install-reference-programs.sh"

# shellcheck disable=SC2086
python3 "$root/scripts/make-annots-pages.py" "$work/pages" $counts --oc $oc_counts

if [ -n "$baseline" ]; then
  printf "%-16s %5s %-4s %10s %10s %10s %10s %8s %8s %8s\n" page dpi fmt main imprillo mutool pdftoppm \
    "main/mu" "/mutool" "/pdftoppm"
else
  printf "%-16s %5s %-4s %10s %10s %10s %8s %8s\n" page dpi fmt imprillo mutool pdftoppm "/mutool" "/pdftoppm"
fi
worst=0
for page in $(for c in $counts; do echo "squares-$c small-$c"; done; for c in $oc_counts; do echo "oc-$c"; done); do
  count=${page#*-}
  case $page in
    squares-*) name="$count squares" ;;
    oc-*) name="$count small /OC" ;;
    *) name="$count small" ;;
  esac
  file="$work/pages/$page.pdf"
  for fmt in $formats; do
    if [ "$fmt" = raw ]; then
      args_i=(--verb 0 -f raw -d "$dpi" -a 1 -o "$work/out" "$file")
      cmd_m=(mutool draw -q -r "$dpi" -c rgb -o "$work/out/p%d.pam" "$file" 1)
      cmd_p=(pdftoppm -r "$dpi" -f 1 -l 1 "$file" "$work/out/p")
    else
      args_i=(--verb 0 -f png -d "$dpi" -a 1 -o "$work/out" "$file")
      cmd_m=(mutool draw -q -r "$dpi" -o "$work/out/p%d.png" "$file" 1)
      cmd_p=(pdftoppm -r "$dpi" -f 1 -l 1 -png "$file" "$work/out/p")
    fi
    # The programs take turns within each round, so that a change in the
    # machine's speed during the run touches all of them alike; the least
    # time of each is kept.
    t_b=""; t_i=""; t_m=""; t_p=""
    for _ in $(seq "$rounds"); do
      [ -n "$baseline" ] && t_b=$(least "$(cpu_seconds "$baseline" "${args_i[@]}")" "$t_b")
      t_i=$(least "$(cpu_seconds "$imprillo" "${args_i[@]}")" "$t_i")
      t_m=$(least "$(cpu_seconds "${cmd_m[@]}")" "$t_m")
      [ -z "${NO_PDFTOPPM:-}" ] && t_p=$(least "$(cpu_seconds "${cmd_p[@]}")" "$t_p")
    done
    rm_=$(ratio "$t_i" "$t_m")
    rp_=$(ratio "$t_i" "$t_p")
    if [ -n "$baseline" ]; then
      printf "%-16s %5s %-4s %9.4fs %9.4fs %9.4fs %9.4fs %7sx %7sx %8sx\n" "$name" "$dpi" "$fmt" "$t_b" "$t_i" \
        "$t_m" "${t_p:-0}" "$(ratio "$t_b" "$t_m")" "$rm_" "$rp_"
    else
      printf "%-16s %5s %-4s %9.4fs %9.4fs %9.4fs %7sx %8sx\n" "$name" "$dpi" "$fmt" "$t_i" "$t_m" "${t_p:-0}" \
        "$rm_" "$rp_"
    fi
    if [ "$fmt" = raw ] && awk -v a="$rm_" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst=$rm_; fi
  done
done
echo "(CPU seconds, least of $rounds runs; ratios are imprillo's CPU time over the other program's;"
echo " the largest raw ratio against mutool draw is ${worst}x)"
