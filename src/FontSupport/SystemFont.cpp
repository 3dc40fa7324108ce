/*
 * Picks an installed face for a LogicalFont and answers questions about its metrics, widths and
 * outlines at the requested height. Create turns the description into a query, Open matches it and
 * fetches the shared face, and the constructor settles m_scale, the factor from design units to
 * the font's units. Glyphs are loaded unscaled and multiplied afterwards, and OutlineConverter
 * rebuilds their contours as native polygons. Other fonts may use the same face, so width and
 * outline queries hold the FreeType lock from loading a glyph until its slot has been read.
 */
#include "FontSupport/SystemFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLock.h"
#include "FontSupport/SharedFaceFiles.h"
#include "FontSupport/SystemFonts.h"

namespace vqz {
namespace FontSupport {

namespace {

// Slant of a simulated italic: tan(12 degrees).
constexpr double kObliqueShear = 0.21255656167002213;
// A weight from this one up is bold.
constexpr int kBoldWeight = 600;
// fsSelection bits.
constexpr uint16_t kSelectionItalic = 0x01;
constexpr uint16_t kSelectionBold = 0x20;

// Rounds to the nearest integer, halves away from zero. NaN becomes 0, and the clamp comes before
// the conversion because an out-of-range value has no defined result there.
int32_t ClampToInt32(double value) {
    if (!(value == value))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::llround(std::clamp(value, lo, hi)));
}

using Point = NativeGlyphOutline::Point;
using Curve = NativeGlyphOutline::Curve;
using SlotOutline = FT::FaceHandle::SlotOutline;

// Turns the contours of a slot outline into native polygons.
class OutlineConverter {
public:
    // The extra factor 65536 makes the output 16.16 fixed point. With scale 0.01, a design
    // coordinate of 500 becomes 327680, which is 5.0.
    OutlineConverter(double scale, double shear) : m_scale(scale * 65536.0), m_shear(shear) {}

    void Convert(const SlotOutline& in, NativeGlyphOutline& out) {
        out.polygons.clear();
        uint32_t first = 0;
        // A contour end is the index of its last point, inclusive, so the next contour starts one
        // further on.
        for (const uint32_t last : in.contour_ends) {
            ConvertContour(in, first, last, out);
            first = last + 1;
        }
    }

private:
    struct Source {
        double x, y;
        uint8_t tag;
    };

    // The shear acts in design units before scaling: points on the baseline stay put and higher
    // ones move right. The y axis keeps pointing up.
    Point Map(double x, double y) const {
        return Point{ClampToInt32((x + y * m_shear) * m_scale), ClampToInt32(y * m_scale)};
    }

    void ConvertContour(const SlotOutline& in, uint32_t first, uint32_t last,
                        NativeGlyphOutline& out) {
        std::vector<Source> points;
        for (uint32_t i = first; i <= last; ++i) {
            const auto& p = in.points[i];
            points.push_back(Source{static_cast<double>(p.x), static_cast<double>(p.y), p.tag});
        }
        // A single point encloses nothing, so such a contour leaves no polygon.
        if (points.size() < 2)
            return;
        // The start is the first on-curve point, or the last one when the
        // contour opens with a control point, or else the midpoint of the
        // first and the last control points.
        Source start = points.front();
        // begin and end delimit the points still to be visited once the start is chosen. In the
        // plain case the start is point 0 and the visit runs from point 1.
        size_t begin = 1;
        size_t end = points.size();
        if (points.front().tag != FT::FaceHandle::e_on_curve) {
            const Source& back = points.back();
            if (back.tag == FT::FaceHandle::e_on_curve) {
                start = back;
                begin = 0;
                // The last point has become the start, so it is left out here and reached again by
                // the closing visit.
                end = points.size() - 1;
            } else {
                start = Source{(points.front().x + back.x) / 2, (points.front().y + back.y) / 2,
                               FT::FaceHandle::e_on_curve};
                // The midpoint is not one of the source points, so the whole contour is still to
                // be visited.
                begin = 0;
            }
        }
        NativeGlyphOutline::Polygon polygon;
        polygon.start = Map(start.x, start.y);
        // Visit and its helpers write through this pointer to the local polygon, so it is good
        // only until this call ends.
        m_polygon = &polygon;
        m_controls.clear();
        m_cubic = 0;
        for (size_t i = begin; i < end; ++i)
            Visit(points[i]);
        // This also flushes control points left pending at the end of the contour, giving them the
        // start as their end point.
        Visit(start);  // back to the start
        if (!polygon.curves.empty())
            out.polygons.push_back(std::move(polygon));
    }

