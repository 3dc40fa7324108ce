#!/usr/bin/env bash
# Peak memory and time of imprillo on one page at 300, 1200 and 3000 dpi,
# next to mutool draw (mupdf-tools) drawing in bands of 256 rows (-B 256)
# and pdftoppm (poppler-utils) on the same page, all writing PNG. Not run by
# CI.
#
# Usage: scripts/bench-memory.sh [PDF [PAGE]]
#   PDF   the document (default: a letter page of vector shapes made here)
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

# Only the program is needed: configure once, then build that target
# (IMPRILLO names a program built already and skips this).
if [ -n "${IMPRILLO:-}" ]; then
  imprillo=$IMPRILLO
else
  if [ ! -f "$build_dir/build.ninja" ]; then
    BUILD_DIR="$build_dir" JOBS=${JOBS:-3} bash "$root/scripts/build.sh" >/dev/null
  fi
  cmake --build "$build_dir" --target imprillo -j "${JOBS:-3}" >/dev/null
fi

if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
  bash "$root/scripts/install-reference-programs.sh"
fi

if [ -n "${1:-}" ]; then
  pdf=$1
else
  # A letter page (612 x 792 points) covered with filled and stroked shapes.
  pdf="$work/letter.pdf"
  python3 - "$pdf" "$root/scripts/make-vector-pages.py" <<'PY'
import importlib.util, sys
loader = importlib.util.spec_from_file_location("pages", sys.argv[2])
pages = importlib.util.module_from_spec(loader)
loader.loader.exec_module(pages)
ops = []
for row in range(22):
    for col in range(17):
        x, y = 16 + col * 34, 16 + row * 34
        ops.append("%.3f %.3f %.3f rg %d %d 28 28 re f" % (col / 17, row / 22, 0.5, x, y))
        ops.append("0 0 0 RG 0.7 w %d %d m %d %d %d %d %d %d c S" % (x, y, x + 10, y + 40, x + 20, y - 10, x + 28, y + 28))
pages.write_pdf(sys.argv[1], "\n".join(ops))
PY
fi

# Runs a command; prints its peak resident memory in MiB and its CPU time
# (user + system) in seconds (the command's own output is dropped).
measure() {
  python3 "$root/scripts/cpu-time.py" "$@" |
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
