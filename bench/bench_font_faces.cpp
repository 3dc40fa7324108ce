// Fonts that stand in with the same installed file: 20 non-embedded
// Helvetica fonts (each its own font dictionary, as in 20 documents) made
// and asked for one glyph each, with the stand-in faces shared between
// fonts and with every font opening its own. Reports the time per font and
// the heap that the 20 live fonts hold.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/SharedFaceFiles.h"
#include "PDF/Folian.h"
#include "PDF/Font/Font.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace vqz;

constexpr int kFonts = 20;

void DrawWithFreshFonts(benchmark::State& state, bool sharing) {
    Folian::Initialize();
    FontSupport::SharedFaceFiles::SetSharing(sharing);
    FontSupport::SharedFaceFiles::Clear();
    double held = 0;
    for (auto _ : state) {
        SDF::SDFDoc doc;
        std::vector<PDF::Font> fonts;
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < kFonts; ++i) {
            SDF::Indirect* dict = doc.CreateIndirectNull();
            dict->SetObj(new SDF::Dict(), true);
            dict->PutName("Type", "Font");
            dict->PutName("Subtype", "Type1");
            dict->PutName("BaseFont", "Helvetica");
            fonts.emplace_back(dict);
            std::vector<uint8_t> ops;
            std::vector<double> points;
            fonts.back().GetGlyphPath('A', ops, points, true);
            benchmark::DoNotOptimize(points.data());
        }
        held = static_cast<double>(mallinfo2().uordblks - before);
    }
    state.counters["fonts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFonts,
                           benchmark::Counter::kIsRate);
    state.counters["heap_per_font_KB"] = held / kFonts / 1024;
    FontSupport::SharedFaceFiles::SetSharing(true);
}

void BM_StandInFacesShared(benchmark::State& state) { DrawWithFreshFonts(state, true); }
void BM_StandInFacesOwn(benchmark::State& state) { DrawWithFreshFonts(state, false); }

BENCHMARK(BM_StandInFacesShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandInFacesOwn)->Unit(benchmark::kMillisecond);

} // namespace