    // Control points are collected until an on-curve point arrives; that point then decides which
    // kind of segment they form.
    void Visit(const Source& p) {
        if (p.tag != FT::FaceHandle::e_on_curve) {
            m_controls.push_back(Map(p.x, p.y));
            if (p.tag == FT::FaceHandle::e_cubic_control)
                ++m_cubic;
            return;
        }
        const Point end = Map(p.x, p.y);
        if (m_controls.empty()) {
            Append(NativeGlyphOutline::e_prim_line, {end});
            return;
        }
        // Two cubic controls make a cubic segment; anything else is read as
        // a quadratic spline.
        if (m_cubic == 2 && m_controls.size() == 2)
            Append(NativeGlyphOutline::e_prim_cspline, {m_controls[0], m_controls[1], end});
        else {
            // Successive quadratic controls stay together: controls c1 and c2 before end point e
            // give one spline c1, c2, e, without the implied midpoint of c1 and c2. Each spline
            // needs a curve of its own, since its last point alone is on the outline.
            std::vector<Point> spline = m_controls;
            spline.push_back(end);
            NewCurve(NativeGlyphOutline::e_prim_qspline, std::move(spline));
        }
        m_controls.clear();
        m_cubic = 0;
    }

    // Runs of lines and of cubic segments share one curve.
    void Append(NativeGlyphOutline::Prim type, std::vector<Point> points) {
        // A curve does not repeat the point it starts from. A triangle A, B, C thus becomes start
        // A and one line curve B, C, A; cubic segments add three points each.
        auto& curves = m_polygon->curves;
        if (!curves.empty() && curves.back().type == type) {
            curves.back().points.insert(curves.back().points.end(), points.begin(), points.end());
            return;
        }
        NewCurve(type, std::move(points));
    }

    void NewCurve(NativeGlyphOutline::Prim type, std::vector<Point> points) {
        Curve curve;
        curve.type = type;
        curve.points = std::move(points);
        m_polygon->curves.push_back(std::move(curve));
    }

