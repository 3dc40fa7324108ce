#!/usr/bin/env bash
# CPU time of imprillo on image pages and documents next to mutool draw
# (mupdf-tools), as ratios from one run, and the cost of the first DeviceCMYK
# colour of a process. Not run by CI; mutool is a yardstick only.
#
# Pages (scripts/make-image-pages.py, run with /usr/bin/python3 and its
# imaging library, python3-pil, installed when missing), all written as raw
# pixels (mutool: PAM):
#   cmyk / rgb   a letter page with one DeviceCMYK rectangle against the same
#                page in DeviceRGB, 72 dpi, per process (the mean of 20
#                processes, less as many empty ones): the ratio is what the
#                first CMYK colour of a process costs
#   4 jpegs      a letter page of four photograph-like 2550 x 3300 JPEGs, at
#                300 dpi (drawn at once) and at 1200 dpi (in bands)
#   jpeg x 20    one document of 20 pages that draw the same 2550 x 3300 JPEG
#                over the page, all in one process, at 150 dpi: the time of
#                the whole document, and of each page after the first (the
#                document less its first page alone, over 19)
#   strips       pages stored as print drivers and scanners write them, in
#                image strips of 16 rows at 600 ppi, drawn at 150 dpi (below
#                half their resolution): a generated letter page of 413 RGB
#                strips (text-like lines around a photograph), the same page
#                scanned to 1 bit in 825 strips of 5100 x 8, and
#                qpdf/pclm-in.pdf of the PDF corpus (415 RGB strips of
#                4810 x 16) when the corpus is there ($FOLIAN_CORPUS, else
#                ../shared/corpus beside the project)
#
# Usage: scripts/bench-images.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 5)
# BASELINE names another imprillo (for example one built from main) that
# takes its turn in every round and gets its own column. The converter is
# built only when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-5}
baseline=${BASELINE:-}
py=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "BASELINE is not a program: $baseline" >&2; exit 1; }
command -v mutool >/dev/null || bash "$root/scripts/install-reference-programs.sh"
need_pil
"$py" "$root/scripts/make-image-pages.py" "$work/pages"
pages=$work/pages

repeat=1

# Least CPU seconds over the rounds, the programs taking turns in each round
# so that a change in the machine's load falls on all of them alike. Each
# argument is a command line (split on spaces; the paths have none); prints
# one time per command.
rounds_of() {
  local -a best=()
  for _ in $(seq "$rounds"); do
    local i=0
    for cmd in "$@"; do
      # shellcheck disable=SC2086
      best[i]=$(least "$(cpu_seconds $cmd)" "${best[i]:-}")
      i=$((i + 1))
    done
  done
  echo "${best[@]}"
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }
per_page() { awk -v a="$1" -v b="$2" 'BEGIN { print (a - b) / 19 }'; }

programs=("$imprillo")
[ -n "$baseline" ] && programs=("$baseline" "$imprillo")
names=(imprillo)
[ -n "$baseline" ] && names=(main imprillo)

raw() { echo "$1 --verb 0 -f raw -d $2 -o $work/out $3"; }
pam() { echo "mutool draw -q -r $1 -c rgb -o $work/out/p%d.pam $2"; }

printf "%-26s %5s" row dpi
for n in "${names[@]}"; do printf " %10s" "$n"; done
printf " %10s" mutool
for n in "${names[@]}"; do printf " %9s" "$n/mu"; done
echo

# One row: label, dpi, then the times of the programs and mutool's.
row() {
  local label=$1 dpi=$2; shift 2
  local -a t=("$@")
  local mu=${t[${#t[@]} - 1]}
  printf "%-26s %5s" "$label" "$dpi"
  for v in "${t[@]}"; do printf " %9.4fs" "$v"; done
  for ((i = 0; i < ${#t[@]} - 1; i++)); do printf " %8sx" "$(ratio "${t[i]}" "$mu")"; done
  echo
}

# The first CMYK colour: per process, empty processes subtracted.
repeat=20
cmds=()
for p in "${programs[@]}"; do cmds+=("$(raw "$p" 72 "$pages/rect-rgb.pdf")" "$(raw "$p" 72 "$pages/rect-cmyk.pdf")"); done
cmds+=(/bin/true)
read -r -a t <<<"$(rounds_of "${cmds[@]}")"
repeat=1
empty=${t[${#t[@]} - 1]}
for ((i = 0; i < ${#programs[@]}; i++)); do
  rgb=$(minus "${t[2 * i]}" "$empty")
  cmyk=$(minus "${t[2 * i + 1]}" "$empty")
  printf "%-26s %5s %9.4fs rgb %9.4fs cmyk %8sx\n" "cmyk / rgb (${names[i]})" 72 "$rgb" "$cmyk" "$(ratio "$cmyk" "$rgb")"
done

for dpi in 300 1200; do
  cmds=()
  for p in "${programs[@]}"; do cmds+=("$(raw "$p" "$dpi" "$pages/jpegs.pdf")"); done
  cmds+=("$(pam "$dpi" "$pages/jpegs.pdf")")
  read -r -a t <<<"$(rounds_of "${cmds[@]}")"
  row "4 jpegs" "$dpi" "${t[@]}"
done

cmds=()
for p in "${programs[@]}"; do
  cmds+=("$(raw "$p" 150 "$pages/repeated.pdf")" "$(raw "$p" 150 "$pages/repeated-1.pdf")")
done
cmds+=("$(pam 150 "$pages/repeated.pdf")" "$(pam 150 "$pages/repeated-1.pdf")")
read -r -a t <<<"$(rounds_of "${cmds[@]}")"
whole=()
extra=()
for ((i = 0; i < ${#programs[@]} + 1; i++)); do
  whole+=("${t[2 * i]}")
  extra+=("$(per_page "${t[2 * i]}" "${t[2 * i + 1]}")")
done
row "jpeg x 20, document" 150 "${whole[@]}"
row "jpeg x 20, per extra page" 150 "${extra[@]}"

corpus=${FOLIAN_CORPUS:-"$root/../shared/corpus"}
strip_pages=("strips, generated|$pages/strips.pdf" "strips, 1-bit generated|$pages/strips-1bit.pdf")
[ -f "$corpus/qpdf/pclm-in.pdf" ] && strip_pages+=("strips, pclm-in (corpus)|$corpus/qpdf/pclm-in.pdf")
for entry in "${strip_pages[@]}"; do
  cmds=()
  for p in "${programs[@]}"; do cmds+=("$(raw "$p" 150 "${entry#*|}")"); done
  cmds+=("$(pam 150 "${entry#*|}")")
  read -r -a t <<<"$(rounds_of "${cmds[@]}")"
  row "${entry%%|*}" 150 "${t[@]}"
done
echo "(CPU seconds, least of $rounds runs; ratios are the program's CPU time over mutool draw's)"
