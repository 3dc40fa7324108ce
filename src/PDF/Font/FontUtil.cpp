/*
 * Maps character codes and glyph names to glyphs of a FreeType face, extracts outlines, and fills
 * a PDF font descriptor with the face's metrics. CharCodeToGlyph is the lookup that both the
 * outline and the width query go through. Outlines are loaded unscaled and so come out in font
 * units, while widths depend on the size last set on the face. FreeTypeInitFontDescriptor sets
 * that size, so it has to run before GetFTGlyphWidth if the widths are to be in 1000-unit space.
 */
#include "PDF/Font/FontUtil.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLock.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

using FT::FaceHandle;

// Unscaled, unhinted, no bitmaps, linear design metrics.
constexpr int32_t kSubstituteLoad = FT::e_load_no_scale | FT::e_load_no_hinting |
                                    FT::e_load_no_bitmap | FT::e_load_linear_design;

// 1000 pixels per em in 26.6 units at 72 dots per inch.
constexpr long kThousandPixels = 1000 * 64;
constexpr uint32_t kPointResolution = 72;

// A value in font units in 1000-unit glyph space, truncated toward zero.
long Scaled(long value, long em) { return value * 1000 / (em != 0 ? em : 1000); }

// A 26.6 value in whole pixels, truncated toward zero.
long Pixels(long value) { return value / 64; }

// The glyph of `c` looked up once (the character itself for a face without
// a charmap, or `fallback` for 'x').
uint32_t DescriptorGlyph(const FaceHandle& face, uint32_t c, uint32_t fallback) {
    // A negative charmap index means that none is selected. The symbol rows are not tried here, so
    // a character the charmap lacks yields glyph 0.
    return face.GetCurrentCharmap() >= 0 ? face.GetCharIndex(c) : fallback;
}

} // namespace

uint32_t CharCodeToGlyph(const FaceHandle& face, uint32_t code) {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    if (face.GetCurrentCharmap() < 0)
        return 0;
    uint32_t glyph = face.GetCharIndex(code);
    // A direct hit skips the loop. Otherwise code 0x41 is tried as 0xF041, 0xF141 and 0xF241, and
    // the first nonzero glyph wins.
    for (size_t i = 0; glyph == 0 && i < std::size(kSymbolRows); ++i)
        glyph = face.GetCharIndex(code + kSymbolRows[i]);
    return glyph;
}

size_t GlyphNameBaseLength(const char* name) {
    if (name == nullptr || name[0] == '\0')
        return 0;
    // Searching from the second character keeps .notdef whole (result 0), while a.sc gives 1. The
    // first such dot counts, so a.alt.sc also gives 1.
    const char* dot = std::strchr(name + 1, '.');
    return dot != nullptr ? static_cast<size_t>(dot - name) : 0;
}

bool IsNotdefName(const char* name) { return name != nullptr && std::strcmp(name, ".notdef") == 0; }

uint32_t GlyphOfName(const FaceHandle& face, const char* name) {
    if (name == nullptr)
        return 0;
    const uint32_t glyph = face.GetNameIndex(name);
    const size_t base = GlyphNameBaseLength(name);
    if (glyph != 0 || base == 0)
        return glyph;
    // The base is copied because the lookup needs a terminated string: a.sc with base 1 becomes
    // "a".
    return face.GetNameIndex(std::string(name, base).c_str());
}

// Pass empty vectors: the squeeze at the end runs over points from index 0 and would also scale
// coordinates left from an earlier glyph.
bool GetFTGlyphPath(FaceHandle* face, uint32_t code, bool code_is_glyph_index,
                    double width, std::vector<uint8_t>& operators, std::vector<double>& points,
                    bool conics_to_cubics) {
    if (face == nullptr)
        return false;
    // CharCodeToGlyph takes this lock again while it is held here, so the lock must allow re-entry
    // by the same thread.
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    FaceHandle& f = *face;
    const uint32_t glyph = code_is_glyph_index ? code : CharCodeToGlyph(f, code);
    // Glyph 0 passes this test, so an unmapped code yields the outline of the face's missing glyph
    // rather than false.
    if (glyph >= f.GetGlyphCount() || f.LoadGlyph(glyph, kSubstituteLoad) != 0)
        return false;
    GlyphOutlineSink sink(operators, points, conics_to_cubics);
    int error = 0;
    switch (f.DecomposeSlot(sink, error)) {
    case FaceHandle::DecomposeResult::e_ok:
        break;
    case FaceHandle::DecomposeResult::e_no_glyph:
        throw FT::FreeTypeException("FreeType error", __LINE__, "FontUtil", "",
                                    "Failed to load glyph", error);
    case FaceHandle::DecomposeResult::e_not_outline:
    case FaceHandle::DecomposeResult::e_failed:
        return false;
    }
    operators.push_back(FontSupport::e_closepath);

    const uint16_t em = f.GetUnitsPerEm();
    if (em == 0)
        return false;
    const double ink = static_cast<double>(f.GetSlotMetrics().width) / em;
    // Both sides are fractions of an em. With em 1000, glyph width 800 and `width` 600, scale is
    // 0.6 / 0.8 = 0.75.
    const double scale = (width / 1000) / ink;
    // Only a glyph wider than its advance is squeezed; no number (no ink and
    // no width) and a negative width leave it as it is.
    if (!(scale < 1) || !(scale > 0))
        return true;
    // Points are stored as x, y pairs, so a step of two touches x alone. At scale 0.75 an x of 400
    // becomes 300, and the heights stay.
    for (size_t i = 0; i < points.size(); i += 2)
        points[i] *= scale;
    return true;
}

