# Helpers of the bench-*.sh scripts, which source this file after setting
# root (the project folder) and work (their scratch folder).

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
