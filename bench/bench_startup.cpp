// Start-up cost of the converter: whole imprillo processes, each writing a
// blank one-inch page as raw pixels at 72 dpi, timed by the CPU time (user +
// system) each child used, which other loads on the machine disturb far less
// than wall time. Also counts the child's page faults, most of which are the
// loader's and the heap's first touches. IMPRILLO=<program> times another
// build of the program instead (for before/after figures).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One blank page of 72 x 72 points.
std::string BlankPdf()
{
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

void BM_BlankPageProcess(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_startup";
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "blank.pdf").string();
    std::ofstream(input, std::ios::binary) << BlankPdf();
    const char* const other = std::getenv("IMPRILLO");
    std::vector<std::string> args = {other != nullptr ? other : IMPRILLO_EXE, "--verb", "0", "-f", "raw", "-d", "72", "-a", "1",
                                     "-o", (folder / "out").string(), input};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    long faults = 0;
    for (auto _ : state) {
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("imprillo did not run");
            break;
        }
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        state.SetIterationTime(Seconds(after.ru_utime) - Seconds(before.ru_utime) + Seconds(after.ru_stime) -
                               Seconds(before.ru_stime));
        faults += after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BlankPageProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
