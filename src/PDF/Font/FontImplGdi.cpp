// The system-font back end of font substitution: a font that no configured
// file serves is drawn with the installed font that resembles it most. The
// logical font is built from what the PDF says (descriptor family and
// weight, name and style words, flags, encoding and CID ordering), an
// installed family is looked for by enumeration (with fallbacks for Chinese,
// Japanese and Korean collections), and the font mapper makes the font.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/GlyphOutlineSink.h"
#include "FontSupport/SystemFont.h"
#include "FontSupport/SystemFonts.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/GdiFontSearch.h"
#include "PDF/ObjReaders.h"
#include "PDF/Resources.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

using FontSupport::LogicalFont;

namespace {

// The font is made with this em height, so that its metrics, widths and
// outlines come in 1000-unit glyph space.
constexpr int32_t kEmHeight = 1000;
// Family used when the font names none.
constexpr const char kDefaultFamily[] = "Arial";
// Precisions and quality of the logical font.
constexpr uint8_t kOutlinePrecision = 8;
constexpr uint8_t kStrokeClipPrecision = 2;
constexpr uint8_t kProofQuality = 2;
constexpr double kFixedOne = 65536.0;

enum Script { e_no_script, e_japanese, e_korean, e_traditional_chinese, e_simplified_chinese };

struct OrderingRow {
    const char* prefix;
    uint8_t charset;
    Script script;
};

// Compared case-sensitively at the start of the ordering.
constexpr OrderingRow kOrderings[] = {
    {"Japan", FontSupport::e_shiftjis_charset, e_japanese},
    {"Korea", FontSupport::e_hangul_charset, e_korean},
    {"CNS1", FontSupport::e_chinesebig5_charset, e_traditional_chinese},
    {"GB1", FontSupport::e_gb2312_charset, e_simplified_chinese},
};

// Text of a string (as PDF text) or of a name (its bytes).
bool TextOf(SDF::Obj* obj, std::string& out) {
    if (obj == nullptr)
        return false;
    if (obj->IsName()) {
        out = obj->GetName();
        return true;
    }
    if (obj->IsString()) {
        const UString text(reinterpret_cast<const char*>(obj->GetBuffer()),
                           static_cast<int32_t>(std::min<size_t>(obj->Size(), INT32_MAX)),
                           e_pdftext);
        out = text.ToUtf8();
        return true;
    }
    return false;
}

bool ContainsIgnoringCase(const std::string& text, const char* word) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

bool BeginsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](unsigned char a, unsigned char b) {
                          return std::tolower(a) == std::tolower(b);
                      });
}

// Runs one enumeration of the installed families for `search`.
void Enumerate(const LogicalFont& logfont, GdiFontSearch& search) {
    FontSupport::SystemFonts::EnumFontFamilies(
        logfont, [&search](const FontSupport::EnumeratedFont& font, int type) {
            return GdiEnumFontProc(font, type, search);
        });
}

// A fresh search for a fallback family; true when it found one.
bool SearchFallback(const LogicalFont& logfont, const char* family, GdiFontSearch& search) {
    GdiFontSearch fallback(family, "");
    Enumerate(logfont, fallback);
    if (!fallback.found_any)
        return false;
    search = fallback;
    return true;
}

// The /CIDSystemInfo /Ordering text of a CIDFont dictionary, "" when none.
std::string OrderingOf(SDF::Obj* cid_font) {
    SDF::Obj* info = DirectEntry(cid_font, "CIDSystemInfo");
    std::string ordering;
    if (info != nullptr && info->IsDict())
        TextOf(DirectEntry(info, "Ordering"), ordering);
    return ordering;
}

} // namespace

