#!/usr/bin/env bash
# CPU time of imprillo on a dense text page (10,000 glyphs of an embedded
# TrueType program, letter size) at 150 dpi next to mutool draw
# (mupdf-tools), as a ratio. The page is the one of bench/bench_text_render,
# which writes it. Not run by CI; mutool is a yardstick only.
#
# Usage: scripts/bench-text.sh [ROUNDS]
#   ROUNDS  runs per program; the least CPU time (user + system) is kept
#           (default 5)
# BASELINE names another imprillo (for example one built from main) that
# takes its turn in every round. CPU time is read in microseconds
# (scripts/cpu-time.py): the page takes well under a second, and GNU time's
# hundredths would hide the differences.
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

cpu_once() { python3 "$root/scripts/cpu-time.py" "$@" | awk '{ print $1 }'; }
min_of() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

t_b=""; t_i=""; t_m=""
for _ in $(seq "$rounds"); do
  rm -rf "$work/out"; mkdir -p "$work/out"
  if [ -n "${BASELINE:-}" ]; then
    t_b=$(min_of "$(cpu_once "$BASELINE" --verb 0 -f raw -d 150 -a 1 -o "$work/out" "$work/text.pdf")" "$t_b")
  fi
  t_i=$(min_of "$(cpu_once "$imprillo" --verb 0 -f raw -d 150 -a 1 -o "$work/out" "$work/text.pdf")" "$t_i")
  t_m=$(min_of "$(cpu_once mutool draw -q -r 150 -c rgb -o "$work/out/p.pam" "$work/text.pdf" 1)" "$t_m")
done
if [ -n "$t_b" ]; then
  printf "text page, 10,000 glyphs, 150 dpi: main %.4fs (%sx), " "$t_b" "$(ratio "$t_b" "$t_m")"
else
  printf "text page, 10,000 glyphs, 150 dpi: "
fi
printf "imprillo %.4fs, mutool draw %.4fs, ratio %sx\n" "$t_i" "$t_m" "$(ratio "$t_i" "$t_m")"
echo "(CPU seconds, least of $rounds runs, raw output)"
