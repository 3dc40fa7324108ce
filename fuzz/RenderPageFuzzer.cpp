// libFuzzer entry: any bytes as a PDF file whose first page is drawn at a
// low resolution, through the same drawing front end as the converter. SDK
// exceptions are expected and swallowed; what the fuzzer looks for is a
// crash, a hang or memory that is not bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

// 18 dpi, and limits far below the converter's: a page that would need
// more is refused, as the converter would refuse a larger one.
constexpr double kDpi = 18;
constexpr uint64_t kMaxPixels = uint64_t{1} << 22;
constexpr uint64_t kMemoryBudget = uint64_t{64} << 20;

void RenderFirstPage(const uint8_t* data, size_t size)
{
    using namespace vqz;
    try {
        auto input = std::make_unique<Filters::MemoryFilter>(size, true);
        if (size > 0)
            std::memcpy(input->Begin(), data, size);
        PDF::PDFDoc doc(std::make_unique<SDF::SDFDoc>(std::move(input), false));
        doc.RepairRoot();
        if (!doc.GetSDFDoc().GetImpl().InitSecurityHandler(false))
            return;  // a password is needed
        if (doc.GetPageCount() < 1)
            return;
        const PDF::Page page = *doc.GetPageIterator(1);
        PDF::PDFDraw draw(kDpi);
        draw.m_max_pixels = kMaxPixels;
        draw.m_memory_budget = kMemoryBudget;
        uint32_t width = 0;
        uint32_t height = 0;
        uint64_t stride = 0;
        double dpi = 0;
        draw.GetBitmap(page, width, height, stride, dpi, PDF::PDFDraw::e_bgra);
    } catch (const Common::Exception&) {
        // A document or page that cannot be drawn: a clear error, which is fine.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = [] {
        vqz::Folian::Initialize();
        return true;
    }();
    (void)initialized;
    RenderFirstPage(data, size);
    return 0;
}
