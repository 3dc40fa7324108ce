/*
 * Manages one counted reference to a Leptonica image: copying clones the reference, moving takes
 * it and leaves the source empty, and destruction or Reset gives it up. The accessors test for an
 * empty handle before they ask the image anything.
 */
#include "PDF/Render/BitmapHandle.h"

#include "PDF/Render/LeptonicaAdapter.h"

#include <cstring>
#include <utility>

namespace vqz {
namespace PDF {

BitmapHandle::~BitmapHandle()
{
    Lept::Destroy(mp_pix);
}

BitmapHandle::BitmapHandle(const BitmapHandle& other) : mp_pix(Lept::Clone(other.mp_pix)) {}

BitmapHandle& BitmapHandle::operator=(const BitmapHandle& other)
{
    // The new reference is taken before Reset drops the old one, so two handles to the same image
    // can be assigned to each other.
    if (this != &other)
        Reset(Lept::Clone(other.mp_pix));
    return *this;
}

BitmapHandle::BitmapHandle(BitmapHandle&& other) noexcept : mp_pix(std::exchange(other.mp_pix, nullptr)) {}

BitmapHandle& BitmapHandle::operator=(BitmapHandle&& other) noexcept
{
    if (this != &other) {
        // The reference held so far must be dropped first, or overwriting the pointer would leak
        // it.
        Lept::Destroy(mp_pix);
        mp_pix = std::exchange(other.mp_pix, nullptr);
    }
    return *this;
}

void BitmapHandle::Reset(Pix* pix)
{
    Pix* old = std::exchange(mp_pix, pix);
    Lept::Destroy(old);
}

const uint8_t* BitmapHandle::GetData() const
{
    return mp_pix ? Lept::Data(mp_pix) : nullptr;
}

uint8_t* BitmapHandle::GetData()
{
    return mp_pix ? Lept::Data(mp_pix) : nullptr;
}

uint32_t BitmapHandle::GetStride() const
{
    return mp_pix ? Lept::WordsPerLine(mp_pix) * 4 : 0;
}

uint32_t BitmapHandle::GetWidth() const
{
    return mp_pix ? Lept::Width(mp_pix) : 0;
}

uint32_t BitmapHandle::GetHeight() const
{
    return mp_pix ? Lept::Height(mp_pix) : 0;
}

uint32_t BitmapHandle::GetDepth() const
{
    return mp_pix ? Lept::Depth(mp_pix) : 0;
}

uint32_t BitmapHandle::GetPaletteSize() const
{
    return mp_pix ? Lept::PaletteSize(mp_pix) : 0;
}

void BitmapHandle::GetPaletteEntry(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    // The outputs are set to black on failure, so the caller never reads unset values.
    if (!mp_pix || !Lept::PaletteEntry(mp_pix, index, red, green, blue))
        red = green = blue = 0;
}

void BitmapHandle::GetPaletteTable(uint8_t table[768]) const
{
    std::memset(table, 0, 768);
    const uint32_t n = GetPaletteSize();
    // The cap of 256 keeps a larger map from writing past the 768 bytes.
    for (uint32_t i = 0; i < n && i < 256; ++i)
        GetPaletteEntry(i, table[3 * i], table[3 * i + 1], table[3 * i + 2]);
}

} // namespace PDF
} // namespace vqz