bool FontImpl::MatchGdiFont(LogicalFont& logfont, uint8_t& charset) const {
    SDF::Obj* dict = mp_font_dict != nullptr ? mp_font_dict->GetDirectObj() : nullptr;

    // 1. Family and weight.
    std::string family;
    int32_t weight = 0;
    if (mp_font_descriptor != nullptr) {
        TextOf(DirectEntry(mp_font_descriptor, "FontFamily"), family);
        SDF::Obj* value = DirectEntry(mp_font_descriptor, "FontWeight");
        if (value != nullptr && value->IsNumber())
            weight = static_cast<int32_t>(std::clamp(value->GetNumber(), 100.0, 900.0));
    } else {
        family = GetName();
    }
    if (family.empty())
        family = GetName();
    if (family.empty())
        family = kDefaultFamily;

    // 2-5. Style, normalised family, weight.
    bool bold = IsForceBold();
    if (bold && weight == 0)
        weight = 900;
    bool italic = IsItalic();
    std::string style;
    NormalizeGdiFamilyName(family, style, bold, italic);
    if (family.compare(0, 5, "Times") == 0)
        family = "TimesNewRoman";
    if (weight == 0)
        weight = bold ? 700 : 400;

    // 6-7. The enumeration's logical font: character set and script.
    LogicalFont enum_font;
    enum_font.charset = FontSupport::e_ansi_charset;
    Script script = e_no_script;
    const bool simple = IsSimple();
    SDF::Obj* encoding = dict != nullptr ? DirectEntry(dict, "Encoding") : nullptr;
    if (simple) {
        if (IsSymbolic())
            enum_font.charset =
                encoding != nullptr ? FontSupport::e_default_charset : FontSupport::e_symbol_charset;
    } else {
        bool recognized = false;
        if (encoding != nullptr && encoding->IsName()) {
            const std::string name = encoding->GetName();
            recognized = name == "Identity-H" || name == "Identity-V";
            if (!recognized) {
                try {
                    recognized = Resource::IsRecognizedCMap(name.c_str());
                } catch (const Common::Exception&) {
                    // Without the resource document no CMap is recognised.
                }
            }
        }
        if (!recognized && IsSymbolic())
            enum_font.charset = FontSupport::e_symbol_charset;
        SDF::Obj* cid_font = dict;
        if (GetType() == e_Type0) {
            try {
                cid_font = GetDescendant();
            } catch (const Common::Exception&) {
                cid_font = nullptr;  // no descendant: no ordering
            }
        }
        const std::string ordering =
            cid_font != nullptr ? OrderingOf(cid_font->GetDirectObj()) : std::string();
        for (const OrderingRow& row : kOrderings) {
            if (ordering.compare(0, std::strlen(row.prefix), row.prefix) == 0) {
                enum_font.charset = row.charset;
                script = row.script;
                break;
            }
        }
    }
    if (dict != nullptr) {
        SDF::Obj* forced = DirectEntry(dict, "_CharSet");
        if (forced != nullptr && forced->IsNumber())
            enum_font.charset = static_cast<uint8_t>(
                std::clamp(forced->GetNumber(), 0.0, 255.0));
    }

    // 8-11. Enumerate, then the fallbacks.
    GdiFontSearch search(family, style);
    Enumerate(enum_font, search);
    if (!search.found_any && !simple) {
        switch (script) {
        case e_simplified_chinese: SearchFallback(enum_font, "AdobeSongStdL", search); break;
        case e_traditional_chinese: SearchFallback(enum_font, "AdobeMingStdL", search); break;
        case e_korean: SearchFallback(enum_font, "AdobeMyungjoStdM", search); break;
        case e_japanese: {
            const bool gothic = ContainsIgnoringCase(family, "goth");
            const char* first = gothic ? "KozukaGothic" : "KozukaMincho";
            const char* second = gothic ? "KozukaMincho" : "KozukaGothic";
            if (!SearchFallback(enum_font, first, search))
                SearchFallback(enum_font, second, search);
            break;
        }
        case e_no_script: break;
        }
    }
    if (!search.found_any)
        SearchFallback(enum_font, "ArialUnicodeMS", search);

    // 12. The logical font of the font to make.
    if (search.found_any) {
        logfont = search.best;
        charset = search.best.charset;
    } else {
        logfont = LogicalFont();
        logfont.face_name = family;
        charset = enum_font.charset;
    }
    logfont.height = -kEmHeight;
    logfont.width = 0;
    logfont.escapement = 0;
    logfont.orientation = 0;
    logfont.weight = weight;
    logfont.italic = italic ? 1 : 0;
    logfont.underline = 0;
    logfont.strike_out = 0;
    logfont.charset = search.found_any ? search.best.charset : enum_font.charset;
    logfont.out_precision = kOutlinePrecision;
    logfont.clip_precision = kStrokeClipPrecision;
    logfont.quality = kProofQuality;
    logfont.pitch_and_family =
        static_cast<uint8_t>((IsFixedWidth() ? FontSupport::e_fixed_pitch : 0) |
                             (IsSerif() ? FontSupport::e_ff_roman : FontSupport::e_ff_swiss));
    return true;
}

