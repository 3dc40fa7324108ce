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
# CPU time is user + system time of the process (scripts/cpu-time.py, read
# in microseconds), which other loads on the machine disturb far less than
# wall time. The peak resident memory of the same run is shown beside it.
# BASELINE names another imprillo (for example one built from main) that
# takes its turn in every round and gets its own columns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"

build_imprillo_if_missing
command -v mutool >/dev/null || bash "$root/scripts/install-reference-programs.sh"

python3 "$root/scripts/make-shading-pages.py" "$work/pages"


baseline=${BASELINE:-}
if [ -n "$baseline" ]; then
  printf "%-8s %5s %-4s %10s %10s %8s %10s %8s %8s %8s\n" page dpi fmt main imprillo MiB mutool MiB "main/mu" "/mutool"
else
  printf "%-8s %5s %-4s %10s %8s %10s %8s %8s\n" page dpi fmt imprillo MiB mutool MiB "/mutool"
fi
for row in "radial|300" "mesh|300" "mesh|600"; do
  IFS='|' read -r name dpi <<<"$row"
  file="$work/pages/$name.pdf"
  for fmt in raw png; do
    if [ "$fmt" = raw ]; then
      args_i=(--verb 0 -f raw -d "$dpi" -a 1 -o "$work/out" "$file")
      cmd_m=(mutool draw -q -r "$dpi" -c rgb -o "$work/out/p.pam" "$file" 1)
    else
      args_i=(--verb 0 -f png -d "$dpi" -a 1 -o "$work/out" "$file")
      cmd_m=(mutool draw -q -r "$dpi" -o "$work/out/p.png" "$file" 1)
    fi
    r_b=""; r_i=""; r_m=""
    for _ in $(seq "$rounds"); do
      [ -n "$baseline" ] && r_b=$(least "$(cpu_once "$baseline" "${args_i[@]}")" "$r_b")
      r_i=$(least "$(cpu_once "$imprillo" "${args_i[@]}")" "$r_i")
      r_m=$(least "$(cpu_once "${cmd_m[@]}")" "$r_m")
    done
    read -r t_i m_i <<<"$r_i"
    read -r t_m m_m <<<"$r_m"
    if [ -n "$baseline" ]; then
      read -r t_b _ <<<"$r_b"
      printf "%-8s %5s %-4s %9.3fs %9.3fs %8s %9.3fs %8s %7sx %7sx\n" "$name" "$dpi" "$fmt" "$t_b" "$t_i" "$m_i" \
        "$t_m" "$m_m" "$(ratio "$t_b" "$t_m")" "$(ratio "$t_i" "$t_m")"
    else
      printf "%-8s %5s %-4s %9.3fs %8s %9.3fs %8s %7sx\n" "$name" "$dpi" "$fmt" "$t_i" "$m_i" "$t_m" "$m_m" \
        "$(ratio "$t_i" "$t_m")"
    fi
  done
done
echo "(CPU seconds, least of $rounds runs; the ratio is imprillo's CPU time over mutool's)"
