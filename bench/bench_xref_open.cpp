// Opening a generated 1,000-page document and loading every object: the
// cross-reference table, the object parser and, in the second form, object
// streams and a cross-reference stream. Reports objects per second.
// HostileRunOpen opens a damaged file holding long runs of opening brackets:
// its time must grow linearly with the run length. KeptFuzzInputOpen runs
// the fuzzing harness over the slow inputs fuzzing left behind: each must
// stay well under 2 s per megabyte.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"
#include "../fuzz/FuzzOneInput.h"

namespace {

constexpr int kPages = 1000;

// Catalog 1, page tree 2, then per page a page dictionary and its content
// stream. With `compressed` the page dictionaries go into object streams of
// 100 objects and the table is a cross-reference stream.
std::string MakeDocument(bool compressed) {
    std::string f = "%PDF-1.7\n";
    const int count = 2 + 2 * kPages;
    std::vector<size_t> offsets(count + 1, 0);
    std::vector<std::pair<int, int>> in_stream(count + 1, {0, 0});  // stream, index
    auto add = [&](int num, const std::string& body) {
        offsets[num] = f.size();
        f += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (int p = 0; p < kPages; ++p)
        kids += std::to_string(3 + 2 * p) + " 0 R ";
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>");
    auto page = [](int p) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
               std::to_string(4 + 2 * p) + " 0 R /Resources << >> >>";
    };
    for (int p = 0; p < kPages; ++p) {
        const std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p) + ") Tj ET";
        add(4 + 2 * p, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                           "\nendstream");
    }
    int next = count + 1;
    if (!compressed) {
        for (int p = 0; p < kPages; ++p)
            add(3 + 2 * p, page(p));
        const size_t xref = f.size();
        f += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f\r\n";
        char line[32];
        for (int i = 1; i <= count; ++i) {
            std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offsets[i]);
            f += line;
        }
        f += "trailer\n<< /Size " + std::to_string(count + 1) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return f;
    }
    offsets.resize(count + kPages / 100 + 2, 0);
    in_stream.resize(offsets.size(), {0, 0});
    for (int first = 0; first < kPages; first += 100) {
        std::string header, objects;
        for (int p = first; p < first + 100 && p < kPages; ++p) {
            header += std::to_string(3 + 2 * p) + " " + std::to_string(objects.size()) + " ";
            objects += page(p) + "\n";
            in_stream[3 + 2 * p] = {next, p - first};
        }
        add(next, "<< /Type /ObjStm /N 100 /First " + std::to_string(header.size()) +
                      " /Length " + std::to_string(header.size() + objects.size()) +
                      " >>\nstream\n" + header + objects + "\nendstream");
        ++next;
    }
    std::string data;
    auto entry = [&](int type, uint32_t f2, int f3) {
        data += char(type);
        for (int s = 24; s >= 0; s -= 8)
            data += char((f2 >> s) & 0xFF);
        data += char(f3 >> 8);
        data += char(f3 & 0xFF);
    };
    entry(0, 0, 65535);
    for (int i = 1; i < next; ++i) {
        if (in_stream[i].first)
            entry(2, static_cast<uint32_t>(in_stream[i].first), in_stream[i].second);
        else
            entry(1, static_cast<uint32_t>(offsets[i]), 0);
    }
    const size_t xref = f.size();
    entry(1, static_cast<uint32_t>(xref), 0);
    f += std::to_string(next) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(next + 1) +
         " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return f;
}

// Opens `bytes` and loads every object (one that fails to load is passed
// over); returns the number of table entries after the first.
int64_t OpenAndLoad(const std::string& bytes, bool* rebuilt = nullptr) {
    auto input = std::make_unique<vqz::Filters::MemoryFilter>(bytes.size(), true);
    std::memcpy(input->Begin(), bytes.data(), bytes.size());
    vqz::SDF::DocImpl doc(nullptr, std::move(input), true);
    if (rebuilt)
        *rebuilt = doc.IsXRefRebuilt();
    int64_t objects = 0;
    for (uint32_t i = 1; i < doc.GetXRefSize(); ++i, ++objects) {
        vqz::SDF::Indirect* e = doc.GetObj(i);
        try {
            if (e && !e->IsFree())
                benchmark::DoNotOptimize(e->GetDirectObj());
        } catch (const vqz::Common::Exception&) {
        }
    }
    return objects;
}

void OpenAndLoadAll(benchmark::State& state) {
    const std::string bytes = MakeDocument(state.range(0) != 0);
    int64_t objects = 0;
    for (auto _ : state) {
        bool rebuilt = false;
        objects += OpenAndLoad(bytes, &rebuilt);
        if (rebuilt)
            state.SkipWithError("the generated file needed the rebuild");
    }
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
}
BENCHMARK(OpenAndLoadAll)->Arg(0)->Arg(1)->ArgNames({"objstm"})->Unit(benchmark::kMillisecond);

// The same files with their tables lost: every object found by the rebuild.
void RebuildAndLoadAll(benchmark::State& state) {
    std::string bytes = MakeDocument(false);
    bytes.replace(bytes.rfind("startxref"), 9, "startxrex");
    int64_t objects = 0;
    for (auto _ : state)
        objects += OpenAndLoad(bytes);
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
}
BENCHMARK(RebuildAndLoadAll)->Unit(benchmark::kMillisecond);

// A small document without a table whose object 4 has a broken header and
// holds two runs of `n` "[" (or "<<" with `dicts`), so that the rebuild scan
// meets the runs outside any object.
std::string MakeRunDocument(int64_t n, bool dicts) {
    std::string run;
    for (int64_t i = 0; i < n; ++i)
        run += dicts ? "<<" : "[";
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
           "4 0 ob << /A " + run + " >> /B " + run + " endobj\n"
           "5 0 obj (after) endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

void HostileRunOpen(benchmark::State& state) {
    const std::string bytes = MakeRunDocument(state.range(0), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenAndLoad(bytes));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(HostileRunOpen)
    ->ArgsProduct({benchmark::CreateRange(1 << 10, 1 << 17, 4), {0}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HostileRunOpen)
    ->ArgsProduct({benchmark::CreateRange(1 << 10, 1 << 17, 4), {1}})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void KeptFuzzInputOpen(benchmark::State& state, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    if (bytes.empty()) {
        state.SkipWithError("the input is missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(vqz::fuzz::OpenLoadAndDecode(
            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

const int kRegistered = [] {
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(FOLIAN_FUZZ_DATA_DIR, ec))
        if (file.path().filename().string().rfind("slow-", 0) == 0)
            benchmark::RegisterBenchmark(("KeptFuzzInputOpen/" + file.path().filename().string()).c_str(),
                                         KeptFuzzInputOpen, file.path().string())
                ->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
