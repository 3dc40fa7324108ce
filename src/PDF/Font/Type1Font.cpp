/*
 * Gives each code below 256 a glyph name and finds glyphs through those names. The constructor
 * lays down a base encoding, from the dictionary, the embedded program or the standard table, and
 * then overlays the Differences. GetGlyphIndex turns the finished names into a glyph table on its
 * first successful call and afterwards just reads it. Where several locks are needed, the font's
 * mutex comes first and the FreeType lock last.
 */
#include "PDF/Font/Type1Font.h"

#include <algorithm>
#include <string>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/StandardEncodings.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

using FT::FaceHandle;

bool IsAdobeEncoding(uint32_t tag) {
    return tag == FT::e_enc_adobe_custom || tag == FT::e_enc_adobe_standard ||
           tag == FT::e_enc_adobe_expert || tag == FT::e_enc_adobe_latin_1;
}

// The charmap whose codes are the program's encoding: the first Adobe one,
// else the first with any encoding; -1 when there is none.
int ProgramCharmap(const FaceHandle& face) {
    const int count = face.GetCharmapCount();
    for (int i = 0; i < count; ++i)
        if (IsAdobeEncoding(face.GetCharmap(i).tag))
            return i;
    for (int i = 0; i < count; ++i)
        if (face.GetCharmap(i).tag != FT::e_enc_none)
            return i;
    return -1;
}

} // namespace

Type1Font::Type1Font(SDF::Obj* font_dict) : SimpleFont(font_dict) {
    SetUpStandardFont();
    if (!ReadBaseEncoding()) {
        if (!m_embedded)
            SetEncoding(kStandardEncoding, e_standard_encoding);
        else
            ReadProgramEncoding();
    }
    UseSymbolicBuiltInEncoding();
    // Differences replace single entries, so they must follow the steps that set a whole encoding;
    // run earlier, they would be overwritten.
    AddEncodingDifferences();
    InitWidths();
}

void Type1Font::ReadProgramEncoding() {
    try {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!LoadEmbeddedFace()) {
            // The program that could not be read leaves the standard
            // encoding, as for a font without one.
            SetEncoding(kStandardEncoding, e_standard_encoding);
            return;
        }
        // Clearing first leaves codes that the charmap does not reach without a name, rather than
        // with one from an earlier encoding.
        std::fill(std::begin(m_encoding), std::end(m_encoding), nullptr);
        FaceHandle& face = *GetFace();
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        const int charmap = ProgramCharmap(face);
        // With no charmap found, the face's current selection is kept and walked as it is.
        if (charmap >= 0) {
            if (face.GetCharmap(charmap).tag == FT::e_enc_unicode)
                face.SelectEncoding(FT::e_enc_unicode);
            else
                face.SelectCharmap(charmap);
        }
        // Codes of 256 and more are walked but skipped. The name is stored separately because this
        // one string is reused for the next glyph.
        uint32_t code = 0;
        uint32_t glyph = 0;
        std::string name;
        for (bool more = face.GetFirstChar(code, glyph); more; more = face.GetNextChar(code, glyph))
            if (code < 256 && face.GetGlyphName(glyph, name))
                m_encoding[code] = StoreName(name);
    } catch (const std::exception& e) {
        // The program is not used; the standard encoding stands in.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The lock in the try block was released by unwinding, hence the second one. The flag,
        // face, cached units and program bytes are dropped together, so that the font looks
        // unembedded in every respect.
        m_embedded = false;
        m_font_face.reset();
        m_face_units_per_em.store(0, std::memory_order_release);
        m_program.clear();
        SetEncoding(kStandardEncoding, e_standard_encoding);
        NoteUnreadableProgram(std::string("its encoding could not be read (") + e.what() + ")");
    }
}

bool Type1Font::GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const {
    glyph_index = 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::lock_guard<std::mutex> table_lock(m_type1_mutex);
    // A failed load leaves the flag unset, so the next call tries again.
    if (!m_glyph_table_built) {
        if (!LoadEmbeddedFace())
            return false;
        const FaceHandle& face = *GetFace();
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        for (int c = 0; c < 256; ++c)
            m_glyph_table[c] = GlyphOfName(face, m_encoding[c]);
        m_glyph_table_built = true;
    }
    // Checked after the load, so code 300 returns false when no program opens and throws
    // otherwise.
    if (!(char_code < 256))
        throw Common::Exception("char_code<256", __LINE__, "Type1Font",
                                "vqz::PDF::Fnt::Type1Font::GetGlyphIndex", "Invalid charcode", 0);
    glyph_index = m_glyph_table[char_code];
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
