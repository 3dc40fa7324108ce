// Transparency and tiling patterns drawn through the page renderer on a
// letter page at 300 dpi: four transparency groups nested one in another
// (each with its own opacity, the innermost a knockout group under a soft
// mask), and a page filled with a small tiling pattern.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "PageRenderLoop.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

// A letter page with `resources`, `content` and the streams `objects`
// (dictionary, data) numbered from 5.
std::string WritePage(test::ScratchDir& dir, const std::string& resources, const std::string& content,
                      const std::vector<std::pair<std::string, std::string>>& objects)
{
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources +
                " >> /Contents 4 0 R >>");
    b.AddStream("", content);
    for (const auto& [dict, data] : objects)
        b.AddStream(dict, data);
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    const std::string path = dir.File("page.pdf");
    test::WriteFileBytes(path, b.Build().bytes);
    return path;
}

using bench::RenderFirstPage;

void BM_NestedGroups300(benchmark::State& state)
{
    test::ScratchDir dir;
    const std::string gs = "/ExtGState << /H << /ca 0.8 /BM /Multiply >> /M << /SMask << /S /Luminosity /G 9 0 R >> >> >>";
    std::vector<std::pair<std::string, std::string>> objects;
    // Groups 5..8, each drawing a rectangle and the next group.
    for (int i = 0; i < 4; ++i) {
        const int inset = 40 * i;
        std::string content = std::to_string(0.2 * i) + " 0.5 " + std::to_string(1 - 0.2 * i) + " rg " +
                              std::to_string(inset) + " " + std::to_string(inset) + " " +
                              std::to_string(612 - 2 * inset) + " " + std::to_string(792 - 2 * inset) + " re f";
        content += i < 3 ? " /H gs /G Do" : " /M gs 0 0 1 rg 100 100 400 600 re f";
        const std::string group = i == 3 ? "/Group << /S /Transparency /K true /I true >>" : "/Group << /S /Transparency >>";
        objects.emplace_back("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + group + " /Resources << " + gs +
                                 " /XObject << /G " + std::to_string(6 + i) + " 0 R >> >>",
                             content);
    }
    objects.emplace_back("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS "
                         "/DeviceRGB >>",
                         "1 g 0 0 306 792 re f 0.5 g 306 0 306 792 re f");
    const std::string path = WritePage(dir, gs + " /XObject << /G 5 0 R >>", "/H gs /G Do", objects);
    RenderFirstPage(state, path, 300);
}
BENCHMARK(BM_NestedGroups300)->Unit(benchmark::kMillisecond);

void BM_TilingPatternPage300(benchmark::State& state)
{
    test::ScratchDir dir;
    const std::string path =
        WritePage(dir, "/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 612 792 re f",
                  {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 /Resources << >>",
                    "1 0 0 rg 0 0 6 6 re f 0 0 1 rg 6 6 m 12 9 l 6 12 l f"}});
    RenderFirstPage(state, path, 300);
}
BENCHMARK(BM_TilingPatternPage300)->Unit(benchmark::kMillisecond);

} // namespace
