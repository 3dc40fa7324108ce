// The timed loop of the page-rendering benchmarks: the first page of the
// file at `path` drawn into a BGRA bitmap at `dpi`, once per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"

namespace vqz {
namespace bench {

inline void RenderFirstPage(benchmark::State& state, const std::string& path, double dpi)
{
    PDF::PDFDoc doc{UString(path)};
    PDF::Page page = doc.PageBegin().Current();
    PDF::PDFDraw draw{dpi};
    for (auto _ : state) {
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double out_dpi = 0;
        benchmark::DoNotOptimize(draw.GetBitmap(page, w, h, stride, out_dpi, PDF::PDFDraw::e_bgra));
    }
}

} // namespace bench
} // namespace vqz
