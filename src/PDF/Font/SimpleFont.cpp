/*
 * Fills the encoding and width tables of a one-byte font from its dictionary, falling back on
 * built-in metrics. The steps share m_base14_type, m_encoding and m_widths, so their order
 * matters. SetUpStandardFont must settle the type before UseSymbolicBuiltInEncoding or InitWidths
 * reads it. ReadBaseEncoding must come before AddEncodingDifferences, because it empties the
 * table. InitWidths comes after the encoding is settled, since built-in widths are looked up by
 * glyph name.
 */
#include "PDF/Font/SimpleFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/StandardEncodings.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

constexpr int kTimesRoman = 0;
constexpr int kSymbol = 12;
// The descriptor flag of serif fonts.
constexpr int32_t kSerifFlag = 2;
constexpr int kZapfDingbats = 13;

// A number's integer part, kept far inside int64_t; NaN gives -1.
int64_t IntegerPart(double value) {
    // NaN passes through std::clamp unchanged, and converting it to an integer is undefined. The
    // -1 returned instead fails the range check in InitWidths.
    if (std::isnan(value))
        return -1;
    return static_cast<int64_t>(std::clamp(std::trunc(value), -1e12, 1e12));
}

// The codes PDF treats as white space.
bool IsWhiteSpaceCode(int code) {
    return code == 0 || code == 9 || code == 10 || code == 12 || code == 13 || code == 32;
}

struct NamedEncoding {
    const char* name;
    int kind;
};

constexpr NamedEncoding kBaseEncodings[] = {
    {"MacRomanEncoding", e_macroman_encoding},
    {"MacExpertEncoding", e_macexpert_encoding},
    {"WinAnsiEncoding", e_winansi_encoding},
    {"StandardEncoding", e_standard_encoding},
};

} // namespace

// The widths start at the missing width, so GetWidth has a defined answer for codes below 256 even
// before InitWidths runs.
SimpleFont::SimpleFont(SDF::Obj* font_dict) : FontImpl(font_dict) {
    std::fill(std::begin(m_widths), std::end(m_widths), m_missing_width);
}

SDF::Obj* SimpleFont::Dict() const { return mp_font_dict->GetDirectObj(); }

double SimpleFont::GetWidth(uint32_t char_code) const {
    return char_code < 256 ? m_widths[char_code] : 0;
}

double SimpleFont::GetMaxWidth() const {
    double widest = 0;
    for (double w : m_widths)
        widest = std::max(widest, w);
    return widest;
}

// m_base14_type is set even when a descriptor exists, because the encoding and width steps need
// it; kStandardFontCount means the name is not a standard font's. Only the metrics and flags are
// left to the descriptor.
void SimpleFont::SetUpStandardFont() {
    m_base14_type = GetBase14TypeFromName(GetName().c_str());
    if (mp_font_descriptor != nullptr)
        return;
    if (m_base14_type == kStandardFontCount) {
        m_flags = kSerifFlag;
        return;
    }
    const Base14FontInfo& info = GetBase14Font(static_cast<unsigned>(m_base14_type));
    m_ascent = info.ascent;
    m_descent = info.descent;
    m_bbox = Rect(info.llx, info.lly, info.urx, info.ury);
}

// The table must have 256 entries. Only the pointers are copied, so the names must live as long as
// the font; names from the document go through StoreName first.
void SimpleFont::SetEncoding(const char* const* table, int kind) {
    std::copy(table, table + 256, m_encoding);
    m_encoding_kind = kind;
}

const char* SimpleFont::StoreName(const std::string& name) const {
    return m_stored_names.emplace_back(name).c_str();
}

bool SimpleFont::UseSymbolicBuiltInEncoding() {
    if (m_embedded || (m_base14_type != kSymbol && m_base14_type != kZapfDingbats))
        return false;
    // The kind is recorded as WinAnsi although the table is the font's own, so GetEncodingKind
    // does not tell that a symbolic encoding is in use.
    SetEncoding(GetBase14Font(static_cast<unsigned>(m_base14_type)).encoding,
                e_winansi_encoding);
    return true;
}

bool SimpleFont::ReadBaseEncoding() {
    // Clearing first means that a false return leaves every code unnamed, and
    // AddEncodingDifferences can tell by the nulls which codes still need a name.
    std::fill(std::begin(m_encoding), std::end(m_encoding), nullptr);
    SDF::Obj* encoding = DirectEntry(Dict(), "Encoding");
    if (encoding == nullptr)
        return false;
    const char* name = nullptr;
    if (encoding->IsDict()) {
        SDF::Obj* base = DirectEntry(encoding, "BaseEncoding");
        if (base == nullptr)
            return false;
        name = base->GetName();  // anything but a name is the object's type error
    } else if (encoding->IsName()) {
        name = encoding->GetName();
    } else {
        return false;
    }
    for (const NamedEncoding& e : kBaseEncodings) {
        if (std::strcmp(name, e.name) == 0) {
            SetEncoding(GetEncodingTable(e.kind), e.kind);
            return true;
        }
    }
    return false;
}

