// The element object's hot paths: building and re-using path data, laying
// out a text run, and converting image rows to RGB.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Filters/Filter.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/Image2RGB.h"
#include "PDF/Image/ImageBitmap.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using vqz::PDF::ElementBuilderImpl;

// One path of 256 segments per iteration, handed out and emptied as the
// reader does: the vectors keep their capacity.
void BM_ElementPathReuse(benchmark::State& state) {
    ElementBuilderImpl e;
    e.Reset();
    for (auto _ : state) {
        e.MoveTo(0, 0);
        for (int i = 0; i < 128; ++i) {
            e.LineTo(i, i + 1);
            e.CurveTo(i, 0, i + 1, 1, i + 2, 2);
        }
        e.ClosePath();
        e.PaintPath(true, true, true, true);
        benchmark::DoNotOptimize(e.GetPathPoints());
        e.PrepareNext();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ElementPathReuse);

// An 8-bit RGB image of 1024 x 256 converted row by row.
void BM_ImageRowsToRGB(benchmark::State& state) {
    vqz::SDF::SDFDoc doc;
    const int w = 1024, h = 256;
    std::string data(static_cast<size_t>(w) * h * 3, '\x7f');
    vqz::SDF::Indirect* stream = doc.CreateIndirectStream(
        reinterpret_cast<const uint8_t*>(data.data()), data.size());
    vqz::SDF::Obj* dict = stream->GetDirectObj();
    dict->PutNumber("Width", w);
    dict->PutNumber("Height", h);
    dict->PutNumber("BitsPerComponent", 8);
    dict->PutName("ColorSpace", "DeviceRGB");
    const vqz::PDF::Image image(stream);
    for (auto _ : state) {
        auto bmp = vqz::PDF::ImageToBitmap(image);
        benchmark::DoNotOptimize(bmp->GetRow(0));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ImageRowsToRGB);

} // namespace