bool FontImpl::LoadGdiFont() const {
    LogicalFont logfont;
    uint8_t charset = 0;
    if (!MatchGdiFont(logfont, charset))
        return false;
    std::unique_ptr<FontSupport::SystemFont> font = FontSupport::SystemFont::Create(logfont);
    if (!font)
        return false;
    // The mapper chose another face than the one asked for: ask again in
    // the character set of the match.
    if (!BeginsWithIgnoringCase(logfont.face_name, font->GetTextFace())) {
        logfont.charset = charset;
        font = FontSupport::SystemFont::Create(logfont);
    }
    if (!font)
        return false;
    m_gdi_font = std::move(font);
    return true;
}

void FontImpl::ReleaseGdiFont() const {
    m_gdi_font.reset();
    m_fallback_fonts.clear();
    m_fallback_of.clear();
}

const FontSupport::SystemFont* FontImpl::GetFallbackFont(uint32_t character) const {
    if (!m_gdi_font)
        return nullptr;
    if (m_gdi_font->HasCharacter(character))
        return m_gdi_font.get();
    // Characters asked for are remembered, so that a font with thousands of
    // them asks the installed fonts once each; the memory is bounded.
    constexpr size_t kMaxRemembered = 1 << 16;
    const auto known = m_fallback_of.find(character);
    if (known != m_fallback_of.end())
        return known->second >= 0 ? m_fallback_fonts[static_cast<size_t>(known->second)].get()
                                  : nullptr;
    if (m_fallback_of.size() >= kMaxRemembered)
        m_fallback_of.clear();
    int found = -1;
    for (size_t i = 0; i < m_fallback_fonts.size() && found < 0; ++i)
        if (m_fallback_fonts[i]->DrawsCharacter(character))
            found = static_cast<int>(i);
    if (found < 0) {
        // A face of the same weight, slant, pitch and character set, any
        // family, that has the character.
        LogicalFont logfont = m_gdi_font->GetLogicalFont();
        logfont.face_name.clear();
        std::unique_ptr<FontSupport::SystemFont> font =
            FontSupport::SystemFont::Create(logfont, character);
        if (font) {
            found = static_cast<int>(m_fallback_fonts.size());
            m_fallback_fonts.push_back(std::move(font));
        }
    }
    m_fallback_of.emplace(character, found);
    return found >= 0 ? m_fallback_fonts[static_cast<size_t>(found)].get() : nullptr;
}

SDF::Obj* FontImpl::GdiInitFontDescriptor() {
    if (!m_gdi_font || mp_font_dict == nullptr)
        return nullptr;
    FontSupport::OutlineTextMetrics otm;
    if (!m_gdi_font->GetOutlineTextMetrics(otm))
        return nullptr;
    SDF::Obj* descriptor = SubstDescriptorToFill();
    if (descriptor == nullptr)
        return nullptr;
    SDF::Obj* dict = mp_font_dict->GetDirectObj();
    // The font was made at an em of kEmHeight pixels, so its metrics are in
    // 1000-unit glyph space already; "scaled" keeps them there.
    const double em = std::abs(static_cast<double>(m_gdi_font->GetLogicalFont().height));
    auto scaled = [em](double v) { return std::trunc(v * 1000.0 / (em > 0 ? em : 1000.0)); };

    descriptor->PutName("Type", "FontDescriptor");
    descriptor->PutNumber("Ascent", scaled(otm.ascent));
    descriptor->PutNumber("Descent", scaled(otm.descent));
    descriptor->PutRect("FontBBox", scaled(otm.font_box.left), scaled(otm.font_box.bottom),
                        scaled(otm.font_box.right), scaled(otm.font_box.top));
    descriptor->PutNumber("ItalicAngle", otm.italic_angle / 10);
    int32_t flags = 4;
    if ((otm.text.pitch_and_family & FontSupport::e_tmpf_fixed_pitch) == 0)
        flags |= 1;
    if ((otm.fs_selection & 1) != 0)
        flags |= 64;
    descriptor->PutNumber("Flags", flags);
    descriptor->PutNumber("CapHeight", scaled(otm.text.height));
    const double average = scaled(otm.text.ave_char_width);
    descriptor->PutNumber("StemV", static_cast<int64_t>(average) / 2);
    descriptor->PutNumber("AvgWidth", average);
    const double max_width = scaled(otm.text.max_char_width);
    descriptor->PutNumber("MaxWidth", max_width);
    dict->PutNumber("DW", max_width);
    return descriptor;
}

