// Substitute faces: glyphs squeezed to the advance the PDF asks for, codes
// found in the symbol rows, widths at 1000 pixels per em, and the font
// descriptor filled from a face.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FontBuffer.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Dict.h"

namespace vqz::PDF::testing {
namespace {

using Fnt::FreeTypeInitFontDescriptor;
using Fnt::GetFTGlyphPath;
using Fnt::GetFTGlyphWidth;

class FontUtilTest : public FreeTypeTest {
protected:
    // A face as the font provider hands it out.
    std::unique_ptr<FT::FreeTypeFace> Face(const std::string& file) {
        const std::string bytes = FontFixture(file);
        return std::make_unique<FT::FreeTypeFace>(
            FT::GetGlobalFreeTypeLibrary(),
            std::make_shared<FontSupport::FontBuffer>(std::vector<uint8_t>(bytes.begin(), bytes.end())),
            12 * 64, 72);
    }
};

TEST_F(FontUtilTest, WideGlyphsAreSqueezedToTheirAdvance) {
    auto face = Face("glyphs.ttf");
    std::vector<uint8_t> ops;
    std::vector<double> points;
    // X is the box (0,0)-(600,700): 600 units of ink in a 1000-unit em.
    ASSERT_TRUE(GetFTGlyphPath(face->GetHandle(), 'X', false, 500, ops, points, true));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 0, -700, 500, -700, 500, 0, 0, 0}));
    ops.clear();
    points.clear();
    ASSERT_TRUE(GetFTGlyphPath(face->GetHandle(), 'X', false, 700, ops, points, true));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 0, -700, 600, -700, 600, 0, 0, 0}));
    // A glyph index as code; one past the last glyph; no face.
    ops.clear();
    points.clear();
    EXPECT_TRUE(GetFTGlyphPath(face->GetHandle(), 3, true, 1000, ops, points, true));
    EXPECT_EQ(points.size(), 10u);
    EXPECT_FALSE(GetFTGlyphPath(face->GetHandle(), 6, true, 1000, ops, points, true));
    EXPECT_FALSE(GetFTGlyphPath(nullptr, 'X', false, 1000, ops, points, true));
}

TEST_F(FontUtilTest, SymbolFontsAnswerInThePrivateUseRows) {
    auto face = Face("cmap-mac-symbol.ttf");  // (3,0): U+F041 is A, U+F142 is B
    EXPECT_EQ(Fnt::CharCodeToGlyph(*face->GetHandle(), 0x41), 1u);
    EXPECT_EQ(Fnt::CharCodeToGlyph(*face->GetHandle(), 0x42), 2u);
    EXPECT_EQ(Fnt::CharCodeToGlyph(*face->GetHandle(), 0x43), 0u);
    std::vector<uint8_t> ops;
    std::vector<double> points;
    ASSERT_TRUE(GetFTGlyphPath(face->GetHandle(), 0x41, false, 1000, ops, points, false));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 300, -600, 600, 0, 0, 0}));
}

TEST_F(FontUtilTest, DescriptorFromAFace) {
    struct Case {
        const char* file;
        const char* font_name;
        int flags;
    } cases[] = {
        {"glyphs.ttf", "TestSansFace", 4},
        {"mono-italic.ttf", "TestMono", 69},  // fixed width + italic + symbolic
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto face = Face(c.file);
        SDF::Dict descriptor;
        ASSERT_TRUE(FreeTypeInitFontDescriptor(*face->GetHandle(), descriptor));
        EXPECT_STREQ(descriptor.FindObj("Type")->GetName(), "FontDescriptor");
        EXPECT_STREQ(descriptor.FindObj("FontName")->GetName(), c.font_name);
        EXPECT_EQ(descriptor.FindObj("Flags")->GetNumber(), c.flags);
        EXPECT_EQ(descriptor.FindObj("Ascent")->GetNumber(), 800);
        EXPECT_EQ(descriptor.FindObj("Descent")->GetNumber(), -200);
        SDF::Obj* box = descriptor.FindObj("FontBBox");
        EXPECT_EQ(box->GetAt(2)->GetNumber(), 600);
        EXPECT_EQ(box->GetAt(3)->GetNumber(), 750);
        EXPECT_EQ(descriptor.FindObj("ItalicAngle")->GetNumber(), 0);
        EXPECT_EQ(descriptor.FindObj("CapHeight")->GetNumber(), 700);  // X
        EXPECT_EQ(descriptor.FindObj("StemV")->GetNumber(), 80);       // l
        EXPECT_EQ(descriptor.FindObj("AvgWidth")->GetNumber(), 520);   // x
        EXPECT_EQ(descriptor.FindObj("MaxWidth")->GetNumber(), 700);   // A
        // The face stays at 1000 pixels per em: widths in text space.
        uint32_t width = 0;
        EXPECT_TRUE(GetFTGlyphWidth(*face->GetHandle(), 'A', width));
        EXPECT_EQ(width, 700u);
        EXPECT_TRUE(GetFTGlyphWidth(*face->GetHandle(), ' ', width));
        EXPECT_EQ(width, 500u);  // glyph 0
    }
}

} // namespace
} // namespace vqz::PDF::testing
