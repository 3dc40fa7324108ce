// Reading a 200 MB file sequentially: through a file filter, through a mapped
// file, and with a plain fread loop as the baseline. The file is generated
// once in the temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Filters/MappedFile.h"
#include "Filters/StdFile.h"
#include "Platform/Platform.h"

namespace {

// 209,715,200 bytes, a whole number of the 1 MiB blocks written below, so the loop ends after
// exactly 200 blocks.
constexpr size_t kFileSize = 200u << 20;

class BenchFile {
public:
    BenchFile() {
        // The process id keeps simultaneous runs from writing to the same file.
        m_path = vqz::Platform::TempDirectory() + "/imprillo_bench_read_" +
                 std::to_string(vqz::Platform::CurrentProcessId()) + ".bin";
        FILE* f = std::fopen(m_path.c_str(), "wb");
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131 + 7);
        // `f` is part of the condition so that a failed open skips the writing.
        for (size_t done = 0; f && done < kFileSize; done += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        if (f) std::fclose(f);
    }
    ~BenchFile() { unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const BenchFile& File() {
    // Constructed on the first call and shared by the three benchmarks; its destructor deletes the
    // file when the program exits.
    static BenchFile file;
    return file;
}

// Walks every window of a filter, touching each byte once.
uint64_t Drain(vqz::Filters::Filter& f) {
    uint64_t sum = 0;
    // A size of zero means the end of the data. The pointer from Begin() is used only until
    // Consume(), which releases the window and moves on.
    for (uint64_t n; (n = f.Size()) != 0;) {
        const uint8_t* p = f.Begin();
        // Reading each byte matters for the mapped file, whose pages are loaded only when touched;
        // without it hardly any reading would be measured.
        for (uint64_t i = 0; i < n; ++i) sum += p[i];
        f.Consume(n);
    }
    return sum;
}

void BM_FreadLoop(benchmark::State& state) {
    std::vector<uint8_t> buf(65536);
    for (auto _ : state) {
        FILE* f = std::fopen(File().Path().c_str(), "rb");
        uint64_t sum = 0;
        // Reads 64 KiB at a time and sums the bytes as Drain does, so the baseline carries the
        // same per-byte work as the filters.
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) != 0;)
            for (size_t i = 0; i < n; ++i) sum += buf[i];
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_StdFileFilter(benchmark::State& state) {
    for (auto _ : state) {
        // A new filter per iteration starts at the beginning of the file, so opening and closing
        // are timed here as in the fread loop.
        vqz::Filters::StdFile f(File().Path().c_str());
        benchmark::DoNotOptimize(Drain(f));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_MappedFileFilter(benchmark::State& state) {
    for (auto _ : state) {
        vqz::Filters::MappedFile f{vqz::UString(File().Path())};
        benchmark::DoNotOptimize(Drain(f));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

BENCHMARK(BM_FreadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFileFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedFileFilter)->Unit(benchmark::kMillisecond);

} // namespace