int32_t FontImpl::GetGdiGlyphWidth(uint32_t character) const {
    FontSupport::ABCFloat abc;
    if (!m_gdi_font || !m_gdi_font->GetCharABCWidths(character, abc))
        return 0;
    return static_cast<int32_t>(abc.a + abc.b + abc.c);
}

bool FontImpl::GetGdiGlyphPath(uint32_t character, int32_t width_code,
                               std::vector<uint8_t>& operators, std::vector<double>& points,
                               bool conics_to_cubics) const {
    if (!m_gdi_font)
        return false;
    const bool glyph_mode = GetGIDMap()[0] != 0;
    const FontSupport::SystemFont* font = m_gdi_font.get();
    if (!glyph_mode) {
        font = GetFallbackFont(character);
        if (font == nullptr) {
            NoteUndrawableCharacter(character);
            return false;
        }
    }
    FontSupport::GlyphOutlineMetrics metrics;
    FontSupport::NativeGlyphOutline outline;
    if (!font->GetGlyphOutline(character, glyph_mode, metrics, outline))
        return false;

    // Fit the glyph to the PDF's advance: centred in a wider one, squeezed
    // into a narrower one. An advance of 0 or less (a font whose Widths leave
    // the code out) keeps the glyph as it is.
    const double pdf_width = GetWidth(static_cast<uint32_t>(width_code));
    const double advance = metrics.cell_inc_x;
    double f = 1;
    double g = 0;
    if (advance >= 1 && pdf_width > 0) {
        f = pdf_width / advance;
        if (f > 1) {
            f = 1;
            g = (pdf_width - advance) / 2;
        }
    }
    using Point = FontSupport::NativeGlyphOutline::Point;
    const auto x_of = [f, g](int64_t x) { return static_cast<double>(x) / kFixedOne * f + g; };
    const auto y_of = [](int64_t y) { return static_cast<double>(y) / kFixedOne; };
    const auto midpoint = [](const Point& a, const Point& b) {
        return Point{static_cast<int32_t>((int64_t{a.x} + b.x) / 2),
                     static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
    };

    operators.clear();
    points.clear();
    // The sink writes (x, -y) and turns conics into cubics when asked.
    FontSupport::GlyphOutlineSink sink(operators, points, conics_to_cubics);
    for (const auto& polygon : outline.polygons) {
        sink.MoveTo(x_of(polygon.start.x), y_of(polygon.start.y));
        for (const auto& curve : polygon.curves) {
            const std::vector<Point>& p = curve.points;
            switch (curve.type) {
            case FontSupport::NativeGlyphOutline::e_prim_line:
                for (const Point& q : p)
                    sink.LineTo(x_of(q.x), y_of(q.y));
                break;
            case FontSupport::NativeGlyphOutline::e_prim_qspline:
                for (size_t k = 0; k + 1 < p.size(); ++k) {
                    const Point end = k + 2 == p.size() ? p[k + 1] : midpoint(p[k], p[k + 1]);
                    sink.ConicTo(x_of(p[k].x), y_of(p[k].y), x_of(end.x), y_of(end.y));
                }
                break;
            case FontSupport::NativeGlyphOutline::e_prim_cspline:
                for (size_t k = 0; k + 2 < p.size(); k += 3)
                    sink.CubicTo(x_of(p[k].x), y_of(p[k].y), x_of(p[k + 1].x), y_of(p[k + 1].y),
                                 x_of(p[k + 2].x), y_of(p[k + 2].y));
                break;
            }
        }
    }
    if (!outline.polygons.empty())
        sink.ClosePath();
    return true;
}

} // namespace PDF
} // namespace vqz
