#!/usr/bin/env bash
# CPU time of imprillo on shading pages next to mutool draw (mupdf-tools),
# as ratios. Not run by CI; mutool is a yardstick only.
#
# Pages (scripts/make-shading-pages.py, the same as bench/bench_shading_render):
# a full letter page of radial shading and a page-sized lattice mesh of
# 200 x 200 vertices, each drawn at 300 dpi (and the mesh also at 600 dpi)
# as raw pixels and as PNG.
#
# Usage: scripts/bench-shading.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 3)
# CPU time is user + system time of the process (GNU time), which other
# loads on the machine disturb far less than wall time. The peak resident
# memory of the same run is shown beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$imprillo" ] || bash "$root/scripts/build.sh" >/dev/null
command -v mutool >/dev/null || bash "$root/scripts/install-reference-programs.sh"
if [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends time >/dev/null
fi

python3 "$root/scripts/make-shading-pages.py" "$work/pages"

# Least CPU seconds of ROUNDS runs of a command, and the peak memory (MiB)
# of that run.
cpu() {
  local best="" mem="" t m
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    t=$(awk '{ print $1 + $2 }' "$work/time" | tail -1)
    m=$(awk '{ printf "%d", $3 / 1024 }' "$work/time" | tail -1)
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; mem=$m; fi
  done
  echo "$best $mem"
}

printf "%-8s %5s %-4s %10s %8s %10s %8s %8s\n" page dpi fmt imprillo MiB mutool MiB "/mutool"
for row in "radial|300" "mesh|300" "mesh|600"; do
  IFS='|' read -r name dpi <<<"$row"
  file="$work/pages/$name.pdf"
  for fmt in raw png; do
    if [ "$fmt" = raw ]; then
      read -r t_i m_i < <(cpu "$imprillo" --verb 0 -f raw -d "$dpi" -a 1 -o "$work/out" "$file")
      read -r t_m m_m < <(cpu mutool draw -q -r "$dpi" -c rgb -o "$work/out/p.pam" "$file" 1)
    else
      read -r t_i m_i < <(cpu "$imprillo" --verb 0 -f png -d "$dpi" -a 1 -o "$work/out" "$file")
      read -r t_m m_m < <(cpu mutool draw -q -r "$dpi" -o "$work/out/p.png" "$file" 1)
    fi
    ratio=$(awk -v a="$t_i" -v b="$t_m" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf "%-8s %5s %-4s %9.3fs %8s %9.3fs %8s %7sx\n" "$name" "$dpi" "$fmt" "$t_i" "$m_i" "$t_m" "$m_m" "$ratio"
  done
done
echo "(CPU seconds, least of $rounds runs; the ratio is imprillo's CPU time over mutool's)"
