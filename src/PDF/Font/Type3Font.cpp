/*
 * Finds the content stream that draws a code by way of its glyph name, and supplies the font's
 * matrix and box. The constructor completes the encoding before any lookup, since the first
 * GetType3GlyphStream call resolves all 256 names at once and keeps the results. Operations that
 * need a font program end in ThrowNotForType3.
 */
#include "PDF/Font/Type3Font.h"

#include "Common/Exception.h"
#include "PDF/Font/PrivateUseFold.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Being noreturn, it lets callers with a result type end without a return statement; they pass
// their own line for the report.
[[noreturn]] void ThrowNotForType3(int line, const char* operation) {
    throw Common::Exception::Format("false", line, "Type3Font",
                                    (std::string("vqz::PDF::Fnt::Type3Font::") + operation).c_str(),
                                    "%s() can't be applied to Type3 font.", operation);
}

} // namespace

Type3Font::Type3Font(SDF::Obj* font_dict)
    : SimpleFont(font_dict), mp_char_procs(Dict()->Get("CharProcs")->second->GetDirectObj()) {
    ReadBaseEncoding();
    AddEncodingDifferences();
    InitWidths();
    if (SDF::Obj* box = DirectEntry(Dict(), "FontBBox")) {
        m_bbox = RectFromArray(box);
        // The array may give any two opposite corners, so they are put in order.
        m_bbox.Normalize();
    }
}

std::string Type3Font::GetName() const {
    SDF::Obj* name = DirectEntry(Dict(), "Name");
    return name != nullptr && name->IsName() ? name->GetName() : "";
}

Common::Matrix2D Type3Font::GetType3FontMatrix() const {
    return MatrixFromArray(Dict()->Get("FontMatrix")->second);
}

SDF::Obj* Type3Font::GetType3GlyphStream(uint32_t char_code) const {
    std::lock_guard<std::mutex> lock(m_type3_mutex);
    if (!m_streams_resolved) {
        for (int c = 0; c < 256; ++c) {
            // An unnamed code, a CharProcs that is not a dictionary and an entry that is not a
            // stream all end as null.
            SDF::Obj* proc = m_encoding[c] != nullptr && mp_char_procs->IsDict()
                                 ? DirectEntry(mp_char_procs, m_encoding[c])
                                 : nullptr;
            m_glyph_streams[c] = proc != nullptr && proc->IsStream() ? proc : nullptr;
        }
        m_streams_resolved = true;
    }
    if (!(char_code < 256))
        throw Common::Exception("char_code<256", __LINE__, "Type3Font",
                                "vqz::PDF::Fnt::Type3Font::GetType3GlyphStream",
                                "Invalid charcode", 0);
    return m_glyph_streams[char_code];
}

bool Type3Font::MapToUnicodeUnits(uint32_t char_code, char16_t* buffer, int size,
                                  int& count) const {
    if (size < 1)
        return false;
    if (SimpleFont::MapToUnicodeUnits(char_code, buffer, size, count))
        return true;
    count = 1;
    // The base class has left a placeholder. If it is U+FFFD, code 65 becomes U+E041; otherwise
    // code 65 becomes "A", and codes outside 32-255 keep the placeholder. The result is false
    // either way, marking the text as a guess.
    if (buffer[0] == kReplacement)
        buffer[0] = static_cast<char16_t>((char_code + kPrivateUseBase) & 0xFFFF);
    else if (char_code >= 32 && char_code <= 255)
        buffer[0] = static_cast<char16_t>(char_code);
    return false;
}

uint16_t Type3Font::GetUnitsPerEm() const { ThrowNotForType3(__LINE__, "GetUnitsPerEm"); }

bool Type3Font::GetGlyphPath(uint32_t, std::vector<uint8_t>&, std::vector<double>&, bool,
                             const Common::Matrix2D*, bool, uint32_t*) const {
    ThrowNotForType3(__LINE__, "GetGlyphPath");
}

SDF::Obj* Type3Font::GetEmbeddedFont() const { ThrowNotForType3(__LINE__, "GetEmbeddedFont"); }

int Type3Font::GetEmbeddedFontBufSize() const {
    ThrowNotForType3(__LINE__, "GetEmbeddedFontBufSize");
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
