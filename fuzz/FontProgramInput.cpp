/*
 * Turns arbitrary bytes into a font program and exercises it along two routes. The first byte
 * selects a row of a table, and the remaining bytes become the font file stream of a font
 * dictionary built in an empty document, whose glyphs are then drawn and measured. The same bytes
 * are afterwards loaded directly as a FreeType face, without a document. Both routes share one
 * global FreeType library and run inside a wrapper that absorbs SDK exceptions, so a failure in
 * one does not stop the other.
 */
#include "FontProgramInput.h"

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace fuzz {

namespace {

struct Kind {
    const char* subtype;
    const char* entry;
    const char* program_subtype;  // FontFile3's, or null
};

// Rows are chosen by index, so reordering or inserting one changes what a saved input exercises.
constexpr Kind kKinds[] = {
    {"Type1", "FontFile", nullptr},           {"TrueType", "FontFile2", nullptr},
    {"Type1", "FontFile3", "Type1C"},         {"Type1", "FontFile3", "OpenType"},
    {"TrueType", "FontFile3", "OpenType"},    {"CIDFontType0", "FontFile3", "CIDFontType0C"},
    {"CIDFontType2", "FontFile2", nullptr},   {"MMType1", "FontFile", nullptr},
};

// Glyphs and codes tried per program.
constexpr uint32_t kMaxGlyphs = 300;
constexpr int kMaxCharCodeSteps = 600;

// Catches only the SDK's exception type; anything else still reaches the caller. Calls are wrapped
// in small groups so that one failure skips only the rest of its own group.
template <typename Fn>
void Tolerate(Fn&& fn) {
    try {
        fn();
    } catch (const Common::Exception&) {
        // A damaged program: an error, which is fine.
    }
}

// Reuses the global library, creating and registering it on first use, so repeated inputs do not
// each build one.
std::shared_ptr<FT::FreeTypeLibrary> Library() {
    std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    if (!library) {
        library = std::make_shared<FT::FreeTypeLibrary>(UString(), nullptr);
        FT::SetGlobalFreeTypeLibrary(library);
    }
    return library;
}

size_t DrawFont(const PDF::Font& font) {
    size_t drawn = 0;
    std::vector<uint8_t> ops;
    std::vector<double> points;
    Tolerate([&] { font.GetUnitsPerEm(); });
    Tolerate([&] { font.GetAscent(); });
    Tolerate([&] { font.GetFamilyName(); });
    for (uint32_t code = 0; code < kMaxGlyphs; ++code) {
        // Each number is tried first as a character code, then as a glyph index, so the count can
        // reach 600 for 300 numbers.
        for (bool as_glyph : {false, true}) {
            Tolerate([&] {
                // Stays 0 if the path call does not set it, and the metrics below are then asked
                // for glyph 0.
                uint32_t glyph = 0;
                if (font.GetGlyphPath(code, ops, points, as_glyph, nullptr, as_glyph, &glyph))
                    ++drawn;
                font.GetGIDHorzAdvance(glyph);
                font.GetGIDVertAdvance(glyph);
                font.GetGIDDescender(glyph);
                font.GetBuiltInWidth(code);
            });
        }
    }
    Tolerate([&] {
        PDF::CharCodeIterator it = font.CharCodeBegin();
        // The step limit bounds the walk however many codes the font reports.
        for (int i = 0; i < kMaxCharCodeSteps && !(it == font.CharCodeEnd()); ++i)
            ++it;
        int count = 0, mask = 0;
        font.GetImpl()->GetCharMapInfo(count, mask);
        font.GetImpl()->GetGlyphPath(".notdef", ops, points, true);
    });
    return drawn;
}

// The program as a substitute face: charmap rule, descriptor, squeezed glyphs.
void DrawSubstitute(const uint8_t* data, size_t size) {
    Tolerate([&] {
        auto buffer = std::make_shared<FontSupport::FontBuffer>(std::vector<uint8_t>(data, data + size));
        FT::FreeTypeFace face(Library(), buffer, 12 * 64, 72);
        SDF::Dict descriptor;
        PDF::Fnt::FreeTypeInitFontDescriptor(*face.GetHandle(), descriptor);
        std::vector<uint8_t> ops;
        std::vector<double> points;
        for (uint32_t code = 0; code < 64; ++code) {
            uint32_t width = 0;
            PDF::Fnt::GetFTGlyphWidth(*face.GetHandle(), code, width);
            PDF::Fnt::GetFTGlyphPath(face.GetHandle(), code, false, 500, ops, points, true);
        }
    });
}

} // namespace

size_t LoadFontProgram(const uint8_t* data, size_t size) {
    // One byte for the selector and at least one for the program.
    if (size < 2)
        return 0;
    Library();
    // With eight rows, a first byte of 13 picks row 5: CIDFontType0 with a CIDFontType0C program
    // in FontFile3.
    const Kind& kind = kKinds[data[0] % std::size(kKinds)];
    size_t drawn = 0;
    Tolerate([&] {
        SDF::SDFDoc doc;
        doc.GetImpl().GetIssueLog().SetEnabled(true);
        SDF::Indirect* program = doc.CreateIndirectStream(data + 1, size - 1);
        if (kind.program_subtype != nullptr)
            program->PutName("Subtype", kind.program_subtype);
        SDF::Indirect* descriptor = doc.CreateIndirectNull();
        descriptor->SetObj(new SDF::Dict(), true);
        descriptor->PutName("Type", "FontDescriptor");
        descriptor->PutNumber("Flags", 32);
        descriptor->Put(kind.entry, program);
        SDF::Indirect* font = doc.CreateIndirectNull();
        font->SetObj(new SDF::Dict(), true);
        font->PutName("Type", "Font");
        font->PutName("Subtype", kind.subtype);
        font->PutName("BaseFont", "Fuzzed");
        font->Put("FontDescriptor", descriptor);
        // Must run while `doc` is alive, since the font refers to its objects. If loading throws,
        // `drawn` stays 0.
        drawn = DrawFont(PDF::Font(font));
    });
    // Glyphs from this route are not part of the returned count.
    DrawSubstitute(data + 1, size - 1);
    return drawn;
}

} // namespace fuzz
} // namespace vqz
