// Flate decoding through the decode chain (a memory source, the chain
// builder's FlateDecode, read window by window) against bare zlib inflate of
// the same data into a 4 KiB buffer. The chain should stay close to zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "Filters/MemoryFilter.h"
#include "SDF/Name.h"
#include "SDF/StreamDecodeFilter.h"

namespace {

// 8 MiB of text-like data that compresses about as well as page content.
const std::string& Compressed() {
    static const std::string z = [] {
        std::string data;
        for (unsigned i = 0; data.size() < (8u << 20); ++i)
            data += "q 1 0 0 1 " + std::to_string(i % 613) + " " + std::to_string(i * 7 % 791) +
                    " cm /Im" + std::to_string(i % 17) + " Do Q\n";
        uLongf size = compressBound(data.size());
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
        out.resize(size);
        return out;
    }();
    return z;
}

void BM_ChainFlateDecode(benchmark::State& state) {
    const std::string& z = Compressed();
    const vqz::SDF::Name flate("FlateDecode");
    uint64_t total = 0;
    for (auto _ : state) {
        auto src = std::make_unique<vqz::Filters::MemoryFilter>(z.size(), true);
        std::memcpy(src->Begin(), z.data(), z.size());
        auto chain = vqz::SDF::StreamCreateDecodeFilter(&flate, nullptr, std::move(src), nullptr);
        for (uint64_t n; (n = chain->Size()) > 0;) {
            benchmark::DoNotOptimize(chain->Begin());
            chain->Consume(n);
            total += n;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_ChainFlateDecode)->Unit(benchmark::kMillisecond);

void BM_BareInflate(benchmark::State& state) {
    const std::string& z = Compressed();
    unsigned char out[4096];
    uint64_t total = 0;
    for (auto _ : state) {
        std::string copy = z;  // the chain copies its input too
        z_stream s{};
        inflateInit(&s);
        s.next_in = reinterpret_cast<Bytef*>(copy.data());
        s.avail_in = static_cast<uInt>(copy.size());
        int r = Z_OK;
        while (r == Z_OK) {
            s.next_out = out;
            s.avail_out = sizeof out;
            r = inflate(&s, Z_NO_FLUSH);
            benchmark::DoNotOptimize(out);
            total += sizeof out - s.avail_out;
        }
        inflateEnd(&s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);

} // namespace
