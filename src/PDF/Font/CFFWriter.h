// Writes CID-keyed fonts in the Compact Font Format with Type 2 charstrings,
// for embedding as /FontFile3 streams of subtype /CIDFontType0C.
//
// Glyphs are added one at a time (AddGlyph), then WriteFont lays out the
// whole font: header, Name, Top DICT, String and (empty) Global Subr INDEXes,
// a format 0 charset, a format 3 FDSelect, the CharStrings INDEX, an FDArray
// of one font DICT and a Private DICT with fixed alignment zones. Every INDEX
// uses 4-byte offsets; the charstrings carry no hints and the font has no
// subroutines. The ROS is always ("Veltrax", "Identity", 0).
//
// One writer serves many fonts: WriteFont resets the glyphs and strings for
// the next font (the scale stays).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vqz {
namespace PDF {

class CFFWriter {
public:
    // Path operator bytes of an outline (others are ignored and take no
    // point): move to one point, line to one point, cubic curve through two
    // control points to an end point.
    enum : uint8_t { e_moveto = 1, e_lineto = 2, e_cubicto = 3 };

    CFFWriter();

    // The factor from outline units to font units (1000 per em): 1000
    // divided by the outline font's units per em. 1 at construction.
    void SetScale(double scale) { m_scale = scale; }
    double GetScale() const { return m_scale; }

    // Appends one glyph: its advance width and outline in outline units,
    // with y growing downwards (the writer scales and mirrors it). `points`
    // holds x, y pairs.
    void AddGlyph(double advance, const std::vector<uint8_t>& operators,
                  const std::vector<double>& points);
    int32_t GetGlyphCount() const { return m_glyph_count; }
    // Drops the glyphs and strings added since the last font.
    void DiscardGlyphs() { ResetGlyphs(); }

    // Writes the font of the glyphs added since the last call. `cids` holds
    // one CID for every glyph after glyph 0, in glyph order (ascending).
    // Returns the font's bytes (owned by the writer, valid until its next
    // WriteFont) and their count, or null when the layout does not settle
    // (nothing is reset then).
    const uint8_t* WriteFont(size_t& size, const std::string& font_name,
                             const std::string& second_name, const std::set<uint16_t>& cids);

    // The encoders, appending to `out`. DICT operands: integers and reals
    // (a real that is a 32-bit integer is written as one; others as "%g"
    // nibbles). Charstring operands: integers (values beyond 16 bits as
    // high * 1024 + low with mul and add) and numbers (16.16 fixed, or an
    // integer plus a fraction for large values).
    static void EncodeInt(std::vector<uint8_t>& out, int32_t v);
    static void EncodeReal(std::vector<uint8_t>& out, double x);
    static void EncodeCharStringInt(std::vector<uint8_t>& out, int32_t v);
    static void EncodeCharStringNumber(std::vector<uint8_t>& out, double x);

private:
    // Where the offsets of one layout pass land; a pass is final when the
    // offsets it wrote equal those it found.
    struct Layout {
        uint32_t charset = 0;
        uint32_t fd_select = 0;
        uint32_t char_strings = 0;
        uint32_t fd_array = 0;
        uint32_t private_offset = 0;
        uint32_t private_size = 0;
        bool operator==(const Layout&) const = default;
    };

    void WriteCharString(std::vector<uint8_t>& out, double width,
                         const std::vector<uint8_t>& operators, const std::vector<double>& points);
    // One pass over the whole font with the offsets of `used`; returns the
    // offsets found.
    Layout WriteLayout(const Layout& used, const std::string& font_name,
                       const std::set<uint16_t>& cids);
    void WriteTopDict(const Layout& used, const std::set<uint16_t>& cids);
    void WriteROS();
    void WriteBBoxAndMatrix();
    void WriteStringIndex();
    void WriteCharset(const std::set<uint16_t>& cids);
    void WriteFDSelect();
    void WriteCharStringsIndex();
    void WritePrivateDict();
    void WriteCard16(uint32_t v);
    void WriteCard32(uint32_t v);
    void PatchCard32(size_t at, uint32_t v);
    uint32_t AddString(const std::string& text);
    void ResetGlyphs();

    double m_scale = 1.0;
    int32_t m_glyph_count = 0;
    // Unscaled extents of every added point, y mirrored; empty while
    // m_xmin > m_xmax.
    double m_xmin, m_ymin, m_xmax, m_ymax;
    std::map<std::string, uint32_t> m_string_ids;
    std::vector<std::string> m_strings;
    std::vector<uint8_t> m_char_strings;
    // For each glyph, the charstring bytes up to its end.
    std::vector<uint32_t> m_end_offsets;
    std::vector<uint8_t> m_out;
};

} // namespace PDF
} // namespace vqz
