#include "PDF/Render/PDFRasterizer.h"

#include "Common/Exception.h"
#include "PDF/Page.h"

namespace vqz {
namespace PDF {

// The page renderer is not linked in yet: the holder keeps no rasterizer and
// every render reports that drawing is not available, so that no blank page
// is ever written as if it had been drawn.
class RasterizerBase {};
class IElementReader {
public:
    virtual ~IElementReader() = default;
};

PDFRasterizer::PDFRasterizer() = default;

PDFRasterizer::~PDFRasterizer()
{
    mp_impl.reset();
    mp_reader.reset();
}

void PDFRasterizer::Rasterize(const Page&, uint8_t*, uint32_t, uint32_t, int64_t, int, bool,
                              const Common::Matrix2D&, const uint8_t*)
{
    VQZ_THROW("Page rendering is not supported yet");
}

void PDFRasterizer::SetCaching(bool) {}
void PDFRasterizer::SetDrawAnnotations(bool) {}
void PDFRasterizer::SetBackgroundColor(uint8_t, uint8_t, uint8_t, uint8_t) {}

RasterizerBase& PDFRasterizer::GetImpl()
{
    VQZ_CHECK(mp_impl != nullptr, "Page rendering is not supported yet");
    return *mp_impl;
}

} // namespace PDF
} // namespace vqz
