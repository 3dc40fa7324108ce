#!/usr/bin/env bash
# Dashed paths of many dashes: CPU time of imprillo next to mutool draw
# (mupdf-tools), as ratios from one run, and the ink each of imprillo,
# mutool draw and pdftoppm (poppler-utils) leaves on the same pages. Not run
# by CI; the two other programs are yardsticks only.
#
# Pages (scripts/make-dash-pages.py), each one path on a letter page:
# 1,021,428 dashes of [0.07 0.07] (1.2 pixels each at 1,200 dpi), 250 lines
# from x = -1,000,000 to 1,000,000 pt dashed [0.7 0.7] (357 million dashes,
# 572 pt of each on the page), 102,142 dashes of [0.7 0.7] and 102,960
# round-cap dots; a page of 3.2 million dashes, near the most that are
# drawn one by one; and a path of 230,000 segments of 30 pt dashed
# [20 2000] (3,416 dashes), with its twin undashed. Times: the fine dashes
# at 1,200 dpi, the far lines at 150 dpi, the dashes and the dots at 150 and
# 1,200 dpi, the dense page at 72 dpi, the long path of few dashes and its
# twin at 600 dpi. Ink (the darkness of
# the grey image summed, in pixels): the dashes, the dots and the far lines
# at 150 dpi on the whole page and at 3,000 dpi on a band of 100 x 40 pt cut
# by the page's crop box (4,167 x 1,667 pixels), and the ratios of
# imprillo's ink to the others'.
#
# Usage: scripts/bench-dash.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 3)
# BASELINE names another imprillo (for example one built from main) that
# takes its turn in every round and gets its own columns, so that before and
# after come from one run; NO_PDFTOPPM=1 leaves pdftoppm out of the ink
# table (it takes minutes on the far lines, and gives up on them: its
# column then reads "-", as for any run that fails or passes 300 s).
# CPU time is user + system time of the process (scripts/cpu-time.py, read
# in microseconds), which other loads on the machine disturb far less than
# wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-3}
baseline=${BASELINE:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing
bash "$root/scripts/install-reference-programs.sh"
repeat=1

pages="$work/pages"
python3 "$root/scripts/make-dash-pages.py" "$pages"

# ---- times --------------------------------------------------------------------
if [ -n "$baseline" ]; then
  printf "%-12s %5s %10s %10s %10s %8s %8s\n" page dpi before imprillo mutool "before/mu" "/mutool"
else
  printf "%-12s %5s %10s %10s %8s\n" page dpi imprillo mutool "/mutool"
fi
for row in "fine 1200" "offpage 150" "dashes 150" "dashes 1200" "dots 150" "dots 1200" "dense 72" \
           "sparse 600" "sparse-solid 600"; do
  read -r name dpi <<<"$row"
  file="$pages/$name.pdf"
  args_i=(--verb 0 -f raw -d "$dpi" -o "$work/out" "$file")
  cmd_m=(mutool draw -q -r "$dpi" -c rgb -o "$work/out/p%d.pam" "$file")
  t_b=""; t_i=""; t_m=""
  for _ in $(seq "$rounds"); do
    [ -n "$baseline" ] && t_b=$(least "$(cpu_seconds "$baseline" "${args_i[@]}")" "$t_b")
    t_i=$(least "$(cpu_seconds "$imprillo" "${args_i[@]}")" "$t_i")
    t_m=$(least "$(cpu_seconds "${cmd_m[@]}")" "$t_m")
  done
  if [ -n "$baseline" ]; then
    printf "%-12s %5s %9.4fs %9.4fs %9.4fs %7sx %7sx\n" "$name" "$dpi" "$t_b" "$t_i" "$t_m" \
      "$(ratio "$t_b" "$t_m")" "$(ratio "$t_i" "$t_m")"
  else
    printf "%-12s %5s %9.4fs %9.4fs %7sx\n" "$name" "$dpi" "$t_i" "$t_m" "$(ratio "$t_i" "$t_m")"
  fi
done
echo "(CPU seconds, least of $rounds runs; ratios are imprillo's CPU time over mutool draw's)"
echo

# ---- ink ----------------------------------------------------------------------
# The darkness of a grey image summed, in pixels: a PGM file, or raw bytes.
ink() {
  python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
if data[:2] == b"P5":
    fields, at = [], 2
    while len(fields) < 3:  # width, height, largest value
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(int(data[at:end]))
        at = end
    data = data[at + 1:]
print("%.0f" % ((255 * len(data) - sum(data)) / 255))
EOF
}
# The ink of one program's image, or "-" when it failed.
ink_or_dash() { if [ -s "$1" ]; then ink "$1"; else echo -; fi; }
ink_ratio() { if [ "$2" = - ] || [ "$1" = - ]; then echo -; else echo "$(ratio "$1" "$2")x"; fi; }

printf "%-16s %5s %12s %12s %12s %12s %8s %8s\n" page dpi before imprillo mutool pdftoppm "/mutool" "/pdftoppm"
for row in "dashes 150" "dots 150" "offpage 150" "dashes-band 3000" "dots-band 3000" "offpage-band 3000"; do
  read -r name dpi <<<"$row"
  file="$pages/$name.pdf"
  rm -rf "$work/ink"; mkdir -p "$work/ink"
  "$imprillo" --verb 0 -g -f raw -d "$dpi" -o "$work/ink/i" "$file" >/dev/null 2>&1 || true
  i=$(ink_or_dash "$work/ink/i/$name.raw")
  b=-
  if [ -n "$baseline" ]; then
    "$baseline" --verb 0 -g -f raw -d "$dpi" -o "$work/ink/b" "$file" >/dev/null 2>&1 || true
    b=$(ink_or_dash "$work/ink/b/$name.raw")
  fi
  timeout 300 mutool draw -q -r "$dpi" -c gray -o "$work/ink/m.pgm" "$file" >/dev/null 2>&1 || rm -f "$work/ink/m.pgm"
  m=$(ink_or_dash "$work/ink/m.pgm")
  p=-
  if [ -z "${NO_PDFTOPPM:-}" ]; then
    timeout 300 pdftoppm -r "$dpi" -cropbox -gray -singlefile "$file" "$work/ink/p" >/dev/null 2>&1 || rm -f "$work/ink/p.pgm"
    p=$(ink_or_dash "$work/ink/p.pgm")
  fi
  printf "%-16s %5s %12s %12s %12s %12s %8s %8s\n" "$name" "$dpi" "$b" "$i" "$m" "$p" "$(ink_ratio "$i" "$m")" \
    "$(ink_ratio "$i" "$p")"
done
echo "(ink: the darkness of the grey image summed, in pixels; ratios are imprillo's ink over the other's)"
