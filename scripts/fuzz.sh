#!/usr/bin/env bash
# Fuzzes with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# One-off, not part of CI.
#
#   scripts/fuzz.sh [seconds] [jobs] [pdf|document|render|font|shading|save|save-MODE]
#
# document: opens the input as a PDF, loads every object and decodes every
# stream. render: draws the first page of the input through the converter's
# drawing front end, at 18 dpi for an input that starts with "%PDF", else as
# the input's 8-byte header says (resolution, part of the page, output kind,
# budgets: see fuzz/RenderPageFuzzer.cpp). Both seed from the public corpus
# in shared/corpus beside the project (FOLIAN_CORPUS overrides) and the kept
# findings in tests/data/SDF/fuzz and tests/data/PDF/Render/fuzz; render
# also from the pages scripts/make-fuzz-seeds.py writes, with headers that
# reach the reductions of png8, tif8 and 1-bit output, windows of columns,
# row pieces, pattern cells and glyph batches. pdf (the default) runs
# document, then render, each for the given seconds. scripts/fuzz-coverage.sh
# measures what a corpus reaches.
#
# save: opens the input, saves it into memory and opens the copy again,
# loading every object and decoding every stream; a copy that was written
# but does not open without a rebuild of its cross-reference data is a
# finding. save-full, save-objstm, save-linearized and save-incremental save
# in that one way (full with a classic table, object streams, linearized, an
# incremental update); save runs the four in turn, each for the given
# seconds. Seeds as for document, findings kept in tests/data/SDF/Save/fuzz.
#
# font: loads the input as an embedded font program (its first byte picks
# the font kind) and draws and measures its glyphs. Seeds from the font
# fixtures in tests/data/Fonts and the system's Type 1 and OpenType fonts; a
# fixed finding becomes a fixture of a font test of its own.
#
# shading: reads the input as a shading dictionary followed by "stream", an
# end of line and the stream data, and asks the shading for its geometry,
# colours, meshes and patches. Seeds from tests/data/PDF/Shading/fuzz, which
# also keeps its findings.
#
# Builds in build-fuzz/ (FUZZ_BUILD_DIR overrides; BUILD_JOBS sets the build's
# parallelism, 3 by default). Runs libFuzzer's fork mode for SECONDS (the
# merge of the seeds first, then JOBS processes at a time, each fuzzing a
# few inputs of the corpus for a while), which goes on past crashes,
# time-outs and running out of memory; new inputs go to
# build-fuzz/corpus-<target>. Each finding is kept in build-fuzz/findings,
# named by the target and its kind (crash, timeout, oom, leak), with
# NAME.log, the output of the process that met it (the stack), and
# NAME.replay, the one line that runs it again. A process that failed
# outside any input leaves its log as <target>-no-input-*.log. An input
# that takes longer than SLOW_SECONDS (2 by default) is kept as
# <target>-slow-unit-*. At the end the run prints what it kept. Copy a
# crashing or slow input of the PDF or shading targets into the target's
# findings folder under tests/data once it is fixed; the test suite
# replays them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-1}
target=${3:-pdf}
build_dir=${FUZZ_BUILD_DIR:-"$root/build-fuzz"}
corpus_dir=${FOLIAN_CORPUS:-"$root/../shared/corpus"}
slow_seconds=${SLOW_SECONDS:-2}
build_jobs=${BUILD_JOBS:-3}
case "$target" in
  pdf) targets=(document render) ;;
  save) targets=(save-full save-objstm save-linearized save-incremental) ;;
  document|render|font|shading|save-full|save-objstm|save-linearized|save-incremental)
    targets=("$target") ;;
  *) echo "fuzz.sh: unknown target '$target' (pdf, document, render, font, shading, save or" \
          "save-full, save-objstm, save-linearized, save-incremental)" >&2; exit 1 ;;
esac

# clang and its runtime libraries (libFuzzer, AddressSanitizer).
need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
bash "$root/scripts/install-deps.sh"

cmake -S "$root/fuzz" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
mkdir -p "$build_dir/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# What the process keeps on purpose until it ends (fontconfig's configuration,
# loaded once) is not a leak.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}

# Seeds are read from folders only: gathers the target's seeds into one
# folder (once for the two PDF targets) and sets seed_dir to its path.
gathered=()
gather_seeds() {
    local kind=pdf
    [ "$1" = font ] || [ "$1" = shading ] && kind=$1
    seed_dir="$build_dir/seeds-$kind"
    local i=0 f byte seeds
    case " ${gathered[*]} " in *" $kind "*) return ;; esac
    gathered+=("$kind")
    rm -rf "$seed_dir" && mkdir -p "$seed_dir"
    if [ "$kind" = shading ]; then
        find "$root/tests/data/PDF/Shading/fuzz" -type f -name '*.bin' -print0 |
            python3 -c 'import os, sys