bool GetFTGlyphWidth(FaceHandle& face, uint32_t code, uint32_t& width) {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    FaceHandle& f = face;
    // Glyph 0 is loaded too: its advance stands for a missing glyph.
    if (f.LoadGlyph(CharCodeToGlyph(f, code), FT::e_load_default) != 0)
        return false;
    // The advance is in 26.6 units: 35648 / 64 gives 557. A negative advance is reported as 0,
    // since `width` is unsigned.
    const long advance = Pixels(f.GetSlotMetrics().hori_advance);
    width = advance > 0 ? static_cast<uint32_t>(advance) : 0;
    return true;
}

bool FreeTypeInitFontDescriptor(FaceHandle& face, SDF::Obj& descriptor) {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    const long em = face.GetUnitsPerEm();
    descriptor.PutName("Type", "FontDescriptor");
    // Spaces are dropped, so "Some Sans" is written as SomeSans. With no family name, or one made
    // of spaces, FontName is not written.
    if (const char* family = face.GetFamilyName()) {
        std::string name;
        for (const char* p = family; *p != '\0'; ++p)
            if (*p != ' ')
                name.push_back(*p);
        if (!name.empty())
            descriptor.PutName("FontName", name.c_str());
    }
    const long ascent = Scaled(face.GetAscender(), em);
    descriptor.PutNumber("Ascent", static_cast<double>(ascent));
    descriptor.PutNumber("Descent", static_cast<double>(Scaled(face.GetDescender(), em)));
    const FaceHandle::BBox box = face.GetBBox();
    descriptor.PutRect("FontBBox", static_cast<double>(Scaled(box.x_min, em)),
                       static_cast<double>(Scaled(box.y_min, em)),
                       static_cast<double>(Scaled(box.x_max, em)),
                       static_cast<double>(Scaled(box.y_max, em)));
    descriptor.PutNumber("ItalicAngle", 0);
    // These are PDF descriptor flag bits: 1 fixed pitch, 4 symbolic, 64 italic. A fixed-width
    // italic face gets 69.
    const int flags = (face.IsFixedWidth() ? 1 : 0) + (face.IsItalic() ? 64 : 0) + 4;
    descriptor.PutNumber("Flags", flags);

    // This must precede the glyph loads below, whose pixel metrics equal 1000-unit values at this
    // size. The entries above come from design units and do not depend on it. If the request
    // fails, they are already in the descriptor when the exception leaves.
    const int error =
        face.RequestNominalSize(kThousandPixels, kThousandPixels, kPointResolution, kPointResolution);
    if (error != 0)
        throw Common::Exception("!error", __LINE__, "FontUtil",
                                "vqz::PDF::Fnt::FreeTypeInitFontDescriptor",
                                "There was an error reading the font", error);

    // Cap height is measured from the glyph of X, with the ascent used if it does not load.
    const long cap_height = face.LoadGlyph(DescriptorGlyph(face, 'X', 'X'), FT::e_load_default) == 0
                                ? Pixels(face.GetSlotMetrics().height)
                                : ascent;
    descriptor.PutNumber("CapHeight", static_cast<double>(cap_height));
    // The width of the letter l approximates the vertical stem; 0 is written if it does not load.
    const long stem = face.LoadGlyph(DescriptorGlyph(face, 'l', 'l'), FT::e_load_default) == 0
                          ? Pixels(face.GetSlotMetrics().width)
                          : 0;
    descriptor.PutNumber("StemV", static_cast<double>(stem));
    const long max_width = Scaled(face.GetMaxAdvanceWidth(), em);
    const uint32_t x = DescriptorGlyph(face, 'x', 0);
    // The advance of x serves as the average width. The maximum advance replaces it when the glyph
    // is out of range or does not load.
    const long avg_width = x < face.GetGlyphCount() && face.LoadGlyph(x, FT::e_load_default) == 0
                               ? Pixels(face.GetSlotMetrics().hori_advance)
                               : max_width;
    descriptor.PutNumber("AvgWidth", static_cast<double>(avg_width));
    descriptor.PutNumber("MaxWidth", static_cast<double>(max_width));
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
