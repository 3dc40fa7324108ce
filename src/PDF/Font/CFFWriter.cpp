/*
 * Collects glyph outlines as Type 2 charstrings and wraps them in a CID-keyed CFF font held in one
 * byte buffer. AddGlyph encodes an outline at once and records where it ends; WriteFont then lays
 * out the header, dictionaries, charset, charstrings and Private DICT. The dictionaries carry
 * offsets of parts written after them, in encodings whose length depends on the value, so the
 * layout is repeated until the offsets stop moving. Extents, strings and charstrings are shared
 * between these steps and cleared after a successful WriteFont. Glyphs have to be added in
 * ascending CID order, since the charset lists the CIDs that way.
 */
#include "PDF/Font/CFFWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vqz {
namespace PDF {

namespace {

// Start values of the glyph extents: no point seen yet.
constexpr double kNoExtent = 99999999;
// Layout passes before WriteFont gives up.
constexpr int kMaxPasses = 5;
// The strings of the CFF standard string table come first.
constexpr uint32_t kStandardStrings = 391;
// Every INDEX of the font uses 4-byte offsets.
constexpr uint8_t kOffSize = 4;

// DICT and charstring operators.
constexpr uint8_t kEscape = 12;
// The same number can mean different operators by place: 7 alone ends OtherBlues, but after the
// escape byte it ends FontMatrix; 5 is FontBBox in a DICT and rlineto in a charstring.
constexpr uint8_t kOpBlueValues = 6;
constexpr uint8_t kOpOtherBlues = 7;
constexpr uint8_t kOpFamilyBlues = 8;
constexpr uint8_t kOpFamilyOtherBlues = 9;
constexpr uint8_t kOpStdHW = 10;
constexpr uint8_t kOpStdVW = 11;
constexpr uint8_t kOpFontBBox = 5;
constexpr uint8_t kOpCharset = 15;
constexpr uint8_t kOpCharStrings = 17;
constexpr uint8_t kOpPrivate = 18;
constexpr uint8_t kOpFontMatrix = 7;     // escaped
constexpr uint8_t kOpROS = 30;           // escaped
constexpr uint8_t kOpCIDFontVersion = 31;  // escaped
constexpr uint8_t kOpCIDCount = 34;      // escaped
constexpr uint8_t kOpFDArray = 36;       // escaped
constexpr uint8_t kOpFDSelect = 37;      // escaped
constexpr uint8_t kOpFontName = 38;      // escaped
constexpr uint8_t kOpRMoveTo = 21;
constexpr uint8_t kOpRLineTo = 5;
constexpr uint8_t kOpRRCurveTo = 8;
constexpr uint8_t kOpEndChar = 14;
constexpr uint8_t kOpAdd = 10;  // escaped
constexpr uint8_t kOpMul = 24;  // escaped

// The fixed alignment zones and stem widths of the Private DICT.
constexpr int32_t kBlueValues[] = {-16, 0, 424, 438, 656, 670, 676, 692, 738, 746};
constexpr int32_t kOtherBlues[] = {-244, -244, 260, 266, 400, 400};
constexpr int32_t kFamilyBlues[] = {-16, 0, 416, 428, 646, 658, 676, 692, 732, 742};
constexpr int32_t kFamilyOtherBlues[] = {-242, -242, 256, 263, 394, 394};
constexpr int32_t kStdHW = 36;
constexpr int32_t kStdVW = 136;

void Escaped(std::vector<uint8_t>& out, uint8_t op) {
    out.push_back(kEscape);
    out.push_back(op);
}

// A delta-encoded DICT array: the first value, then the differences.
void WriteDeltaArray(std::vector<uint8_t>& out, const int32_t* values, size_t count,
                     uint8_t op) {
    int32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
        // The first difference is taken from 0 and so is the value itself: kOtherBlues goes out as
        // -244, 0, 504, 6, 134, 0.
        CFFWriter::EncodeInt(out, values[i] - previous);
        previous = values[i];
    }
    out.push_back(op);
}

// Whether `x` is a whole number that a 32-bit integer holds.
bool IsInt32(double x) {
    // The range test makes a following cast to int32_t well defined; NaN and the infinities fail
    // it.
    return x >= -2147483648.0 && x <= 2147483647.0 && x == std::floor(x);
}

void AppendCard32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// An INDEX of one element.
void AppendSingleIndex(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    out.push_back(0);
    out.push_back(1);
    out.push_back(kOffSize);
    AppendCard32(out, 1);
    AppendCard32(out, static_cast<uint32_t>(data.size() + 1));
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

CFFWriter::CFFWriter() {
    m_char_strings.reserve(16000);
    m_out.reserve(32000);
    ResetGlyphs();
}

// Leaves m_out alone, because WriteFont calls this before it returns a pointer into that buffer.
// The extents start inverted, so the first point sets both ends, and an xmin above xmax still
// means that no point was seen.
void CFFWriter::ResetGlyphs() {
    m_glyph_count = 0;
    m_end_offsets.clear();
    m_char_strings.clear();
    m_string_ids.clear();
    m_strings.clear();
    m_xmin = m_ymin = kNoExtent;
    m_xmax = m_ymax = -kNoExtent;
}

// ---- Encoders -----------------------------------------------------------------------

void CFFWriter::EncodeInt(std::vector<uint8_t>& out, int32_t v) {
    // Picks the shortest form, so the length varies with the value: 100 is the one byte 239, 1000
    // the bytes 250 124, -1000 the bytes 254 124 and 2000 the bytes 28 7 208.
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        out.push_back(static_cast<uint8_t>((v - 108) / 256 + 247));
        out.push_back(static_cast<uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        out.push_back(static_cast<uint8_t>((-v - 108) / 256 + 251));
        out.push_back(static_cast<uint8_t>((-v - 108) % 256));
    } else if (v >= -32768 && v <= 32767) {
        out.push_back(28);
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        // This form belongs to DICTs; in a charstring the byte 29 is an operator, which is why
        // numbers there go through EncodeCharStringInt.
        out.push_back(29);
        AppendCard32(out, static_cast<uint32_t>(v));
    }
}

void CFFWriter::EncodeReal(std::vector<uint8_t>& out, double x) {
    // Writing a 0 still gives the operator its expected number of operands.
    if (!std::isfinite(x)) {
        EncodeInt(out, 0);
        return;
    }
    if (IsInt32(x)) {
        EncodeInt(out, static_cast<int32_t>(x));
        return;
    }
    char text[64];
    // %g keeps six significant digits. 0.001 becomes the nibbles 0 a 0 0 1 f and so the bytes 30,
    // 0x0a, 0x00, 0x1f.
    std::snprintf(text, sizeof text, "%g", x);
    std::vector<uint8_t> nibbles;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            nibbles.push_back(static_cast<uint8_t>(c - '0'));
        } else if (c == '.') {
            nibbles.push_back(0xa);
        } else if (c == '-') {
            nibbles.push_back(0xe);
        } else if (c == 'e' || c == 'E') {
            if (p[1] == '-') {
                nibbles.push_back(0xc);
                ++p;
            } else {
                nibbles.push_back(0xb);
                if (p[1] == '+')
                    ++p;
            }
        } else {
            nibbles.push_back(0xd);
        }
    }
    nibbles.push_back(0xf);
    if (nibbles.size() % 2 != 0)
        nibbles.push_back(0xf);
    out.push_back(30);
    for (size_t i = 0; i < nibbles.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
}

void CFFWriter::EncodeCharStringInt(std::vector<uint8_t>& out, int32_t v) {
    if (v >= -1131 && v <= 1131) {
        EncodeInt(out, v);
    } else if (v >= -32768 && v <= 32767) {
        out.push_back(28);
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        // The operand stack holds 16-bit integers: high * 1024 + low.
        EncodeCharStringInt(out, v >> 10);
        // 100000 is written as 97 * 1024 + 672. The shift rounds down, so negative values work
        // too: -40000 is -40 * 1024 + 960. A high part too large for 16 bits is split again by the
        // recursion.
        EncodeCharStringInt(out, 1024);
        Escaped(out, kOpMul);
        EncodeCharStringInt(out, v & 1023);
        Escaped(out, kOpAdd);
    }
}

void CFFWriter::EncodeCharStringNumber(std::vector<uint8_t>& out, double x) {
    if (!std::isfinite(x))
        x = 0;
    // Far beyond any outline; keeps the integer part within 32 bits.
    x = std::clamp(x, -1e9, 1e9);
    const double whole = std::floor(x);
    if (x == whole) {
        EncodeCharStringInt(out, static_cast<int32_t>(whole));
        return;
    }
    if (x >= -32768 && x < 32768) {
        // 16.16 fixed, rounded to the nearest 1/65536.
        const auto fixed = static_cast<int64_t>(std::llround(x * 65536.0));
        // Rounding can reach a whole number: 32767.999999 gives 32768 * 65536, which would not fit
        // the 32-bit cast below and is written as an integer here.
        if (fixed % 65536 == 0) {
            EncodeCharStringInt(out, static_cast<int32_t>(fixed / 65536));
            return;
        }
        out.push_back(255);
        AppendCard32(out, static_cast<uint32_t>(static_cast<int32_t>(fixed)));
        return;
    }
    // The fraction lies between 0 and 1, so the nested call cannot come back to this branch:
    // 40000.5 becomes 40000, 0.5 and an add.
    EncodeCharStringInt(out, static_cast<int32_t>(whole));
    EncodeCharStringNumber(out, x - whole);
    Escaped(out, kOpAdd);
}

// ---- Glyphs -------------------------------------------------------------------------

void CFFWriter::AddGlyph(double advance, const std::vector<uint8_t>& operators,
                         const std::vector<double>& points) {
    WriteCharString(m_char_strings, advance * m_scale, operators, points);
    // One glyph's end is the next one's start, so no start is stored; WriteCharStringsIndex turns
    // the ends into INDEX offsets.
    m_end_offsets.push_back(static_cast<uint32_t>(m_char_strings.size()));
    ++m_glyph_count;
}

// The width goes first, ahead of the first operator, and is complete as it stands because the
// Private DICT sets no nominal width. Moves are relative, so x0 and y0 carry the last scaled
// point. The y axis is flipped on the way: with scale 1, points at y 10 and then 30 give the
// deltas -10 and -20.
void CFFWriter::WriteCharString(std::vector<uint8_t>& out, double width,
                                const std::vector<uint8_t>& operators,
                                const std::vector<double>& points) {
    EncodeCharStringNumber(out, width);
    double x0 = 0;
    double y0 = 0;
    size_t next = 0;  // index of the next point's x
    bool moved = false;
    for (uint8_t op : operators) {
        size_t count = 0;
        uint8_t cff_op = 0;
        switch (op) {
        case e_moveto:
            count = 1;
            cff_op = kOpRMoveTo;
            break;
        case e_lineto:
            count = 1;
            cff_op = kOpRLineTo;
            break;
        case e_cubicto:
            count = 3;
            cff_op = kOpRRCurveTo;
            break;
        default:
            continue;
        }
        // `next` counts doubles, two per point. With `next` at 4, a curve needs 2 + 3 points; if
        // there are four in total the loop ends, and the charstring still gets its endchar.
        if (points.size() / 2 < next / 2 + count)
            break;  // a truncated outline ends here
        if (!moved && op != e_moveto) {
            // Drawing needs a current point: start at the origin.
            EncodeCharStringInt(out, 0);
            EncodeCharStringInt(out, 0);
            out.push_back(kOpRMoveTo);
        }
        moved = true;
        for (size_t i = 0; i < count; ++i, next += 2) {
            const double x = points[next];
            const double y = points[next + 1];
            // The extents stay in input units with y flipped; WriteBBoxAndMatrix applies the scale
            // later. Control points of curves count too, so the box can be larger than the drawn
            // outline.
            m_xmin = std::min(m_xmin, x);
            m_xmax = std::max(m_xmax, x);
            m_ymin = std::min(m_ymin, -y);
            m_ymax = std::max(m_ymax, -y);
            const double sx = m_scale * x;
            const double sy = m_scale * y;
            EncodeCharStringNumber(out, sx - x0);
            EncodeCharStringNumber(out, -(sy - y0));
            x0 = sx;
            y0 = sy;
        }
        out.push_back(cff_op);
    }
    out.push_back(kOpEndChar);
}

// ---- Font ---------------------------------------------------------------------------

uint32_t CFFWriter::AddString(const std::string& text) {
    // Returning the known id for repeated text keeps the table the same size over the layout
    // passes, which ask for the same strings again.
    const auto found = m_string_ids.find(text);
    if (found != m_string_ids.end())
        return found->second;
    const auto id = static_cast<uint32_t>(kStandardStrings + m_strings.size());
    m_string_ids.emplace(text, id);
    m_strings.push_back(text);
    return id;
}

void CFFWriter::WriteCard16(uint32_t v) {
    m_out.push_back(static_cast<uint8_t>(v >> 8));
    m_out.push_back(static_cast<uint8_t>(v));
}

void CFFWriter::WriteCard32(uint32_t v) { AppendCard32(m_out, v); }

void CFFWriter::PatchCard32(size_t at, uint32_t v) {
    m_out[at] = static_cast<uint8_t>(v >> 24);
    m_out[at + 1] = static_cast<uint8_t>(v >> 16);
    m_out[at + 2] = static_cast<uint8_t>(v >> 8);
    m_out[at + 3] = static_cast<uint8_t>(v);
}

// ROS must be the first operator in the Top DICT of a CID-keyed font, so WriteTopDict calls this
// before anything else.
void CFFWriter::WriteROS() {
    std::vector<uint8_t>& out = m_out;
    EncodeInt(out, static_cast<int32_t>(AddString("Veltrax")));
    EncodeInt(out, static_cast<int32_t>(AddString("Identity")));
    EncodeInt(out, 0);
    Escaped(out, kOpROS);
}

void CFFWriter::WriteBBoxAndMatrix() {
    // A font without any point has an empty box.
    const bool empty = m_xmin > m_xmax;
    for (double v : {m_xmin, m_ymin, m_xmax, m_ymax})
        EncodeReal(m_out, empty ? 0.0 : m_scale * v);
    m_out.push_back(kOpFontBBox);
    // The whole scale to the em stands here; the font dictionary in WriteLayout gets an identity
    // matrix, so the two together still make 0.001.
    for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0})
        EncodeReal(m_out, v);
    Escaped(m_out, kOpFontMatrix);
}

