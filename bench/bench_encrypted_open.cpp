// Opening an AES-256 (revision 6) document with its user password and reading
// a 50 MB stream of it, decrypted. The encrypted file is made once with qpdf
// (installed with the project's dependencies); without qpdf the benchmarks
// report an error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

constexpr size_t kStreamBytes = 50 * 1024 * 1024;

// A one-page document whose content stream has kStreamBytes bytes (no
// filter), encrypted with AES-256, user password "user".
const std::string& EncryptedDocument() {
    // Runs once per process, and a failure is kept too: the empty string then tells both
    // benchmarks that there is no document.
    static const std::string bytes = [] {
        namespace fs = std::filesystem;
        // The process id keeps simultaneous runs from sharing a folder.
        const fs::path dir = fs::temp_directory_path() /
                             ("bench-encrypted-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::string f = "%PDF-1.7\n";
        // Indexed by object number. Slot 0 stays unused, because the entry of object 0 is written
        // out literally below.
        std::string offsets[5];
        auto add = [&](int num, const std::string& body) {
            char line[32];
            // Formatted before the body is appended, while f.size() is still the offset at which
            // the object starts: object 1 follows the 9-byte header, giving 0000000009. With its
            // two-byte line end each entry has exactly the 20 bytes the format demands.
            std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", f.size());
            offsets[num] = line;
            f += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
        };
        add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        std::string data(kStreamBytes, '\0');
        uint32_t x = 12345;
        for (char& c : data) {
            // The top byte of the generator is used because the low bits of a power-of-two
            // generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        // Length counts the data alone, without the line ends after "stream" and before
        // "endstream".
        add(4, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
        // Taken before the table is appended, since startxref has to give the offset of the word
        // "xref".
        const size_t xref = f.size();
        f += "xref\n0 5\n0000000000 65535 f\r\n";
        for (int i = 1; i <= 4; ++i)
            f += offsets[i];
        f += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
             "\n%%EOF\n";
        const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before qpdf opens it.
        std::ofstream(in, std::ios::binary) << f;
        // Stream compression is turned off so that reading the stream measures decryption and not
        // inflation as well.
        const std::string command = "qpdf --object-streams=disable --compress-streams=n "
                                    "--encrypt user owner 256 -- '" +
                                    in.string() + "' '" + out.string() + "' >/dev/null 2>&1";
        std::string result;
        // Only exit status 0 counts; qpdf ending with an error or a warning leaves the result
        // empty.
        if (std::system(command.c_str()) == 0) {
            std::ifstream file(out, std::ios::binary);
            result.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        fs::remove_all(dir);
        return result;
    }();
    return bytes;
}

// The document reads from `bytes` directly, so the string has to outlive it; the callers pass the
// static one. Returns null when the password is refused.
std::unique_ptr<vqz::SDF::SDFDoc> Open(const std::string& bytes) {
    // Read in place: the open, not a copy of the file, is measured.
    auto input = std::make_unique<vqz::Filters::ExtBufInputFilter>(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    auto doc = std::make_unique<vqz::SDF::SDFDoc>(std::move(input), true);
    if (!doc->GetImpl().InitStdSecurityHandler(vqz::UString("user")))
        return nullptr;
    return doc;
}

void OpenRevision6(benchmark::State& state) {
    const std::string& bytes = EncryptedDocument();
    if (bytes.empty()) {
        state.SkipWithError("qpdf could not make the encrypted document");
        return;
    }
    for (auto _ : state) {
        // The document is local to the iteration, so destroying it is timed along with opening it.
        auto doc = Open(bytes);
        if (!doc) {
            state.SkipWithError("the user password was refused");
            return;
        }
        benchmark::DoNotOptimize(doc.get());
    }
}
BENCHMARK(OpenRevision6)->Unit(benchmark::kMillisecond);

void Decrypt50MBStream(benchmark::State& state) {
    const std::string& bytes = EncryptedDocument();
    // Opened once outside the loop, so the password check does not count toward the stream's
    // throughput.
    auto doc = bytes.empty() ? nullptr : Open(bytes);
    if (!doc) {
        state.SkipWithError("the encrypted document did not open");
        return;
    }
    vqz::SDF::DocImpl& impl = doc->GetImpl();
    vqz::SDF::Obj* page = impl.GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0);
    vqz::SDF::Obj* stream = page->FindObj("Contents");
    uint64_t total = 0;
    for (auto _ : state) {
        // A new decoded stream per iteration starts again at the first byte. It is declared before
        // the reader that refers to it, and so is destroyed after it.
        std::unique_ptr<vqz::Filters::Filter> data = stream->GetDirectObj()->GetDecodedStream();
        vqz::Filters::FilterReader reader(*data);
        static uint8_t chunk[1 << 16];
        uint64_t n = 0, got;
        while ((got = reader.Read(chunk, sizeof chunk)) > 0)
            n += got;
        // A short read would report a throughput for bytes never delivered, so anything other than
        // 52,428,800 bytes ends the run with an error.
        if (n != kStreamBytes) {
            state.SkipWithError("the stream did not read back whole");
            return;
        }
        total += n;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(Decrypt50MBStream)->Unit(benchmark::kMillisecond);

} // namespace