    double m_scale;
    double m_shear;
    NativeGlyphOutline::Polygon* m_polygon = nullptr;
    // Pending controls, already mapped, and below them the number that are cubic.
    std::vector<Point> m_controls;
    int m_cubic = 0;
};

// Characters a face for a character set should have: the Latin letters for
// the ANSI set; for the sets of Chinese, Japanese and Korean a few of the
// most common characters of the language, so that a face of the language is
// chosen over a Latin one that the family name prefers.
struct CoverageRow {
    uint8_t charset;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // first, count
};

const std::vector<std::pair<uint32_t, uint32_t>>& CoverageOf(uint8_t charset) {
    static const CoverageRow kRows[] = {
        {e_ansi_charset, {{0x41, 26}, {0x61, 26}}},
        // 的 一 是 中 国 (simplified)
        {e_gb2312_charset, {{0x7684, 1}, {0x4E00, 1}, {0x662F, 1}, {0x4E2D, 1}, {0x56FD, 1}}},
        // 的 一 是 中 國 (traditional)
        {e_chinesebig5_charset, {{0x7684, 1}, {0x4E00, 1}, {0x662F, 1}, {0x4E2D, 1}, {0x570B, 1}}},
        // の に は 日 本 (hiragana and kanji)
        {e_shiftjis_charset, {{0x306E, 1}, {0x306B, 1}, {0x306F, 1}, {0x65E5, 1}, {0x672C, 1}}},
        // 이 다 한 국 어 (Hangul syllables)
        {e_hangul_charset, {{0xC774, 1}, {0xB2E4, 1}, {0xD55C, 1}, {0xAD6D, 1}, {0xC5B4, 1}}},
        {e_johab_charset, {{0xC774, 1}, {0xB2E4, 1}, {0xD55C, 1}, {0xAD6D, 1}, {0xC5B4, 1}}},
    };
    static const std::vector<std::pair<uint32_t, uint32_t>> kNone;
    for (const CoverageRow& row : kRows)
        if (row.charset == charset)
            return row.ranges;
    // A set without a row has no coverage demand, so Create accepts the first match for it.
    return kNone;
}

} // namespace

// Makes up to two attempts. The first follows the name and style; the second, made only when no
// particular character is wanted, looks for a face that covers the character set. Null means that
// nothing usable was found.
std::unique_ptr<SystemFont> SystemFont::Create(const LogicalFont& logfont, uint32_t character) {
    InstalledFaceQuery query;
    if (!logfont.face_name.empty())
        query.families.push_back(logfont.face_name);
    // An unknown face name leaves the choice to pitch and family.
    const uint8_t family = logfont.pitch_and_family & 0xF0;
    // The low two bits are the pitch and the high nibble is the family: 0x31 is fixed pitch and
    // modern, 0x12 is variable pitch and roman.
    query.fixed_pitch = (logfont.pitch_and_family & 0x03) == e_fixed_pitch;
    if (query.fixed_pitch || family == e_ff_modern)
        query.generic = "monospace";
    else if (family == e_ff_roman)
        query.generic = "serif";
    else if (family == e_ff_swiss)
        query.generic = "sans-serif";
    // Weight 0 means any, and is asked for as regular, 400.
    query.weight = logfont.weight > 0 ? logfont.weight : 400;
    query.italic = logfont.italic != 0;
    query.symbol = logfont.charset == e_symbol_charset;
    query.language = SystemFonts::CharsetLanguage(logfont.charset);
    if (character != 0) {
        query.ranges.emplace_back(character, 1);
        std::unique_ptr<SystemFont> font = Open(logfont, query);
        // The match may still lack the character, so it is checked on the opened face; a font that
        // cannot draw it is dropped rather than returned as a near match.
        return font && font->DrawsCharacter(character) ? std::move(font) : nullptr;
    }
    std::unique_ptr<SystemFont> font = Open(logfont, query);
    // A face without a single character of the set (a dingbats face for a
    // Latin font, a Latin face for a Chinese one) is asked again by those
    // characters; the face found then stands in when it has some of them.
    const std::vector<std::pair<uint32_t, uint32_t>>& coverage = CoverageOf(logfont.charset);
    if (!font || coverage.empty() || font->HasAnyCharacter(coverage))
        return font;
    query.ranges = coverage;
    // The family name has to go, or it could win again over the characters. Generic family,
    // weight, slant and language stay in the query.
    query.families.clear();
    std::unique_ptr<SystemFont> covering = Open(logfont, query);
    // When the second search does no better, the first font is returned after all, so missing
    // coverage alone never gives null.
    return covering && covering->HasAnyCharacter(coverage) ? std::move(covering) : std::move(font);
}

// Must be called without the FreeType lock, because SharedFaceFiles takes its own lock first and
// the FreeType lock after it. A caller doing the reverse could deadlock.
std::unique_ptr<SystemFont> SystemFont::Open(const LogicalFont& logfont,
                                             const InstalledFaceQuery& query) {
    InstalledFace installed;
    if (!SystemFonts::MatchFace(query, installed))
        return nullptr;
    std::shared_ptr<FT::FaceHandle> face = SharedFaceFiles::Open(installed.file, installed.index);
    if (!face)
        return nullptr;
    return std::unique_ptr<SystemFont>(new SystemFont(logfont, installed, std::move(face)));
}

// One hit is enough, and the search stops there.
bool SystemFont::HasAnyCharacter(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) const {
    for (const auto& [first, count] : ranges)
        for (uint32_t i = 0; i < count; ++i)
            if (DrawsCharacter(first + i))
                return true;
    return false;
}

SystemFont::SystemFont(const LogicalFont& logfont, const InstalledFace& installed,
                       std::shared_ptr<FT::FaceHandle> face)
    : m_logfont(logfont), m_installed(installed), mp_face(std::move(face)) {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    // Not zero, since SharedFaceFiles refuses such faces, so the divisions below are defined.
    const double em = mp_face->GetUnitsPerEm();
    if (m_logfont.height < 0) {
        // Height -12 on a face of 1000 units per em gives 0.012.
        m_scale = -static_cast<double>(m_logfont.height) / em;
    } else if (m_logfont.height > 0) {
        // A positive height covers ascent plus descent: height 12 with Windows ascent 900 and
        // descent 300 gives 12 / 1200 = 0.01. The face's own ascender and descender serve when the
        // OS/2 values are absent or zero, and the em when those give no positive height.
        FT::FaceHandle::OS2Table os2;
        double cell = mp_face->GetAscender() - mp_face->GetDescender();
        if (mp_face->GetOS2Table(os2) && os2.win_ascent + os2.win_descent > 0)
            cell = os2.win_ascent + os2.win_descent;
        m_scale = m_logfont.height / (cell > 0 ? cell : em);
    }
    // A face that is neither italic by its flags nor by its style name.
    m_simulate_italic = m_logfont.italic != 0 && !mp_face->IsItalic() && !m_installed.italic;
    // Symbol fonts answer through their symbol charmap, which the shared
    // face selected when it was opened.
}

SystemFont::~SystemFont() = default;

std::string SystemFont::GetTextFace() const {
    return SystemFonts::TruncateFaceName(m_installed.family);
}

// Symbol charmaps commonly place their glyphs at 0xF000 and up, so a byte code that finds nothing
// is tried there too: 0x41 becomes 0xF041. The result 0 means that the face has no glyph for the
// character.
uint32_t SystemFont::GetGlyphOfCharacter(uint32_t character) const {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    uint32_t glyph = mp_face->GetCharIndex(character);
    const int current = mp_face->GetCurrentCharmap();
    if (glyph == 0 && character <= 0xFF && current >= 0 &&
        mp_face->GetCharmap(current).tag == FT::e_enc_ms_symbol)
        glyph = mp_face->GetCharIndex(0xF000 + character);
    return glyph;
}

// Stricter than a charmap lookup for the ASCII letters: a face may map them to pictures, and the
// glyph name gives that away. For 'A', a glyph named "a10" is refused. Other characters, and faces
// without glyph names, pass on the lookup alone.
bool SystemFont::DrawsCharacter(uint32_t character) const {
    const uint32_t glyph = GetGlyphOfCharacter(character);
    if (glyph == 0)
        return false;
    const bool letter = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
    std::string name;
    if (!letter || !mp_face->GetGlyphName(glyph, name))
        return true;
    // "A", "A.alt", "uni0041"
    char uni[8];
    // Seven characters and the terminating zero just fill the buffer, which holds because only
    // ASCII letters get here.
    std::snprintf(uni, sizeof uni, "uni%04X", character);
    return name == uni || (name[0] == static_cast<char>(character) &&
                           (name.size() == 1 || name[1] == '.'));
}

// Fills the face's one glyph slot, overwriting what was there, so the caller must hold the
// FreeType lock until it has finished reading.
bool SystemFont::LoadUnscaled(uint32_t glyph) const {
    return mp_face->LoadGlyph(glyph, FT::e_load_no_scale) == 0;
}

bool SystemFont::GetOutlineTextMetrics(OutlineTextMetrics& otm) const {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    const uint16_t em = mp_face->GetUnitsPerEm();
    if (em == 0)
        return false;
    const double s = m_scale;
    auto scaled = [s](double v) { return ClampToInt32(v * s); };

    FT::FaceHandle::OS2Table os2;
    const bool has_os2 = mp_face->GetOS2Table(os2);
    FT::FaceHandle::PostTable post;
    const bool has_post = mp_face->GetPostTable(post);
    FT::FaceHandle::HheaTable hhea;
    if (!mp_face->GetHheaTable(hhea)) {
        // Without an hhea table the face's general values stand in; a negative advance is raised
        // to 0 because the field is unsigned.
        hhea.ascender = mp_face->GetAscender();
        hhea.descender = mp_face->GetDescender();
        hhea.advance_width_max = static_cast<uint16_t>(std::max<int16_t>(0, mp_face->GetMaxAdvanceWidth()));
    }
    const bool fixed = (has_post && post.is_fixed_pitch) || mp_face->IsFixedWidth();
    const bool italic = mp_face->IsItalic() || m_simulate_italic;
    const FT::FaceHandle::BBox box = mp_face->GetBBox();

    TextMetrics& tm = otm.text;
    double win_ascent = hhea.ascender;
    // The hhea descender is negative below the baseline, while the Windows descent counts
    // downwards as positive.
    double win_descent = -static_cast<double>(hhea.descender);
    if (has_os2 && os2.win_ascent + os2.win_descent > 0) {
        win_ascent = os2.win_ascent;
        win_descent = os2.win_descent;
    }
    tm.ascent = scaled(win_ascent);
    tm.descent = scaled(win_descent);
    // Summing the rounded parts keeps height equal to ascent plus descent; scaling the sum could
    // differ by one.
    tm.height = tm.ascent + tm.descent;
    tm.internal_leading = tm.height - scaled(em);
    const double hhea_height = hhea.ascender - hhea.descender;
    // Only the part of the line gap that the Windows height has not already used up remains. With
    // gap 100, Windows height 1200 and hhea height 1150, that is 100 - 50 = 50 design units before
    // scaling.
    tm.external_leading =
        std::max(0, scaled(hhea.line_gap - ((win_ascent + win_descent) - hhea_height)));
    tm.max_char_width = scaled(hhea.advance_width_max);
    tm.ave_char_width = has_os2 && os2.x_avg_char_width > 0 ? scaled(os2.x_avg_char_width)
                                                           : tm.max_char_width / 2;
    // The requested weight comes before the face's own, so a regular face standing in for weight
    // 700 reports 700 and gets the bold selection bit below.
    tm.weight = m_logfont.weight > 0 ? m_logfont.weight
                : has_os2 && os2.weight_class > 0 ? os2.weight_class
                : mp_face->IsBold() ? 700 : 400;
    tm.italic = italic ? 1 : 0;
    uint8_t family = e_ff_swiss;
    if (fixed)
        family = e_ff_modern;
    else if (has_os2 && os2.panose[0] == 2 && os2.panose[1] >= 2 && os2.panose[1] <= 10)
        family = e_ff_roman;  // a Latin text face with serifs
    // The fixed-pitch bit works the opposite way to its name, as in Windows text metrics: it is
    // set for a variable-pitch font.
    tm.pitch_and_family = static_cast<uint8_t>(family | (fixed ? 0 : e_tmpf_fixed_pitch) |
                                               e_tmpf_vector |
                                               (mp_face->IsSfnt() ? e_tmpf_truetype : 0));
    tm.charset = m_installed.symbol ? static_cast<uint8_t>(e_symbol_charset) : m_logfont.charset;

    otm.em_square = em;
    // The face's own bits are kept; italic and bold are added to them and nothing is cleared.
    otm.fs_selection = has_os2 ? os2.fs_selection : 0;
    if (italic)
        otm.fs_selection |= kSelectionItalic;
    if (tm.weight >= kBoldWeight)
        otm.fs_selection |= kSelectionBold;
    // The post table holds degrees in 16.16 and the result is in tenths of a degree, so -786432
    // (-12 degrees) becomes -120.
    otm.italic_angle = has_post ? ClampToInt32(post.italic_angle / 65536.0 * 10) : 0;
    // Matches the 12 degree shear given to the outlines, and replaces the upright face's own
    // angle.
    if (m_simulate_italic)
        otm.italic_angle = -120;
    if (has_os2) {
        otm.ascent = scaled(os2.typo_ascender);
        otm.descent = scaled(os2.typo_descender);
        otm.line_gap = scaled(os2.typo_line_gap);
        otm.cap_em_height = static_cast<uint32_t>(std::max(0, scaled(os2.cap_height)));
        otm.x_height = static_cast<uint32_t>(std::max(0, scaled(os2.x_height)));
    } else {
        otm.ascent = scaled(hhea.ascender);
        // Stays negative below the baseline, unlike tm.descent.
        otm.descent = scaled(hhea.descender);
        otm.line_gap = scaled(hhea.line_gap);
    }
    otm.font_box.left = scaled(static_cast<double>(box.x_min));
    otm.font_box.right = scaled(static_cast<double>(box.x_max));
    otm.font_box.top = scaled(static_cast<double>(box.y_max));
    otm.font_box.bottom = scaled(static_cast<double>(box.y_min));
    if (has_post) {
        otm.underscore_size = scaled(post.underline_thickness);
        otm.underscore_position = scaled(post.underline_position);
    }
    return true;
}

bool SystemFont::GetCharABCWidths(uint32_t character, ABCFloat& widths) const {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    // A character the face lacks maps to glyph 0, so it gets that glyph's widths rather than a
    // failure.
    if (!LoadUnscaled(GetGlyphOfCharacter(character)))
        return false;
    const FT::FaceHandle::GlyphMetrics m = mp_face->GetSlotMetrics();
    const double s = m_scale;
    widths.a = static_cast<float>(m.hori_bearing_x * s);
    widths.b = static_cast<float>(m.width * s);
    // The three widths add up to the advance: bearing 50, width 400 and advance 500 leave 50 for
    // c.
    widths.c = static_cast<float>((m.hori_advance - m.hori_bearing_x - m.width) * s);
    return true;
}

bool SystemFont::GetGlyphOutline(uint32_t code, bool glyph_index, GlyphOutlineMetrics& metrics,
                                 NativeGlyphOutline& outline) const {
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    const uint32_t glyph = glyph_index ? code : GetGlyphOfCharacter(code);
    // Both failure exits come before the outputs are touched, so metrics and outline then keep
    // their old contents.
    if (!LoadUnscaled(glyph))
        return false;
    SlotOutline slot;
    if (!mp_face->GetSlotOutline(slot))
        return false;
    const double shear = m_simulate_italic ? kObliqueShear : 0.0;
    // The outline comes out in 16.16 fixed point, while the metrics below are rounded to whole
    // units.
    OutlineConverter(m_scale, shear).Convert(slot, outline);

    const FT::FaceHandle::GlyphMetrics m = mp_face->GetSlotMetrics();
    const double s = m_scale;
    metrics.black_box_x = static_cast<uint32_t>(std::max(0, ClampToInt32(m.width * s)));
    metrics.black_box_y = static_cast<uint32_t>(std::max(0, ClampToInt32(m.height * s)));
    metrics.origin_x = ClampToInt32(m.hori_bearing_x * s);
    metrics.origin_y = ClampToInt32(m.hori_bearing_y * s);
    // Clamping first makes an oversized advance stop at 32767 instead of wrapping in the 16-bit
    // field.
    metrics.cell_inc_x = static_cast<int16_t>(
        std::clamp<int32_t>(ClampToInt32(m.hori_advance * s), INT16_MIN, INT16_MAX));
    metrics.cell_inc_y = 0;
    return true;
}

} // namespace FontSupport
} // namespace vqz
