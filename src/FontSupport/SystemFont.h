// An installed font made from a logical font, as the font mapper creates it:
// fontconfig chooses the installed face that best answers the face name,
// weight, slant, pitch, family and character set (with its aliases, so a
// commercial family name reaches a metric-compatible face), and FreeType
// reads it. The font answers what the back end of font substitution asks:
// the face that was chosen, outline text metrics from the face's OS/2, post
// and horizontal header tables, advance widths and glyph outlines in the
// native contour form (lines, quadratic and cubic splines, 16.16 fixed point,
// y up).
//
// Metrics, widths and outlines are at the logical font's height: a negative
// height is the em in pixels, a positive one the cell height (ascent plus
// descent), 0 the face's design units. An italic request of a face that has
// no italic is slanted by 12 degrees, as font mappers simulate it.
//
// A font is used by one thread at a time; its calls take the FreeType lock,
// and its face is shared with the other fonts of the same file and face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FontSupport/FontConfigAdapter.h"
#include "FontSupport/LogicalFont.h"

namespace vqz {
namespace FT {
class FaceHandle;
}
namespace FontSupport {

// Bits of TextMetrics::pitch_and_family (the family in the high nibble).
enum TextMetricsPitch : uint8_t {
    e_tmpf_fixed_pitch = 0x01,  // set for a VARIABLE pitch font
    e_tmpf_vector = 0x02,
    e_tmpf_truetype = 0x04,
};

struct TextMetrics {
    int32_t height = 0;  // ascent + descent
    int32_t ascent = 0, descent = 0;
    int32_t internal_leading = 0, external_leading = 0;
    int32_t ave_char_width = 0, max_char_width = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t pitch_and_family = 0;
    uint8_t charset = 0;
};

struct OutlineTextMetrics {
    TextMetrics text;
    uint16_t fs_selection = 0;  // bit 0 italic, bit 5 bold
    uint32_t em_square = 0;     // the face's design units per em
    int32_t italic_angle = 0;   // tenths of a degree, counter-clockwise
    int32_t ascent = 0, descent = 0, line_gap = 0;  // typographic
    uint32_t cap_em_height = 0, x_height = 0;
    struct {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    } font_box;
    int32_t underscore_size = 0, underscore_position = 0;
};

struct ABCFloat {
    float a = 0, b = 0, c = 0;  // left bearing, ink width, right bearing
};

// A glyph outline: closed polygons, each a start point and curves that go
// on from the current point. A line curve holds one end point per segment;
// a quadratic spline holds control points with implied on-curve midpoints
// between them and the end point last; a cubic spline holds three points
// per segment. Every polygon's curves end back at its start point.
struct NativeGlyphOutline {
    enum Prim : uint8_t { e_prim_line = 1, e_prim_qspline = 2, e_prim_cspline = 3 };
    struct Point {
        int32_t x = 0, y = 0;  // 16.16 fixed point
    };
    struct Curve {
        Prim type = e_prim_line;
        std::vector<Point> points;
    };
    struct Polygon {
        Point start;
        std::vector<Curve> curves;
    };
    std::vector<Polygon> polygons;
};

struct GlyphOutlineMetrics {
    uint32_t black_box_x = 0, black_box_y = 0;
    int32_t origin_x = 0, origin_y = 0;  // top left of the black box
    int16_t cell_inc_x = 0, cell_inc_y = 0;
};

class SystemFont {
public:
    // The installed face that best answers `logfont`, opened on the
    // process-wide FreeType library (shared, SharedFaceFiles); null when no
    // face is installed, the face does not open, or there is no library.
    // A face that has none of the characters of the character set (the
    // Latin letters for the ANSI set, common characters of the language for
    // the Chinese, Japanese and Korean sets) is passed over for the face of
    // any family that the character set and the kind of face (pitch, serif)
    // give, when that one has some. With `character`, the face must have
    // that character (null when no installed face has it): the fallback for
    // a character the font chosen first lacks.
    static std::unique_ptr<SystemFont> Create(const LogicalFont& logfont, uint32_t character = 0);
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    const LogicalFont& GetLogicalFont() const { return m_logfont; }
    // The face that was chosen.
    const InstalledFace& GetInstalledFace() const { return m_installed; }
    // The chosen face's family name (fewer than kFaceNameChars characters).
    std::string GetTextFace() const;

    // False when the face has no units per em.
    bool GetOutlineTextMetrics(OutlineTextMetrics& metrics) const;
    // The widths of one character (the face's default glyph when it has
    // none); false when the glyph does not load.
    bool GetCharABCWidths(uint32_t character, ABCFloat& widths) const;
    // The outline of a character, or of glyph `code` with `glyph_index`;
    // false when the glyph does not load or is no outline.
    bool GetGlyphOutline(uint32_t code, bool glyph_index, GlyphOutlineMetrics& metrics,
                         NativeGlyphOutline& outline) const;

    // The glyph of a character: through the Unicode charmap, or the symbol
    // charmap (also in its U+F0xx row); 0 when none.
    uint32_t GetGlyphOfCharacter(uint32_t character) const;
    bool HasCharacter(uint32_t character) const { return GetGlyphOfCharacter(character) != 0; }
    // Whether the face draws the character itself: it has the character,
    // and for a Latin letter the glyph has the letter's name when the face
    // names its glyphs (symbol and dingbats faces put their own glyphs on the
    // letters' codes: Alpha on A, a10 on A).
    bool DrawsCharacter(uint32_t character) const;

private:
    SystemFont(const LogicalFont& logfont, const InstalledFace& installed,
               std::shared_ptr<FT::FaceHandle> face);
    // The face that answers `query`, made for `logfont`; null when none.
    static std::unique_ptr<SystemFont> Open(const LogicalFont& logfont,
                                            const InstalledFaceQuery& query);
    bool HasAnyCharacter(const std::vector<std::pair<uint32_t, uint32_t>>& ranges) const;
    // Loads glyph `glyph` in design units; false when it does not load.
    bool LoadUnscaled(uint32_t glyph) const;

    LogicalFont m_logfont;
    InstalledFace m_installed;
    // Shared with every other font that stands in with the same face
    // (SharedFaceFiles).
    std::shared_ptr<FT::FaceHandle> mp_face;
    double m_scale = 1;  // pixels per design unit
    bool m_simulate_italic = false;
};

} // namespace FontSupport
} // namespace vqz
