#!/usr/bin/env bash
# Peak memory and CPU time of imprillo on one page at 300, 1200 and 3000
# dpi, next to mutool draw (mupdf-tools) drawing in bands of 256 rows
# (-B 256) and pdftoppm (poppler-utils) on the same page, all writing PNG.
# Each program runs RUNS times in a row (default 1): the mean CPU time
# (user + system) and the largest peak resident memory of the runs are
# shown. Not run by CI.
#
# Usage: scripts/bench-memory.sh [PDF [PAGE]]
#   PDF   the document (default: a letter page of vector shapes, text and an
#         image, made by scripts/make-memory-page.py)
#   PAGE  the page to draw (default 1)
# DPIS overrides the resolutions ("300 1200 3000"); IMPRILLO names the
# program to measure (default: build/src/Apps/Mornicle/imprillo, built
# first); BASELINE names another imprillo measured alike (for example one
# built from main); BENCH_ONLY_IMPRILLO=1 skips the other two programs;
# IMPRILLO_ARGS adds options to imprillo (for example "--max_memory 256").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
dpis=${DPIS:-"300 1200 3000"}
page=${2:-1}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

# Only the program is needed: build that target (scripts/build-imprillo.sh
# configures a new build folder without tests or benchmarks). IMPRILLO
# names a program built already and skips this.
use_or_build_imprillo

if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
  bash "$root/scripts/install-reference-programs.sh"
fi

if [ -n "${1:-}" ]; then
  pdf=$1
else
  pdf="$work/letter.pdf"
  python3 "$root/scripts/make-memory-page.py" "$pdf"
fi

# Runs a command RUNS times; prints its peak resident memory in MiB and its
# CPU time (user + system) in seconds (the command's own output is dropped).
measure() {
  python3 "$root/scripts/cpu-time.py" --repeat "${RUNS:-1}" "$@" |
    awk '{ printf "%8d MiB %8.2f s%s", $2, $1, ($3 == 0 ? "" : "  (exit " $3 ")") }'
}

# The bytes a run wrote, so that a program that gives up shows.
written() { du -sb "$work/out" | awk '{ printf "%12d bytes written", $1 }'; }

printf "%-10s %6s %12s %10s\n" program dpi "peak memory" "CPU time"
for dpi in $dpis; do
  rm -rf "$work/out"; mkdir -p "$work/out"
  # shellcheck disable=SC2086
  result=$(measure "$imprillo" --verb 0 -d "$dpi" -a "$page" ${IMPRILLO_ARGS:-} -o "$work/out" "$pdf")
  printf "%-10s %6s %s %s\n" imprillo "$dpi" "$result" "$(written)"
  if [ -n "${BASELINE:-}" ]; then
    rm -rf "$work/out"; mkdir -p "$work/out"
    # shellcheck disable=SC2086
    result=$(measure "$BASELINE" --verb 0 -d "$dpi" -a "$page" ${IMPRILLO_ARGS:-} -o "$work/out" "$pdf")
    printf "%-10s %6s %s %s\n" main "$dpi" "$result" "$(written)"
  fi
  if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
    rm -rf "$work/out"; mkdir -p "$work/out"
    result=$(measure mutool draw -q -B 256 -r "$dpi" -o "$work/out/p.png" "$pdf" "$page")
    printf "%-10s %6s %s %s\n" mutool "$dpi" "$result" "$(written)"
    rm -rf "$work/out"; mkdir -p "$work/out"
    result=$(measure pdftoppm -r "$dpi" -f "$page" -l "$page" -png "$pdf" "$work/out/p")
    printf "%-10s %6s %s %s\n" pdftoppm "$dpi" "$result" "$(written)"
  fi
done
echo "(page $page of $(basename "$pdf"), PNG output)"
