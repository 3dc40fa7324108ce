// The sizes the drawing front end takes each output to hold are those that
// the libraries making it take: at the edges, the libraries are asked.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>
#include <libimagequant.h>

#include <cstdint>
#include <string>

#include "PDF/Render/OutputSizeLimits.h"

namespace vqz::PDF {
namespace {

// Whether Leptonica describes an image (nothing is allocated for its pixels).
bool LeptonicaTakes(uint32_t width, uint32_t height, int depth)
{
    PIX* pix = pixCreateHeader(static_cast<l_int32>(width), static_cast<l_int32>(height), depth);
    const bool taken = pix != nullptr;
    pixDestroy(&pix);
    return taken;
}

// Whether libimagequant takes an RGBA image (its pixels are not read until
// it quantizes).
bool QuantizerTakes(uint32_t width, uint32_t height)
{
    static const uint8_t pixel[4] = {};
    liq_attr* attr = liq_attr_create();
    liq_image* image = liq_image_create_rgba(attr, pixel, static_cast<int>(width), static_cast<int>(height), 0);
    const bool taken = image != nullptr;
    if (image)
        liq_image_destroy(image);
    liq_attr_destroy(attr);
    return taken;
}

TEST(OutputSizeLimitsTest, TheReducingLibrariesTakeWhatTheOutputsAreSaidToHold)
{
    setMsgSeverity(L_SEVERITY_NONE);
    // Palettised TIFF is reduced from RGBA, 1-bit output from grey rows of
    // whole 32-bit words: the widest rows and most bytes Leptonica takes.
    const struct {
        OutputKind kind;
        int depth;
        uint32_t width, height;
    } reduced[] = {
        {OutputKind::e_tiff8, 32, 16777215, 1},   {OutputKind::e_tiff8, 32, 16777216, 1},
        {OutputKind::e_tiff8, 32, 1, 536870911},  {OutputKind::e_tiff8, 32, 1, 536870912},
        {OutputKind::e_tiff8, 32, 16777215, 32},  {OutputKind::e_tiff8, 32, 16777215, 33},
        {OutputKind::e_one_bit, 8, 67108860, 1},  {OutputKind::e_one_bit, 8, 67108861, 1},
        {OutputKind::e_one_bit, 8, 1, 536870911}, {OutputKind::e_one_bit, 8, 1, 536870912},
        {OutputKind::e_one_bit, 8, 5, 268435455}, {OutputKind::e_one_bit, 8, 5, 268435456},
    };
    for (const auto& c : reduced) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.depth));
        EXPECT_EQ(LeptonicaTakes(c.width, c.height, c.depth), OutputHolds(c.kind, c.width, c.height));
    }
    // Palettised PNG: libimagequant's widest row and most pixels (its most
    // rows, 268,435,455, would take a 2 GiB table of rows to ask about).
    const struct {
        uint32_t width, height;
    } quantized[] = {{8388607, 1}, {8388608, 1}, {536870, 1000}, {536871, 1000}, {8191, 65536}, {8192, 65536}};
    for (const auto& c : quantized) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(QuantizerTakes(c.width, c.height), OutputHolds(OutputKind::e_png8, c.width, c.height));
    }
}

} // namespace
} // namespace vqz::PDF