for i, f in enumerate(p for p in sys.stdin.buffer.read().split(b"\0") if p):
    os.symlink(f, os.path.join(sys.argv[1].encode(), b"%d.bin" % i))' "$seed_dir"
    elif [ "$kind" = font ]; then
        # A font seed is its kind byte followed by the program.
        seeds=("$root/tests/data/Fonts" /usr/share/fonts/type1 /usr/share/fonts/opentype)
        while IFS= read -r -d '' f; do
            case "$f" in
                *.t1) byte='\x00' ;; *.ttf) byte='\x01' ;; *.cff) byte='\x02' ;; *) byte='\x03' ;;
            esac
            { printf "$byte"; cat "$f"; } > "$seed_dir/$i.bin"
            i=$((i + 1))
        done < <(find "${seeds[@]}" -type f \( -name '*.t1' -o -name '*.ttf' -o -name '*.cff' \
                    -o -name '*.otf' \) -size -512k -print0 2>/dev/null)
    else
        seeds=("$root/tests/data/SDF/fuzz" "$root/tests/data/PDF/Render/fuzz")
        [ -d "$root/tests/data/SDF/Save/fuzz" ] && seeds+=("$root/tests/data/SDF/Save/fuzz")
        if [ -d "$corpus_dir" ]; then
            seeds+=("$corpus_dir")
        else
            echo "fuzz.sh: no corpus at $corpus_dir (FOLIAN_CORPUS names it): seeds from the project's own" \
                 "inputs only" >&2
        fi
        # The corpus PDFs of at most 1 MiB each, as links (made in one
        # process: a thousand runs of ln take minutes on a busy machine).
        find "${seeds[@]}" -type f \( -iname '*.pdf' -o -iname '*.bin' \) -size -1025k -print0 |
            python3 -c 'import os, sys
for i, f in enumerate(p for p in sys.stdin.buffer.read().split(b"\0") if p):
    os.symlink(f, os.path.join(sys.argv[1].encode(), b"%d.pdf" % i))' "$seed_dir"
    fi
}

findings="$build_dir/findings"

# The line that runs one input of the current target again, as it was run.
replay_line() {
    local line
    line=$(printf '%q ' ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="$UBSAN_OPTIONS" \
        LSAN_OPTIONS="$LSAN_OPTIONS")
    [ -n "$save_mode" ] && line+=$(printf '%q ' FOLIAN_FUZZ_SAVE_MODE="$save_mode")
    line+=$(printf '%q ' "$build_dir/$fuzzer" -rss_limit_mb=4096 -timeout=30 "$1")
    echo "${line% }"
}

# Keeps what the log $1 tells of the inputs it wrote: for each, its replay
# line beside it and, but for slow units, the stretch of the log that tells of
# it (between lines that match $2, the whole log when $2 is empty) as
# NAME.log. A process that ended with status $3 (not 0) and wrote no input
# failed outside any input: its log is kept as a finding of its own. What
# is kept is added to $kept_list.
keep_findings() {
    local log=$1 section=$2 rc=$3 unit any=0
    while IFS= read -r unit; do
        [ -f "$unit" ] || continue
        replay_line "$unit" > "$unit.replay"
        case "$unit" in
            *-slow-unit-*) ;;
            *)
                # A finding already kept (found again) keeps its first log.
                [ -f "$unit.log" ] ||
                    awk -v unit="$unit" -v section="$section" '
                        section != "" && $0 ~ section { if (hit) exit; n = 0 }
                        { lines[n++] = $0 }
                        index($0, "Test unit written to " unit) { hit = 1 }
                        END { if (hit) for (i = 0; i < n; i++) print lines[i] > (unit ".log") }' "$log"
                any=1
                ;;
        esac
        echo "$unit" >> "$kept_list"
    done < <(sed -n 's/.*Test unit written to //p' "$log")
    if [ "$rc" -ne 0 ] && [ "$any" -eq 0 ]; then
        unit="$findings/$target-no-input-$(date +%Y%m%d-%H%M%S)-$$-$RANDOM"
        cp "$log" "$unit.log"
        echo "$unit.log" >> "$kept_list"
    fi
}

# What a log says went wrong: the sanitizer's summary (the kind of fault
# and its place), else its first error line.
fault_line() {
    grep -m 1 '^SUMMARY: ' "$1" || grep -m 1 -E 'ERROR:|runtime error:' "$1" || echo "(no error line)"
}

