#!/usr/bin/env bash
# Deeply nested clips: peak memory, CPU time and exactness of imprillo on the
# pages of scripts/make-nesting-pages.py, next to mutool draw (mupdf-tools).
#
#   octagons-80.pdf    at 150 and 300 dpi   80 nested octagon clips
#   octagons-1000.pdf  at 72 and 150 dpi    1,000 nested octagon clips
#   deep-shape-clip.pdf        at 72        300,000 nested triangle clips
#   unmatched-shape-clip.pdf   at 72        1,000,000 q with a triangle clip
#   polygons-1m.pdf    at 72                7 nested clips of 1,000,000-vertex
#                                           polygons
#
# "wrong" counts the pixels of a nested page's raw output that differ from
# its flat twin's (the same clips applied one after another in one level,
# drawn by the same program), which must be 0. "said" counts the warnings
# that clipping levels were merged (--verb 1), which only the two hostile
# pages may give, once each. Not run by CI.
#
# Usage: scripts/bench-clip-nesting.sh
# IMPRILLO names the program to measure (default:
# build/src/Apps/Mornicle/imprillo, built first); BASELINE names another
# imprillo measured alike (for example one built from main);
# BENCH_ONLY_IMPRILLO=1 skips mutool; PAGES limits the rows to the pages
# named (for example "octagons-80"); ROWS replaces them ("page dpi" pairs
# split by commas, for example "octagons-1000 300", where the clip stack
# sets shapes aside and mutool takes some 12 GB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

use_or_build_imprillo
if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
  bash "$root/scripts/install-reference-programs.sh"
fi

# The pages drawn beside a flat twin.
has_twin() { [[ $1 == octagons-* || $1 == polygons-* ]]; }

rows=(
  "octagons-80 150" "octagons-80 300" "octagons-1000 72" "octagons-1000 150"
  "deep-shape-clip 72" "unmatched-shape-clip 72" "polygons-1m 72"
)
if [ -n "${ROWS:-}" ]; then
  IFS=, read -r -a rows <<<"$ROWS"
fi
selected=()
for row in "${rows[@]}"; do
  name=${row% *}
  if [ -z "${PAGES:-}" ] || [[ " $PAGES " == *" $name "* ]]; then
    selected+=("$row")
  fi
done
names=$(for row in "${selected[@]}"; do
  name=${row% *}
  echo "$name.pdf"
  if has_twin "$name"; then echo "$name-flat.pdf"; fi
done | sort -u)
# shellcheck disable=SC2086
python3 "$root/scripts/make-nesting-pages.py" "$work/pages" $names

# Pixels (three bytes each) that differ between two raw outputs.
wrong_pixels() {
  python3 - "$1" "$2" <<'EOF'
import sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()
if len(a) != len(b):
    print("size")
    sys.exit()
wrong = 0
step = 3 << 16
for start in range(0, len(a), step):
    if a[start:start + step] != b[start:start + step]:
        wrong += sum(a[i:i + 3] != b[i:i + 3] for i in range(start, min(start + step, len(a)), 3))
print(wrong)
EOF
}

# One imprillo run: peak MiB, CPU seconds, and its raw output and warnings
# in folder $2.
run_imprillo() {
  local program=$1 out=$2 pdf=$3 dpi=$4
  rm -rf "$out"; mkdir -p "$out"
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  python3 "$root/scripts/cpu-time.py" \
    bash -c '"$1" --verb 1 -f raw -d "$2" -o "$3" "$4" >"$3/log" 2>&1' _ "$program" "$dpi" "$out" "$pdf" |
    awk '{ printf "%8d MiB %8.2f s%s", $2, $1, ($3 == 0 ? "" : "  (exit " $3 ")") }'
}
said() { grep -c "Clipping levels open at once" "$1/log" || true; }

printf "%-26s %5s %-9s %12s %10s %8s %5s\n" page dpi program "peak memory" "CPU time" wrong said
for row in "${selected[@]}"; do
  name=${row% *}
  dpi=${row#* }
  pdf="$work/pages/$name.pdf"
  programs=("imprillo:$imprillo")
  if [ -n "${BASELINE:-}" ]; then programs+=("main:$BASELINE"); fi
  for entry in "${programs[@]}"; do
    label=${entry%%:*}
    program=${entry#*:}
    result=$(run_imprillo "$program" "$work/nested" "$pdf" "$dpi")
    wrong=-
    if has_twin "$name"; then
      run_imprillo "$program" "$work/flat" "$work/pages/$name-flat.pdf" "$dpi" >/dev/null
      wrong=$(wrong_pixels "$(ls "$work"/nested/*.raw)" "$(ls "$work"/flat/*.raw)")
    fi
    printf "%-26s %5s %-9s %s %8s %5s\n" "$name" "$dpi" "$label" "$result" "$wrong" "$(said "$work/nested")"
  done
  if [ "${BENCH_ONLY_IMPRILLO:-0}" != 1 ]; then
    rm -rf "$work/m"; mkdir -p "$work/m"
    result=$(python3 "$root/scripts/cpu-time.py" mutool draw -q -r "$dpi" -o "$work/m/p.png" "$pdf" |
      awk '{ printf "%8d MiB %8.2f s%s", $2, $1, ($3 == 0 ? "" : "  (exit " $3 ")") }')
    printf "%-26s %5s %-9s %s %8s %5s\n" "$name" "$dpi" mutool "$result" - -
  fi
done
