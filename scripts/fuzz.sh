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
# parallelism, 3 by default) and writes new inputs to build-fuzz/corpus-<target>
# and crashes, timeouts and slow inputs to build-fuzz/findings, prefixed with
# the target's name (with several
# jobs the run goes on after a finding). An input that takes longer than
# SLOW_SECONDS (2 by default) is reported and kept as slow-unit-*. Copy a
# crashing or slow input of the PDF or shading targets into the target's
# findings folder under tests/data once it is fixed; the test suite replays
# them.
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
        [ -d "$corpus_dir" ] && seeds+=("$corpus_dir")
        # The corpus PDFs of at most 1 MiB each, as links (made in one
        # process: a thousand runs of ln take minutes on a busy machine).
        find "${seeds[@]}" -type f \( -iname '*.pdf' -o -iname '*.bin' \) -size -1025k -print0 |
            python3 -c 'import os, sys
for i, f in enumerate(p for p in sys.stdin.buffer.read().split(b"\0") if p):
    os.symlink(f, os.path.join(sys.argv[1].encode(), b"%d.pdf" % i))' "$seed_dir"
    fi
}

# A finding stops one target's run (with one job), not the next target's.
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
    (cd "$build_dir/findings" &&
     FOLIAN_FUZZ_SAVE_MODE=$save_mode "$build_dir/$fuzzer" "$corpus" "$seed_dir" "${extra_seeds[@]}" \
        -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 -timeout=30 \
        -report_slow_units="$slow_seconds" \
        $([ "$jobs" -gt 1 ] && echo "-fork=$jobs -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1") \
        -print_final_stats=1 -artifact_prefix="$build_dir/findings/$target-") || status=$?
done
exit "$status"