# Prints what the run kept for the current target: each finding with its
# fault, log and replay line, then the count of each kind and of each
# fault.
summarise() {
    local f kind log n=0
    local -A kinds=() faults=()
    echo "fuzz.sh: $target: kept in $findings:"
    while IFS= read -r f; do
        case "${f##*/}" in
            *-no-input-*) kind="failure outside any input" ;;
            *-slow-unit-*) kind=slow ;;
            *-crash-*) kind=crash ;; *-timeout-*) kind=timeout ;; *-oom-*) kind=oom ;;
            *-leak-*) kind=leak ;; *) kind=other ;;
        esac
        kinds[$kind]=$((${kinds[$kind]:-0} + 1))
        if [ "$kind" = slow ]; then
            echo "  slow: $f ($(stat -c %s "$f") bytes): $(cat "$f.replay")"
            continue
        fi
        n=$((n + 1))
        log=$f.log
        [ "$kind" = "failure outside any input" ] && log=$f
        faults[$(fault_line "$log")]=$((${faults[$(fault_line "$log")]:-0} + 1))
        if [ "$kind" = "failure outside any input" ]; then
            echo "  $kind: $f"
        else
            echo "  $kind: $f ($(stat -c %s "$f") bytes)"
            # An empty input is what libFuzzer writes for a failure between
            # two inputs (in a thread that outlived its input, or at exit).
            [ -s "$f" ] || echo "    empty: the fault may lie outside any input; the log tells"
            echo "    log: $log"
            echo "    replay: $(cat "$f.replay")"
        fi
        echo "    $(fault_line "$log")"
    done < <(sort -u "$kept_list")
    [ ${#kinds[@]} -gt 0 ] || echo "  nothing"
    for kind in "${!kinds[@]}"; do echo "  $kind: ${kinds[$kind]}"; done
    for f in "${!faults[@]}"; do echo "  ${faults[$f]} x $f"; done
    # Slow inputs alone are no failure of the run.
    [ "$n" -eq 0 ] || status=1
}

status=0
for target in "${targets[@]}"; do
    case "$target" in
        document) fuzzer=open_document_fuzzer; max_len=1048576 ;;
        render) fuzzer=render_page_fuzzer; max_len=1048576 ;;
        font) fuzzer=font_program_fuzzer; max_len=524288 ;;
        shading) fuzzer=shading_fuzzer; max_len=1048576 ;;
        save-*) fuzzer=save_document_fuzzer; max_len=1048576 ;;
    esac
    # The save targets share one program; the variable picks the way of
    # saving.
    save_mode=
    case "$target" in save-*) save_mode=${target#save-} ;; esac
    cmake --build "$build_dir" --target "$fuzzer" -j "$build_jobs"
    corpus="$build_dir/corpus-$target"
    mkdir -p "$corpus"
    gather_seeds "$target"
    extra_seeds=()
    if [ "$target" = render ]; then
        extra_seeds=("$build_dir/seeds-render-made")
        rm -rf "${extra_seeds[0]}"
        python3 "$root/scripts/make-fuzz-seeds.py" "${extra_seeds[0]}"
    fi
    kept_list="$findings/.$target-kept"
    : > "$kept_list"
    started="$findings/.$target-started"
    touch "$started"
    rm -f "$findings/.$target-child-"*.log
    # libFuzzer runs every process of the run (each job of its fork mode, and
    # of the merge of the seeds) as its own first argument names it, with
    # the output going to a temporary folder that it deletes. So it runs
    # them through this script instead, which keeps the output of each that
    # fails.
    runner="$build_dir/.run-$target"
    cat > "$runner" <<EOF
#!/usr/bin/env bash
log=\$(mktemp "$findings/.$target-child-XXXXXX.log")
rc=0
FOLIAN_FUZZ_SAVE_MODE=$save_mode "$build_dir/$fuzzer" "\$@" > "\$log" 2>&1 || rc=\$?
cat "\$log"
[ "\$rc" -ne 0 ] || rm -f "\$log"
exit "\$rc"
EOF
    chmod +x "$runner"
    rc=0
    (cd "$findings" &&
     exec -a "$runner" "$build_dir/$fuzzer" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        "$corpus" "$seed_dir" "${extra_seeds[@]}" -max_total_time="$seconds" -max_len="$max_len" \
        -rss_limit_mb=4096 -timeout=30 -report_slow_units="$slow_seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/$target-") || rc=$?
    [ "$rc" -eq 72 ] && echo "fuzz.sh: $target: interrupted" >&2
    for log in "$findings/.$target-child-"*.log; do
        [ -f "$log" ] || continue
        keep_findings "$log" "" 1
        rm -f "$log"
    done
    # Slow inputs of processes that went on (whose logs are gone).
    while IFS= read -r -d '' unit; do
        replay_line "$unit" > "$unit.replay"
        echo "$unit" >> "$kept_list"
    done < <(find "$findings" -maxdepth 1 -type f -name "$target-slow-unit-*" ! -name '*.replay' \
                -newer "$started" -print0)
    summarise
done
exit "$status"