void CFFWriter::WriteTopDict(const Layout& used, const std::set<uint16_t>& cids) {
    WriteROS();
    // CIDCount is one more than the highest CID, not the number of glyphs: CIDs 0, 3 and 7 give 8.
    EncodeInt(m_out, cids.empty() ? 0 : static_cast<int32_t>(*cids.rbegin()) + 1);
    Escaped(m_out, kOpCIDCount);
    WriteBBoxAndMatrix();
    EncodeInt(m_out, static_cast<int32_t>(used.charset));
    m_out.push_back(kOpCharset);
    EncodeInt(m_out, static_cast<int32_t>(used.char_strings));
    m_out.push_back(kOpCharStrings);
    EncodeInt(m_out, 5);
    Escaped(m_out, kOpCIDFontVersion);
    EncodeInt(m_out, static_cast<int32_t>(used.fd_select));
    Escaped(m_out, kOpFDSelect);
    EncodeInt(m_out, static_cast<int32_t>(used.fd_array));
    Escaped(m_out, kOpFDArray);
}

void CFFWriter::WriteStringIndex() {
    WriteCard16(static_cast<uint32_t>(m_strings.size()));
    if (m_strings.empty())
        return;
    m_out.push_back(kOffSize);
    uint32_t offset = 1;
    WriteCard32(offset);
    for (const std::string& s : m_strings) {
        offset += static_cast<uint32_t>(s.size());
        WriteCard32(offset);
    }
    for (const std::string& s : m_strings)
        m_out.insert(m_out.end(), s.begin(), s.end());
}

