#!/usr/bin/env bash
# CPU time of imprillo on pages filled through tiling patterns, next to
# mutool draw (mupdf-tools), as ratios from one run. Not run by CI; mutool
# is a yardstick only.
#
# Pages (scripts/make-pattern-pages.py): a letter page filled with a flat
# 130-point cell, with the 300-point cell of shapes and curves, and with a
# 13.37-point hatch cell, each along the page's axes and turned by 30
# degrees; and a plain letter page filled with one colour, the cost of the
# fill alone. Each is drawn in grey as raw pixels at 600, 1,200, 2,400 and
# 3,000 dpi, where the period is a fraction of a pixel off a whole number,
# and at the nearest resolution where it is a whole number of pixels
# ("whole" rows: 612, 1,188, 2,412 and 2,988 dpi for the 130-point cell,
# 601, 1,201, 2,401 and 3,001 against 600 ... 3,000 for the 300-point one,
# whose period is whole at the round figures). The hatch cell's period is
# never a whole number of pixels at a whole dpi. Last, a 2.4-point hatch
# whose /BBox is the whole page, filling a 400 x 500-point rectangle, at 72
# and 150 dpi (mutool takes minutes on it at 300 dpi).
#
# Sheared lattices: a letter page filled with a 300.37-point cell and a
# 300 x 300-point page filled with a flat 130.37-point cell, the lattice's
# second axis 60, 31, 29, 25, 20, 10, 4, 2, 1, 0.3 and 0.1 degrees from the
# first (windows down to 31, the reduced tile from 29), at 1,200 and 2,400
# dpi; each row also over its level page (90 degrees), in
# the column /level. The small page's cell turned by 30 degrees, and a
# letter page of a two-tone 300-point cell turned by 30 degrees, show the
# fixed costs letter pages hide. The "steep" rows (at 300 dpi) are lattices
# sheared nearly flat, one axis 89.9 to 89.999 degrees towards the other.
#
# The switches of the sheared routes, each row beside its level twin (/level):
# the 300.37-point cell 29.9 to 46 degrees apart at 2,401 dpi; a 1-inch
# square of it ("square"); six sheared patterns in bands of a letter page
# ("six"); cells of 122.89 and 122.9 points 20 degrees apart at 2,400 dpi (a
# period just under and just over 4,096 pixels), their lattice's first axis
# along the page's rows ("cell") and on either side of the diagonal
# ("diagonal", with cells of 30.7 and 30.75 points: a tile just under and
# just over 1,024 x 1,024 pixels); a 500-point cell 10 degrees apart at 2,401
# dpi; a 700-point cell 4 degrees apart at 1,150 and 1,200 dpi and at 1,680
# and 1,690 dpi (a period just under and just over 16 x 4096 x 4096 pixels).
#
# Usage: scripts/bench-patterns.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 1)
# ROWS="regex" keeps only the rows whose name matches it (an extended
# regular expression over "page dpi"); BASELINE and BEFORE name other
# imprillo programs (say, one built from main and one from an older commit)
# that take their turn in every round and get their own columns, so that
# before and after come from one run. MAX_MEMORY=MiB draws with
# --max_memory (every imprillo program alike; the default budget when unset).
# CPU time is user + system time of the process (scripts/cpu-time.py); the
# MiB columns are the peak resident memory of imprillo's run of least time,
# and of the others' ("before MiB", "main MiB").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-1}
only=${ROWS:-}
baseline=${BASELINE:-}
before=${BEFORE:-}
budget=()
[ -n "${MAX_MEMORY:-}" ] && budget=(--max_memory "$MAX_MEMORY")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing
bash "$root/scripts/install-reference-programs.sh"
python3 "$root/scripts/make-pattern-pages.py" "$work/pages"
repeat=1

# name|file|dpis
rows=(
  "plain|letter-plain.pdf|600 2400 3000"
  "flat 130pt|letter-flat-cell-130pt.pdf|600 612 1200 1188 2400 2412 3000 2988"
  "flat 130pt turned|letter-flat-cell-130pt-turned.pdf|600 612 1200 1188 2400 2412 3000 2988"
  "cell 300pt|letter-cell-300pt.pdf|601 600 1201 1200 2401 2400 2269 2268 3001 3000"
  "cell 300pt turned|letter-cell-300pt-turned.pdf|601 600 1201 1200 2401 2400 3001 3000"
  "hatch 13.37pt|letter-hatch-13.37pt.pdf|600 1200 2400 3000"
  "hatch 13.37pt turned|letter-hatch-13.37pt-turned.pdf|600 1200 2400 3000"
  "hatch 2.4pt page box|letter-hatch-page-box.pdf|72 150"
  "small 130.37pt turned|flat-cell-130.37pt-turned.pdf|2400"
  "two-tone 300pt turned|letter-two-tone-300pt-turned.pdf|3001"
)
for angle in 90 60 46 44 40 35 31 29.9 29 25 20 10 4 2 1 0.3 0.1; do
  rows+=("sheared 300.37pt $angle|letter-sheared-cell-300.37pt-$angle.pdf|1200 2400 2401")
  rows+=("small sheared $angle|sheared-flat-cell-130.37pt-$angle.pdf|1200 2400")
