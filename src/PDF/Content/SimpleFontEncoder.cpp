/*
 * Inverts a font's code-to-Unicode mapping on first use and encodes text unit by unit through the
 * resulting table.
 */
#include "PDF/Content/SimpleFontEncoder.h"

#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

void SimpleFontEncoder::MakeTable() {
    m_made = true;
    // Counting down makes the lowest code the last to write its entry: if 32 and 160 both show a
    // space, 32 stays. Codes that map to several units get no entry.
    for (uint32_t code = 256; code-- > 0;) {
        UString unicode;
        if (m_font.MapToUnicode(code, unicode) && unicode.GetLength() == 1)
            m_codes[unicode.CStr()[0]] = static_cast<uint8_t>(code);
    }
}

bool SimpleFontEncoder::CanEncode(char16_t unit) {
    if (!m_made)
        MakeTable();
    return m_codes.count(unit) != 0;
}

std::string SimpleFontEncoder::Encode(const char16_t* units, size_t count) {
    if (!m_made)
        MakeTable();
    std::string bytes;
    bytes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto it = m_codes.find(units[i]);
        if (it != m_codes.end()) {
            bytes.push_back(static_cast<char>(it->second));
            continue;
        }
        // Only the first gap reaches the log; m_missing is never reset, so later ones are skipped
        // silently.
        if (m_missing)
            continue;
        m_missing = true;
        SDF::Obj* dict = m_font.GetImpl() ? m_font.GetImpl()->GetSDFObj() : nullptr;
        if (SDF::SDFDoc* doc = dict ? dict->GetDoc() : nullptr)
            doc->GetImpl().GetIssueLog().Add(kIssueCharacterNotInEncoding, dict);
    }
    return bytes;
}

} // namespace PDF
} // namespace vqz
