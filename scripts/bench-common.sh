# Helpers of the bench-*.sh scripts, which source this file after setting
# root (the project folder), work (their scratch folder), and build_dir and
# imprillo (the build folder and the converter in it).

# Builds the converter when it is not there yet: the build folder is
# configured (without benchmarks) if it has to be, then only the converter
# is built. A converter already built is measured as it is.
build_imprillo_if_missing() {
  [ -x "$imprillo" ] && return 0
  [ -f "$build_dir/build.ninja" ] ||
    BUILD_DIR="$build_dir" JOBS=${JOBS:-3} bash "$root/scripts/build.sh" -DIMPRILLO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build_dir" --target imprillo -j "${JOBS:-3}" >/dev/null
}

# CPU seconds (user + system, scripts/cpu-time.py) and peak resident memory
# (MiB) of one run of a command, in an empty $work/out. With repeat set above
# 1 the command runs that many times in a row and the time is divided.
cpu_once() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  python3 "$root/scripts/cpu-time.py" --repeat "${repeat:-1}" "$@" | awk '{ print $1, $2 }'
}
# The CPU seconds alone.
cpu_seconds() { cpu_once "$@" | awk '{ print $1 }'; }
# Of two results ("seconds" or "seconds memory"), the one with the least
# time; an empty second one counts as none.
least() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); print (b == "" || x[1] < y[1]) ? a : b }'; }
# a / b with two decimals (0 when b is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Writes the dense text pages of scripts/make-text-pages.py into folder $1:
# text.pdf (10,000 glyphs) and text-20.pdf (20 copies of it).
make_text_pages() { python3 "$root/scripts/make-text-pages.py" "$1"; }
