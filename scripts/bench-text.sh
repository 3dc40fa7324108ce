#!/usr/bin/env bash
# CPU time of imprillo on text pages and text documents next to mutool draw
# (mupdf-tools), as ratios from one run. Not run by CI; mutool is a yardstick
# only.
#
# Pages, each drawn at 150 dpi as raw pixels (mutool: PAM), one process per
# page: the dense page of scripts/make-text-pages.py (10,000 glyphs of an
# embedded TrueType program, letter size) and real text pages of the shared
# corpus when it is there. Documents, every page in one process, as a user
# converts them: 20 copies of the dense page, and the 14-page paper of the
# corpus.
#
# Usage: scripts/bench-text.sh [ROUNDS]
#   ROUNDS  runs per program and row; the least CPU time is kept (default 7)
# BASELINE=/path/to/imprillo adds a column for another build of the converter
# (say, of the main branch), timed in the same rounds; ROWS="paper|20 x" keeps
# only the rows whose label matches that regular expression (Python syntax).
#
# CPU time is user + system time of the process as the kernel accounts it
# (scripts/cpu-time.py, microseconds; GNU time would round to hundredths of a
# second, as much as a tenth of a text page). The programs take turns
# within each round, so that a change in the machine's load falls on all of
# them alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-"$root/build"}
imprillo="$build_dir/src/Apps/Mornicle/imprillo"
rounds=${1:-7}
corpus=${FOLIAN_CORPUS:-"$root/../shared/corpus"}
base=${BASELINE:-}
only=${ROWS:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/bench-common.sh
source "$root/scripts/bench-common.sh"
build_imprillo_if_missing
[ -z "$base" ] || [ -x "$base" ] || { echo "BASELINE is not a program: $base" >&2; exit 1; }
command -v mutool >/dev/null || bash "$root/scripts/install-reference-programs.sh"

make_text_pages "$work"

# label|file|page ("all": the whole document in one process)
rows=("10,000 glyphs|$work/text.pdf|1")
add_corpus() {  # label, file relative to the corpus, page
  [ -f "$corpus/$2" ] && rows+=("$1|$corpus/$2|$3")
  return 0
}
add_corpus "paper, 2 columns" pdfjs/tracemonkey.pdf 1
add_corpus "article (LaTeX)" py-pdf/pdflatex-4-pages.pdf 1
add_corpus "3 columns" py-pdf/multicolumn.pdf 1
add_corpus "form, small print" pdfjs/160F-2019.pdf 1
rows+=("20 x 10,000 glyphs|$work/text-20.pdf|all")
add_corpus "paper, 14 pages" pdfjs/tracemonkey.pdf all

python3 - "$root/scripts/cpu-time.py" "$rounds" "$work" "$imprillo" "$base" "$only" "${rows[@]}" <<'EOF'
import os, re, subprocess, sys

cpu_time, rounds, work, imprillo, base, only = sys.argv[1], int(sys.argv[2]), *sys.argv[3:7]
out = os.path.join(work, "out")


def cpu(cmd):
    """CPU seconds (user + system) of one run of cmd, into an empty folder."""
    subprocess.run(["rm", "-rf", out], check=True)
    os.makedirs(out)
    seconds, _, code = subprocess.run([sys.executable, cpu_time] + cmd, capture_output=True, text=True,
                                      check=True).stdout.split()
    if code != "0":
        sys.exit("failed: " + " ".join(cmd))
    return float(seconds)


programs = [("imprillo", imprillo)] + ([("base", base)] if base else [])
head = "%-20s" % "page" + "".join("%11s" % name for name, _ in programs) + "%11s" % "mutool"
head += "".join("%11s" % (name + "/m") for name, _ in programs)
if base:
    head += "%11s" % "imp/base"
print(head)
for line in sys.argv[7:]:
    label, path, page = line.split("|")
    if only and not re.search(only, label):
        continue
    pages = [] if page == "all" else ["-a", page]
    commands = [[exe, "--verb", "0", "-f", "raw", "-d", "150"] + pages + ["-o", out, path] for _, exe in programs]
    commands.append(["mutool", "draw", "-q", "-r", "150", "-c", "rgb", "-o", os.path.join(out, "page%d.pam"), path]
                    + ([] if page == "all" else [page]))
    best = [float("inf")] * len(commands)
    for _ in range(rounds):
        for i, cmd in enumerate(commands):
            best[i] = min(best[i], cpu(cmd))
    row = "%-20s" % label + "".join("%10.4fs" % t for t in best)
    row += "".join("%10.2fx" % (t / best[-1]) for t in best[:-1])
    if base:
        row += "%10.2fx" % (best[0] / best[1])
    print(row, flush=True)
EOF