void CFFWriter::WriteCharset(const std::set<uint16_t>& cids) {
    m_out.push_back(0);  // format 0
    for (uint16_t cid : cids)
        WriteCard16(cid);
}

void CFFWriter::WriteFDSelect() {
    m_out.push_back(3);  // format 3
    WriteCard16(1);      // one range: every glyph uses font DICT 0
    WriteCard16(0);
    m_out.push_back(0);
    WriteCard16(static_cast<uint32_t>(m_glyph_count));
}

void CFFWriter::WriteCharStringsIndex() {
    WriteCard16(static_cast<uint32_t>(m_glyph_count));
    if (m_glyph_count == 0)
        return;
    m_out.push_back(kOffSize);
    WriteCard32(1);
    // Glyphs of 5 and 7 bytes have the ends 5 and 12 and so get the offsets 1, 6 and 13.
    for (uint32_t end : m_end_offsets)
        WriteCard32(end + 1);
    m_out.insert(m_out.end(), m_char_strings.begin(), m_char_strings.end());
}

void CFFWriter::WritePrivateDict() {
    WriteDeltaArray(m_out, kBlueValues, std::size(kBlueValues), kOpBlueValues);
    WriteDeltaArray(m_out, kOtherBlues, std::size(kOtherBlues), kOpOtherBlues);
    WriteDeltaArray(m_out, kFamilyBlues, std::size(kFamilyBlues), kOpFamilyBlues);
    WriteDeltaArray(m_out, kFamilyOtherBlues, std::size(kFamilyOtherBlues), kOpFamilyOtherBlues);
    EncodeInt(m_out, kStdHW);
    m_out.push_back(kOpStdHW);
    EncodeInt(m_out, kStdVW);
    m_out.push_back(kOpStdVW);
}

