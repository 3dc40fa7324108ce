// Speed of the UTF-8 <-> UTF-16 string conversions and of chained text
// formatting into an inline flex stream (no heap use expected for short keys).
#include "Common/FormatArg.h"
#include "Common/UString.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Whole chunks of 39 bytes are appended, so no multi-byte sequence is ever cut and the text stays
// valid UTF-8. The result may exceed `bytes`: a request for 64 gives two chunks, 78 bytes.
std::string MixedText(size_t bytes)
{
    const std::string chunk = "Plain ASCII text, caf\xC3\xA9, \xE2\x82\xAC 20, \xF0\x9F\x98\x80. ";
    std::string s;
    while (s.size() < bytes)
        s += chunk;
    return s;
}

void BM_UStringFromUtf8(benchmark::State& state)
{
    const std::string text = MixedText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vqz::UString(text));
    // Counts the real text length, which can be larger than the benchmark's argument.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UStringFromUtf8)->Arg(64)->Arg(64 << 10);

void BM_UStringToUtf8(benchmark::State& state)
{
    const std::string text = MixedText(static_cast<size_t>(state.range(0)));
    const vqz::UString s(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ToUtf8());
    // Counted in UTF-8 bytes, not UTF-16 units, so the rate can be compared with the opposite
    // conversion.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UStringToUtf8)->Arg(64)->Arg(64 << 10);

void BM_FormatKeyIntoFlexString(benchmark::State& state)
{
    using vqz::FormatArg;
    // Grows with every iteration, so successive keys differ in their number.
    uint32_t n = 0;
    for (auto _ : state) {
        FormatArg::FlexStorage storage;
        auto* key = FormatArg::ToFlexString(FormatArg::Text("Helvetica-Bold") + FormatArg::Text("|") +
                                                FormatArg::UInt32(++n) + FormatArg::Double(12.5) +
                                                FormatArg::Hex64(0xDEADBEEFull),
                                            &storage);
        benchmark::DoNotOptimize(key->GetBuffer().data);
        // The stream lives in `storage`, so it is destroyed in place, not deleted, before
        // `storage` goes out of scope.
        key->~FlexStringStream();
    }
}
BENCHMARK(BM_FormatKeyIntoFlexString);

} // namespace
