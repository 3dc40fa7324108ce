// The palette cache: entries through the colour space (blue-green-red order),
// the stand-ins without one, the tint form and one conversion per index.
#include <gtest/gtest.h>

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/IndexedPaletteCache.h"
#include "SDF/SDFDoc.h"

namespace vqz::PDF {
namespace {

// Looks up single palette indices and compares the bytes stored for them. EntryOf copies
// GetEntrySize bytes from the pointer Lookup returns, so it must not be used on the tint form,
// where that pointer is null. Caches are built for 1, 3 or 4 output channels, with a real colour
// space, without one, or with a counting one that shows how often a conversion runs.
std::vector<int> EntryOf(IndexedPaletteCache& c, uint8_t i) {
    const uint8_t* e = c.Lookup(i);
    return std::vector<int>(e, e + c.GetEntrySize());
}

TEST(IndexedPaletteCache, IndexedSpaceEntriesPerOutput) {
    SDF::SDFDoc doc;
    // Entry 5 is pure red; entry 1 is 50% grey.
    const ColorSpace cs(testing::AddObj(
        doc, "[/Indexed /DeviceRGB 5 <000000 808080 000000 000000 000000 FF0000>]"));
    IndexedPaletteCache bgr(3, &cs, false);
    EXPECT_EQ(EntryOf(bgr, 5), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(EntryOf(bgr, 1), (std::vector<int>{128, 128, 128}));
    IndexedPaletteCache cmyk(4, &cs, false);
    // Red as ink: no cyan, full magenta and yellow, no black.
    EXPECT_EQ(EntryOf(cmyk, 5), (std::vector<int>{0, 255, 255, 0}));
    IndexedPaletteCache gray(1, &cs, false);
    EXPECT_EQ(EntryOf(gray, 0), (std::vector<int>{0}));
}

TEST(IndexedPaletteCache, WithoutColorSpaceIndexStandsForItself) {
    // Four channels hold ink, so the index is inverted: 0 gives 255 in each channel and 255 gives
    // 0. The other outputs repeat the index unchanged.
    IndexedPaletteCache cmyk(4, nullptr, false);
    EXPECT_EQ(EntryOf(cmyk, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(EntryOf(cmyk, 255), (std::vector<int>{0, 0, 0, 0}));
    // A default-constructed space is treated like a null pointer.
    const ColorSpace empty;
    IndexedPaletteCache bgr(3, &empty, false);
    EXPECT_EQ(EntryOf(bgr, 7), (std::vector<int>{7, 7, 7}));
    IndexedPaletteCache gray(1, nullptr, false);
    EXPECT_EQ(EntryOf(gray, 200), (std::vector<int>{200}));
}

// Counts the single-colour conversions of a grey space.
class CountingGray : public Color::ColorSpaceImpl {
public:
    CountingGray() : Color::ColorSpaceImpl(nullptr) {}
    ColorSpace::Type GetType() const override { return ColorSpace::e_device_gray; }
    int GetComponentNum() const override { return 1; }
    void InitColor(ColorValue& out) const override { out.Resize(1); }
    void Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const override {
        ++calls;
        // Inverting sets a converted value apart from the bare index that a cache without a space
        // would store.
        for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
    }
    // The remaining overloads write nothing and are not counted; a one-channel cache has to go
    // through the byte form above.
    void Convert2Gray(const ColorValue&, ColorValue&) const override {}
    void Convert2RGB(const uint8_t*, int, uint8_t*) const override {}
    void Convert2RGB(const ColorValue&, ColorValue&) const override {}
    void Convert2CMYK(const uint8_t*, int, uint8_t*) const override {}
    void Convert2CMYK(const ColorValue&, ColorValue&) const override {}
    mutable int calls = 0;
};

TEST(IndexedPaletteCache, EachIndexConvertedOnce) {
    // Declared first so that it outlives the handle and the cache that use it.
    CountingGray impl;
    const ColorSpace cs = ColorSpace::Detached(&impl);
    IndexedPaletteCache c(1, &cs, false);
    EXPECT_FALSE(c.IsComputed(9));
    const int first = EntryOf(c, 9)[0];
    EXPECT_TRUE(c.IsComputed(9));
    EXPECT_EQ(EntryOf(c, 9)[0], first);
    // The count spans construction and both lookups, so the second lookup was answered from the
    // stored entry.
    EXPECT_EQ(impl.calls, 1);
    EXPECT_EQ(first, 255 - 9);
}

TEST(IndexedPaletteCache, TintFormHasNoEntries) {
    IndexedPaletteCache c(4, nullptr, true);
    EXPECT_TRUE(c.IsTint());
    // Without the tint flag this index would give four bytes of 255 - 3 = 252.
    EXPECT_EQ(c.Lookup(3), nullptr);
}

} // namespace
} // namespace vqz::PDF