// One pass: writes the whole font into m_out with the offsets in `used` and returns where the
// parts really landed, counted from the start of m_out. The bytes form a consistent font only when
// the two agree.
CFFWriter::Layout CFFWriter::WriteLayout(const Layout& used, const std::string& font_name,
                                         const std::set<uint16_t>& cids) {
    Layout found;
    m_out.clear();
    // Header: version 1.0, header size 4, offset size 4.
    m_out.insert(m_out.end(), {1, 0, 4, kOffSize});
    AppendSingleIndex(m_out, std::vector<uint8_t>(font_name.begin(), font_name.end()));

    // The Top DICT INDEX: its second offset is patched once the DICT's
    // length is known.
    m_out.insert(m_out.end(), {0, 1, kOffSize});
    WriteCard32(1);
    const size_t top_patch = m_out.size();
    WriteCard32(0);
    const size_t top_start = m_out.size();
    WriteTopDict(used, cids);
    PatchCard32(top_patch, static_cast<uint32_t>(m_out.size() - top_start + 1));

    // The String INDEX goes out before the font dictionary below asks for its name's id, so each
    // string has to be in the table before the pass starts; WriteFont sees to that.
    WriteStringIndex();
    WriteCard16(0);  // empty Global Subr INDEX

    found.charset = static_cast<uint32_t>(m_out.size());
    WriteCharset(cids);
    found.fd_select = static_cast<uint32_t>(m_out.size());
    WriteFDSelect();
    found.char_strings = static_cast<uint32_t>(m_out.size());
    WriteCharStringsIndex();
    found.fd_array = static_cast<uint32_t>(m_out.size());

    std::vector<uint8_t> font_dict;
    for (int v : {1, 0, 0, 1, 0, 0})
        EncodeInt(font_dict, v);
    Escaped(font_dict, kOpFontMatrix);
    EncodeInt(font_dict, static_cast<int32_t>(AddString(font_name)));
    Escaped(font_dict, kOpFontName);
    EncodeInt(font_dict, static_cast<int32_t>(used.private_size));
    EncodeInt(font_dict, static_cast<int32_t>(used.private_offset));
    font_dict.push_back(kOpPrivate);
    AppendSingleIndex(m_out, font_dict);

    found.private_offset = static_cast<uint32_t>(m_out.size());
    WritePrivateDict();
    found.private_size = static_cast<uint32_t>(m_out.size() - found.private_offset);
    // Written after private_size is taken, so these bytes do not count as part of the Private
    // DICT.
    m_out.insert(m_out.end(), {0, 0});
    return found;
}

// The returned pointer leads into m_out, which the writer keeps, so it holds until the next
// WriteFont call or the writer's destruction. On failure the result is null with size 0, and the
// collected glyphs stay.
const uint8_t* CFFWriter::WriteFont(size_t& size, const std::string& font_name,
                                    const std::string& second_name,
                                    const std::set<uint16_t>& cids) {
    size = 0;
    AddString(font_name);
    AddString(second_name);
    AddString("Veltrax");
    AddString("Identity");
    // Offsets come from the previous pass; the layout is final once a pass
    // finds the offsets it wrote (which also fixes every length).
    Layout used;
    bool settled = false;
    // Real offsets can need longer encodings than the values they replace, which shifts the parts
    // behind them and calls for another pass: an offset that goes from 1000 to 2000 takes three
    // bytes instead of two.
    for (int pass = 0; pass < kMaxPasses && !settled; ++pass) {
        const Layout found = WriteLayout(used, font_name, cids);
        settled = found == used;
        used = found;
    }
    if (!settled)
        return nullptr;
    size = m_out.size();
    ResetGlyphs();
    return m_out.data();
}

} // namespace PDF
} // namespace vqz