// A number sets the current code and each name takes the next one: [65 /A /B 200 /bullet] names
// 65, 66 and 200. When there is no Differences array it returns before the StandardEncoding fill,
// so empty codes stay empty.
bool SimpleFont::AddEncodingDifferences() {
    SDF::Obj* encoding = DirectEntry(Dict(), "Encoding");
    if (encoding == nullptr || !encoding->IsDict())
        return false;
    SDF::Obj* differences = DirectEntry(encoding, "Differences");
    if (differences == nullptr || !differences->IsArray())
        return false;
    int64_t code = 0;
    const size_t n = differences->Size();
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* item = differences->GetAt(i)->GetDirectObj();
        if (item->IsNumber()) {
            // The sign is dropped, so -65 counts as 65.
            code = std::abs(IntegerPart(item->GetNumber()));
        } else if (item->IsName()) {
            // Names at codes of 256 and more are not stored, but the code still advances past
            // them.
            if (code >= 0 && code < 256) {
                const char* name = item->GetName();
                // The same name again at a code keeps the copy it has.
                if (m_encoding[code] == nullptr || std::strcmp(m_encoding[code], name) != 0)
                    m_encoding[code] = StoreName(name);
            }
            ++code;
        }
        // Anything else (a string, an array, a dictionary where a name
        // belongs) is passed over without moving the code: the entries
        // around it still count.
    }
    for (int c = 0; c < 256; ++c)
        if (m_encoding[c] == nullptr)
            m_encoding[c] = kStandardEncoding[c];
    return true;
}

void SimpleFont::InitWidths() {
    std::fill(std::begin(m_widths), std::end(m_widths), m_missing_width);
    SDF::Obj* dict = Dict();
    SDF::Obj* first_obj = DirectEntry(dict, "FirstChar");
    SDF::Obj* last_obj = DirectEntry(dict, "LastChar");
    const int64_t first_char = first_obj != nullptr ? IntegerPart(first_obj->GetNumber()) : 0;
    int64_t last_char = last_obj != nullptr ? IntegerPart(last_obj->GetNumber()) : 255;
    // Both bounds are checked before use because they index m_widths directly.
    if (!(first_char >= 0 && first_char < 256 && last_char >= 0 && last_char < 256))
        throw Common::Exception(
            "first_char>=0 && first_char<256 && last_char>=0 && last_char<256", __LINE__,
            "SimpleFont", "vqz::PDF::Fnt::SimpleFont::InitWidths",
            "Font has invalid advance widths.", 0);

    SDF::Obj* widths = DirectEntry(dict, "Widths");
    if (widths != nullptr && widths->IsArray()) {
        const int64_t n = static_cast<int64_t>(std::min<size_t>(widths->Size(), 256));
        // A short array lowers the last code: FirstChar 32 with 10 widths covers 32 to 41. An
        // empty array gives a last code below the first, so the loop does nothing and the missing
        // width stays.
        if (n < last_char - first_char + 1)
            last_char = std::min<int64_t>(first_char + n - 1, 255);
        for (int64_t c = first_char; c <= last_char; ++c)
            m_widths[c] = widths->GetAt(static_cast<size_t>(c - first_char))
                              ->GetDirectObj()
                              ->GetNumber();
        return;
    }

    // Without a Widths array the metrics come from a standard font. Times-Roman steps in only for
    // a font with no descriptor that is not Type 3; other non-standard fonts end in the exception
    // below.
    int metrics = m_base14_type;
    if (metrics == kStandardFontCount && mp_font_descriptor == nullptr && GetType() != e_Type3)
        metrics = kTimesRoman;
    if (metrics == kStandardFontCount)
        throw Common::Exception("m_base14_type != Font::e_null", __LINE__, "SimpleFont",
                                "vqz::PDF::Fnt::SimpleFont::InitWidths",
                                "Non-standard font is missing 'Widths' array", 0);
    const Base14FontInfo& builtin = GetBase14Font(static_cast<unsigned>(metrics));
    if (builtin.widths == nullptr)
        throw Common::Exception("builtinFont->widths != 0", __LINE__, "SimpleFont",
                                "vqz::PDF::Fnt::SimpleFont::InitWidths",
                                "Folian is not initialized", 0);
    uint16_t space = 0;
    const bool has_space = builtin.widths->Find("space", space);
    if (has_space)
        m_widths[32] = space;
    // A name found in the metrics decides the width. White-space codes without such a name get the
    // width of "space", and other codes keep the missing width.
    for (int c = 0; c < 256; ++c) {
        uint16_t width = 0;
        if (m_encoding[c] != nullptr && builtin.widths->Find(m_encoding[c], width))
            m_widths[c] = width;
        else if (IsWhiteSpaceCode(c) && has_space)
            m_widths[c] = space;
    }
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
