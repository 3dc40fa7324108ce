#!/usr/bin/env bash
# Fuzzes the document readers with libFuzzer and AddressSanitizer: opens the
# input as a PDF, loads every object and decodes every stream. One-off, not
# part of CI.
#
#   scripts/fuzz.sh [seconds] [jobs]
#
# Builds in build-fuzz/ (FUZZ_BUILD_DIR overrides), seeds from the public
# corpus (/work/shared/corpus, FOLIAN_CORPUS overrides) and the kept findings
# in tests/data/SDF/fuzz, and writes new inputs to build-fuzz/corpus and
# crashes to build-fuzz/findings (with several jobs the run goes on after a
# finding). Copy a crashing input into
# tests/data/SDF/fuzz once it is fixed; the test suite replays them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-1}
build_dir=${FUZZ_BUILD_DIR:-"$root/build-fuzz"}
corpus_dir=${FOLIAN_CORPUS:-/work/shared/corpus}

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
cmake --build "$build_dir" --target open_document_fuzzer -j "$(nproc)"

mkdir -p "$build_dir/corpus" "$build_dir/findings"
seeds=("$root/tests/data/SDF/fuzz")
[ -d "$corpus_dir" ] && seeds+=("$corpus_dir")
# Seeds are read from folders only; gather the corpus PDFs (at most 1 MiB
# each) into one folder of links.
seed_dir="$build_dir/seeds"
rm -rf "$seed_dir" && mkdir -p "$seed_dir"
i=0
while IFS= read -r -d '' f; do
    ln -s "$f" "$seed_dir/$i.pdf"
    i=$((i + 1))
done < <(find "${seeds[@]}" -type f \( -iname '*.pdf' -o -iname '*.bin' \) -size -1025k -print0)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
cd "$build_dir/findings"
"$build_dir/open_document_fuzzer" "$build_dir/corpus" "$seed_dir" \
    -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=4096 -timeout=30 \
    $([ "$jobs" -gt 1 ] && echo "-fork=$jobs -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1") \
    -print_final_stats=1 -artifact_prefix="$build_dir/findings/"

# The second target draws the first page of each input at a low resolution,
# from the same seeds, for as long again; new inputs go to
# build-fuzz/render-corpus and crashes to build-fuzz/findings/render-*.
cmake --build "$build_dir" --target render_page_fuzzer -j "${BUILD_JOBS:-3}"
mkdir -p "$build_dir/render-corpus"
"$build_dir/render_page_fuzzer" "$build_dir/render-corpus" "$seed_dir" \
    -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=4096 -timeout=30 \
    $([ "$jobs" -gt 1 ] && echo "-fork=$jobs -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1") \
    -print_final_stats=1 -artifact_prefix="$build_dir/findings/render-"
