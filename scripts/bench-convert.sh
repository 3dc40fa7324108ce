#!/usr/bin/env bash
# Pages per CPU second of imprillo on a multi-page document at 150 dpi, all
# pages in one process, next to pdftoppm (poppler-utils) and mutool draw
# (mupdf-tools) on the same pages, as ratios. Not run by CI. CPU time (user +
# system, scripts/cpu-time.py) is disturbed far less than wall time by other
# loads.
#
# Usage: scripts/bench-convert.sh [PDF] [ROUNDS]
#   PDF     a multi-page document (default: 40 letter pages of text in two
#           columns, a ruled table and a chart, made by
#           scripts/make-convert-document.py)
#   ROUNDS  timed runs per program; the best is kept (default 3)
# The converter is built only when it is missing. Set BENCH_ONLY_IMPRILLO=1
# to skip the other two programs; BASELINE names another imprillo (for
# example one built from main) measured alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
dpi=150
rounds=${2:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing

if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
  bash "$root/scripts/install-reference-programs.sh"
fi

if [ -n "${1:-}" ]; then
  pdf=$1
else
  pdf="$work/bench.pdf"
  python3 "$root/scripts/make-convert-document.py" "$pdf"
fi
pages=$(qpdf --show-npages "$pdf")

calc() { awk "BEGIN { print $1 }"; }


# Least CPU time in seconds of ROUNDS runs of a command.
best_time() {
  local best=""
  for _ in $(seq "$rounds"); do best=$(least "$(cpu_seconds "$@")" "$best"); done
  echo "$best"
}

t_imprillo=$(best_time "$imprillo" --verb 0 -d "$dpi" -o "$work/out" "$pdf")
printf "%-10s %8.2f pages/s\n" imprillo "$(calc "$pages / $t_imprillo")"
if [ -n "${BASELINE:-}" ]; then
  t_base=$(best_time "$BASELINE" --verb 0 -d "$dpi" -o "$work/out" "$pdf")
  printf "%-10s %8.2f pages/s\n" main "$(calc "$pages / $t_base")"
fi

if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
  t_pdftoppm=$(best_time pdftoppm -r "$dpi" -png "$pdf" "$work/out/p")
  t_mutool=$(best_time mutool draw -q -r "$dpi" -o "$work/out/p%d.png" "$pdf")
  printf "%-10s %8.2f pages/s   imprillo is %.2fx its speed\n" pdftoppm \
    "$(calc "$pages / $t_pdftoppm")" "$(calc "$t_pdftoppm / $t_imprillo")"
  printf "%-10s %8.2f pages/s   imprillo is %.2fx its speed\n" mutool \
    "$(calc "$pages / $t_mutool")" "$(calc "$t_mutool / $t_imprillo")"
fi
echo "($pages pages at $dpi dpi, PNG output, pages per CPU second, best of $rounds runs)"
