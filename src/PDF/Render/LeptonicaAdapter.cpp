#include "PDF/Render/LeptonicaAdapter.h"

#include "Common/Exception.h"

#include <leptonica/allheaders.h>

#include <mutex>

namespace vqz {
namespace PDF {
namespace Lept {

namespace {

// Leptonica prints its error reports to stderr; a converter that prints to
// the console must not show them. Failures still reach the caller as null
// results, which the callers turn into exceptions.
void DropMessage(const char*) {}

void Silence()
{
    static std::once_flag once;
    std::call_once(once, [] { leptSetStderrHandler(DropMessage); });
}

} // namespace

Pix* WrapRows(uint8_t* data, uint32_t width, uint32_t height, uint32_t depth, uint64_t stride)
{
    Silence();
    VQZ_CHECK(data != nullptr, "No pixel rows to describe");
    VQZ_CHECK(depth == 1 || depth == 8 || depth == 32, "Unsupported bitmap depth %u", depth);
    VQZ_CHECK(width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX, "Bad image dimensions");
    VQZ_CHECK(stride % 4 == 0, "The row stride %llu is not a multiple of 4", static_cast<unsigned long long>(stride));
    const uint64_t row_bits = static_cast<uint64_t>(width) * depth;
    VQZ_CHECK(stride * 8 >= row_bits, "The row stride %llu is shorter than a row", static_cast<unsigned long long>(stride));
    // stride <= kMaxImageBytes / height keeps stride * height in range.
    VQZ_CHECK(stride <= kMaxImageBytes / height, "Bad image dimensions: the bitmap is too large to reduce");

    Pix* pix = pixCreateHeader(static_cast<l_int32>(width), static_cast<l_int32>(height), static_cast<l_int32>(depth));
    VQZ_CHECK(pix != nullptr, "Unable to describe the bitmap");
    pixSetWpl(pix, static_cast<l_int32>(stride / 4));
    pixSetData(pix, reinterpret_cast<l_uint32*>(data));
    return pix;
}

void ReleaseWrapped(Pix* pix) noexcept
{
    if (!pix)
        return;
    pixSetData(pix, nullptr);
    pixDestroy(&pix);
}

void EndianSwap(Pix* pix)
{
    VQZ_CHECK(pixEndianByteSwap(pix) == 0, "Unable to reorder the bitmap's bytes");
}

Pix* ThresholdToBinary(Pix* pix, int threshold)
{
    Silence();
    return pixThresholdToBinary(pix, threshold);
}

Pix* DitherToBinary(Pix* pix)
{
    Silence();
    return pixDitherToBinary(pix);
}

Pix* OctreeQuantByPopulation(Pix* pix, int level, bool dither)
{
    Silence();
    return pixOctreeQuantByPopulation(pix, level, dither ? 1 : 0);
}

Pix* ConvertTo8(Pix* pix)
{
    Silence();
    return pixConvertTo8(pix, 1);
}

Pix* Clone(Pix* pix)
{
    return pix ? pixClone(pix) : nullptr;
}

void Destroy(Pix* pix) noexcept
{
    if (pix)
        pixDestroy(&pix);
}

uint32_t Width(const Pix* pix)
{
    return static_cast<uint32_t>(pixGetWidth(pix));
}

uint32_t Height(const Pix* pix)
{
    return static_cast<uint32_t>(pixGetHeight(pix));
}

uint32_t Depth(const Pix* pix)
{
    return static_cast<uint32_t>(pixGetDepth(pix));
}

uint32_t WordsPerLine(const Pix* pix)
{
    return static_cast<uint32_t>(pixGetWpl(pix));
}

uint8_t* Data(Pix* pix)
{
    return reinterpret_cast<uint8_t*>(pixGetData(pix));
}

uint32_t PaletteSize(Pix* pix)
{
    PIXCMAP* cmap = pixGetColormap(pix);
    return cmap ? static_cast<uint32_t>(pixcmapGetCount(cmap)) : 0;
}

bool PaletteEntry(Pix* pix, uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    PIXCMAP* cmap = pixGetColormap(pix);
    if (!cmap || index >= static_cast<uint32_t>(pixcmapGetCount(cmap)))
        return false;
    l_int32 r = 0, g = 0, b = 0;
    if (pixcmapGetColor(cmap, static_cast<l_int32>(index), &r, &g, &b) != 0)
        return false;
    red = static_cast<uint8_t>(r);
    green = static_cast<uint8_t>(g);
    blue = static_cast<uint8_t>(b);
    return true;
}

} // namespace Lept
} // namespace PDF
} // namespace vqz
