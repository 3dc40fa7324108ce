#!/usr/bin/env bash
# The same clip set again and again (q <clip> W n <fill> Q, as maps wrap
# every object): instructions of imprillo (valgrind --tool=callgrind, total
# Ir, the same from run to run) on the repeated-clip pages of
# scripts/make-nesting-pages.py, next to their twins that build the same
# paths without clipping to them.
#
#   repeated-clip.pdf        at 72 dpi   a 20,000-vertex polygon set as the
#                                        clip of 100 squares
#   repeated-small-clip.pdf  at 36 dpi   an 800-vertex polygon around a
#                                        small area, the same
#
# "ratio" is the page's instructions over its twin's; with BASELINE set,
# "same" says whether the page's raw output equals BASELINE's byte for
# byte. Not run by CI.
#
# Usage: scripts/bench-clip-reuse.sh
# IMPRILLO names the program to measure (default:
# build/src/Apps/Mornicle/imprillo, built first); BASELINE names another
# imprillo measured alike (for example one built from main); ROWS replaces
# the rows ("page dpi" pairs split by commas, for example
# "repeated-clip 300").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

use_or_build_imprillo
command -v valgrind >/dev/null || { echo "$(basename "$0"): valgrind is not installed" >&2; exit 1; }

rows=("repeated-clip 72" "repeated-small-clip 36")
if [ -n "${ROWS:-}" ]; then
  IFS=, read -r -a rows <<<"$ROWS"
fi
names=$(for row in "${rows[@]}"; do
  name=${row% *}
  echo "$name.pdf $name-unclipped.pdf"
done | tr ' ' '\n' | sort -u)
# shellcheck disable=SC2086
python3 "$root/scripts/make-nesting-pages.py" "$work/pages" $names

# Total Ir of one run; its raw output goes to folder $4.
instructions() {
  local program=$1 pdf=$2 dpi=$3 out=$4
  rm -rf "$out"; mkdir -p "$out"
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$program" -f raw -d "$dpi" -o "$out" "$pdf" >/dev/null 2>"$work/valgrind.log"
  awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}

printf "%-22s %4s %-9s %15s %15s %6s %5s\n" page dpi program instructions unclipped ratio same
for row in "${rows[@]}"; do
  name=${row% *}
  dpi=${row#* }
  programs=("imprillo:$imprillo")
  if [ -n "${BASELINE:-}" ]; then programs+=("main:$BASELINE"); fi
  for entry in "${programs[@]}"; do
    label=${entry%%:*}
    program=${entry#*:}
    clipped=$(instructions "$program" "$work/pages/$name.pdf" "$dpi" "$work/$label")
    unclipped=$(instructions "$program" "$work/pages/$name-unclipped.pdf" "$dpi" "$work/$label-unclipped")
    same=-
    if [ -n "${BASELINE:-}" ] && [ "$label" = main ]; then
      cmp -s "$work"/imprillo/*.raw "$work"/main/*.raw && same=yes || same=no
    fi
    printf "%-22s %4s %-9s %15s %15s %6s %5s\n" "$name" "$dpi" "$label" "$clipped" "$unclipped" \
      "$(ratio "$clipped" "$unclipped")" "$same"
  done
done
