#!/usr/bin/env bash
# CPU time of imprillo on a dense text page (10,000 glyphs of an embedded
# TrueType program, letter size) at 150 dpi next to mutool draw
# (mupdf-tools), as a ratio. The page is the one of bench/bench_text_render,
# which writes it. Not run by CI; mutool is a yardstick only.
#
# Usage: scripts/bench-text.sh [ROUNDS]
#   ROUNDS  runs per program; the least CPU time (user + system) is kept
#           (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
bench="$build_dir/bench/bench_text_render"
rounds=${1:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$imprillo" ] && [ -x "$bench" ] || { echo "build imprillo and bench_text_render first" >&2; exit 1; }
command -v mutool >/dev/null || bash "$root/scripts/install-reference-programs.sh"

BENCH_TEXT_PDF="$work/text.pdf" "$bench" --benchmark_filter='cache:1/clipped:0' \
  --benchmark_min_time=0.01 >/dev/null 2>&1
[ -s "$work/text.pdf" ] || { echo "the text page was not written" >&2; exit 1; }

cpu() {
  local best="" t
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
    t=$(awk '{ print $1 + $2 }' "$work/time" | tail -1)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

t_i=$(cpu "$imprillo" --verb 0 -f raw -d 150 -a 1 -o "$work/out" "$work/text.pdf")
t_m=$(cpu mutool draw -q -r 150 -c rgb -o "$work/out/p.pam" "$work/text.pdf" 1)
ratio=$(awk -v a="$t_i" -v b="$t_m" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
printf "text page, 10,000 glyphs, 150 dpi: imprillo %.3fs, mutool draw %.3fs, ratio %sx\n" \
  "$t_i" "$t_m" "$ratio"
