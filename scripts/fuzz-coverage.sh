#!/usr/bin/env bash
# Line coverage of the page-drawing fuzz target over a corpus: the corpus is
# replayed once through the target built with clang's source-based coverage
# (no sanitizers), and the covered share of the lines of the large-page
# code is printed per file (the reductions of png8, tif8 and 1-bit output,
# the pattern route, bands, windows and row pieces, glyph batches).
#
#   scripts/fuzz-coverage.sh [--baseline REV] CORPUS_FOLDER...
#
# With --baseline, the target's source at git revision REV is built beside
# it over the same library and replays the same corpus: a second column of
# figures. Builds in build-coverage/ (COVERAGE_BUILD_DIR overrides;
# BUILD_JOBS sets the build's parallelism, REPLAY_JOBS the number of
# replaying processes, 3 each by default); the merged profiles and the full
# reports are left there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${COVERAGE_BUILD_DIR:-"$root/build-coverage"}
build_jobs=${BUILD_JOBS:-3}
replay_jobs=${REPLAY_JOBS:-3}
baseline=
if [ "${1:-}" = --baseline ]; then
    baseline=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: fuzz-coverage.sh [--baseline REV] CORPUS_FOLDER..." >&2
    exit 2
fi

# The files measured, under src/PDF/Render.
files=(
    ColourHistogram.cpp OctreeReduction.cpp PaletteImage.cpp BitmapReduction.cpp PDFDraw.cpp
    PDFAGG/RenderPattern.cpp PDFAGG/BandedRasterizer.cpp PDFAGG/GlyphRunMasks.h PDFAGG/RenderPageText.cpp
)

mkdir -p "$build_dir"
baseline_flag=()
if [ -n "$baseline" ]; then
    git -C "$root" show "$baseline:fuzz/RenderPageFuzzer.cpp" > "$build_dir/RenderPageFuzzerBaseline.cpp"
    baseline_flag=(-DRENDER_FUZZER_BASELINE="$build_dir/RenderPageFuzzerBaseline.cpp")
fi
cmake -S "$root/fuzz" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
    -DCMAKE_C_FLAGS_RELEASE=-O1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZ_COVERAGE=ON \
    "${baseline_flag[@]}" >/dev/null
targets=(render_page_fuzzer)
[ -n "$baseline" ] && targets+=(render_page_fuzzer_baseline)
cmake --build "$build_dir" --target "${targets[@]}" -j "$build_jobs"

# The inputs of all folders, once each (a folder may hold links).
list="$build_dir/inputs.txt"
find -L "$@" -type f ! -name '*.md' -print0 > "$list"
echo "fuzz-coverage: $(tr -cd '\0' < "$list" | wc -c) inputs" >&2

export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}
declare -A covered
for target in "${targets[@]}"; do
    rm -rf "$build_dir/profiles-$target" && mkdir -p "$build_dir/profiles-$target"
    # One process per 50 inputs: a crash or a time-out loses only its part.
    xargs -0 -n 50 -P "$replay_jobs" < "$list" sh -c '
        out=$1; shift
        LLVM_PROFILE_FILE="$out/%p.profraw" "$@" -runs=1 -timeout=120 -rss_limit_mb=4096 \
            >/dev/null 2>&1 || echo "fuzz-coverage: a part ended with status $?" >&2' _ \
        "$build_dir/profiles-$target" "$build_dir/$target"
    llvm-profdata merge -sparse "$build_dir/profiles-$target"/*.profraw -o "$build_dir/$target.profdata"
    llvm-cov report "$build_dir/$target" -instr-profile="$build_dir/$target.profdata" \
        > "$build_dir/$target-report.txt"
    for f in "${files[@]}"; do
        # Columns: file, regions, missed, cover, functions, missed, executed,
        # lines, missed lines, line cover, ...
        covered[$target,$f]=$(awk -v f="src/PDF/Render/$f" 'index($1, f) && substr($1, length($1) - length(f) + 1) == f \
            { printf "%s of %s", $10, $8; exit }' "$build_dir/$target-report.txt")
    done
done

header="file"
[ -n "$baseline" ] && header+=" | lines covered at $baseline"
header+=" | lines covered now"
echo "$header"
for f in "${files[@]}"; do
    row="$f"
    [ -n "$baseline" ] && row+=" | ${covered[render_page_fuzzer_baseline,$f]:-not built in}"
    row+=" | ${covered[render_page_fuzzer,$f]:-not built in}"
    echo "$row"
done