done
for angle in 90 29.9; do
  rows+=("square 300.37pt $angle|letter-sheared-square-300.37pt-$angle.pdf|2401")
done
rows+=("six level|letter-six-level-cells-300.37pt.pdf|1201 2401")
rows+=("six sheared|letter-six-sheared-cells-300.37pt.pdf|1201 2401")
for cell in "122.89 90" "122.89 20" "122.9 90" "122.9 20" "500 90" "500 10" "700 90" "700 4"; do
  read -r size angle <<<"$cell"
  case "$size" in 500) dpis="2401" ;; 700) dpis="1150 1200 1680 1690" ;; *) dpis="2400" ;; esac
  rows+=("cell ${size}pt $angle|letter-sheared-cell-${size}pt-$angle.pdf|$dpis")
done
for size in 30.7 30.75 122.89 122.9; do
  for angle in 90 20; do
    rows+=("diagonal ${size}pt $angle|letter-sheared-diagonal-cell-${size}pt-$angle.pdf|2400")
  done
done
for angle in 89.9 89.99 89.999; do
  for axis in x y; do
    rows+=("steep $angle $axis|letter-flat-cell-130pt-steep-$angle-$axis.pdf|300")
  done
done
# The level page of a sheared row (angle 90), whose time the column /level
# divides by.
level_of() {
  case "$1" in
    "sheared 300.37pt "*) echo "sheared 300.37pt 90 $2" ;;
    "small sheared "*) echo "small sheared 90 $2" ;;
    "square 300.37pt "*) echo "square 300.37pt 90 $2" ;;
    "six "*) echo "six level $2" ;;
    "cell "* | "diagonal "*) echo "${1% *} 90 $2" ;;
  esac
}
declare -A level_time

head=(page dpi)
[ -n "$before" ] && head+=(before "before MiB")
[ -n "$baseline" ] && head+=(main "main MiB")
head+=(imprillo MiB mutool /mutool /level)
[ -n "$before" ] && head+=(/before)
[ -n "$baseline" ] && head+=(/main)
printf "%-22s %5s" "${head[0]}" "${head[1]}"
printf " %9s" "${head[@]:2}"
printf "\n"
worst=0
for row in "${rows[@]}"; do
  IFS='|' read -r name file dpis <<<"$row"
  for dpi in $dpis; do
    if [ -n "$only" ] && ! grep -Eq -- "$only" <<<"$name $dpi"; then continue; fi
    args_i=(--verb 0 -g -f raw -d "$dpi" "${budget[@]}" -o "$work/out" "$work/pages/$file")
    cmd_m=(mutool draw -q -r "$dpi" -c gray -o "$work/out/p.pgm" "$work/pages/$file")
    t_before=""; t_base=""; t_i=""; t_m=""
    for _ in $(seq "$rounds"); do
      [ -n "$before" ] && t_before=$(least "$(cpu_once "$before" "${args_i[@]}")" "$t_before")
      [ -n "$baseline" ] && t_base=$(least "$(cpu_once "$baseline" "${args_i[@]}")" "$t_base")
      t_i=$(least "$(cpu_once "$imprillo" "${args_i[@]}")" "$t_i")
      t_m=$(least "$(cpu_seconds "${cmd_m[@]}")" "$t_m")
    done
    # "seconds MiB" of each imprillo program, and the seconds alone.
    m_before=${t_before#* }; m_base=${t_base#* }; m_i=${t_i#* }
    t_before=${t_before%% *}; t_base=${t_base%% *}; t_i=${t_i%% *}
    printf "%-22s %5s" "$name" "$dpi"
    [ -n "$before" ] && printf " %8.2fs %9s" "$t_before" "$m_before"
    [ -n "$baseline" ] && printf " %8.2fs %9s" "$t_base" "$m_base"
    printf " %8.2fs %9s %8.2fs %8sx" "$t_i" "$m_i" "$t_m" "$(ratio "$t_i" "$t_m")"
    level=$(level_of "$name" "$dpi")
    if [ -n "$level" ]; then
      [ "$level" = "$name $dpi" ] && level_time[$level]=$t_i
      if [ -n "${level_time[$level]:-}" ]; then printf " %8sx" "$(ratio "$t_i" "${level_time[$level]}")"
      else printf " %9s" "-"; fi
    else
      printf " %9s" ""
    fi
    [ -n "$before" ] && printf " %8sx" "$(ratio "$t_i" "$t_before")"
    [ -n "$baseline" ] && printf " %8sx" "$(ratio "$t_i" "$t_base")"
    printf "\n"
    if awk -v a="$(ratio "$t_i" "$t_m")" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst=$(ratio "$t_i" "$t_m"); fi
  done
done
echo "(CPU seconds, -g -f raw against mutool's grey PGM, least of $rounds runs; ratios are imprillo's CPU time"
echo " over the other program's; the largest against mutool draw is ${worst}x)"
