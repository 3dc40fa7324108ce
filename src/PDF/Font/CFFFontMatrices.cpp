/*
 * Walks a CFF program far enough to learn the scale of its font matrices and which font dictionary
 * each glyph uses. Reader does the bounds-checked parsing of INDEX and DICT structures;
 * ReadCFFFontMatrices goes from the header over the name INDEX to the Top DICT, takes the offsets
 * of CharStrings, FDArray and FDSelect from it, and reads those in turn. Damage on that path ends
 * the read with false, and the output may then be partly filled, so it is meaningful only after
 * true.
 */
#include "PDF/Font/CFFFontMatrices.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// DICT operators (escaped ones are 1200 + the second byte).
constexpr int kCharStrings = 17;
constexpr int kEscape = 12;
constexpr int kEscaped = 1200;
// Adding 1200 keeps an escaped operator apart from the one-byte ones: the bytes 12 7 give 1207,
// while a plain 7 stays 7.
constexpr int kFontMatrix = kEscaped + 7;
constexpr int kFDArray = kEscaped + 36;
constexpr int kFDSelect = kEscaped + 37;
// Most operands before one operator.
constexpr size_t kMaxOperands = 48;
// More font dictionaries than FDSelect can name are not read.
constexpr size_t kMaxFontDicts = 256;

// Holds a view of the bytes without owning them, so the data must outlive the reader.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Subtracting instead of testing at + n avoids overflow when a damaged program gives huge
    // numbers.
    bool Has(size_t at, size_t n) const { return at <= m_size && n <= m_size - at; }
    // Reads n bytes, at most 4, as a big-endian number. There is no check here, so the caller has
    // to test the range with Has first.
    uint32_t Card(size_t at, size_t n) const {
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    // The INDEX at `at`: its element count and where each element starts and
    // ends; `end` is where the INDEX ends. False when it runs past the data.
    bool ReadIndex(size_t at, std::vector<std::pair<size_t, size_t>>& items, size_t& end) const {
        items.clear();
        if (!Has(at, 2))
            return false;
        const uint32_t count = Card(at, 2);
        if (count == 0) {
            end = at + 2;
            return true;
        }
        if (!Has(at + 2, 1))
            return false;
        const size_t off_size = m_data[at + 2];
        if (off_size < 1 || off_size > 4 || !Has(at + 3, (size_t{count} + 1) * off_size))
            return false;
        // Offsets count from the byte before the element data, so offset 1 is the first data byte.
        // With `at` 4, one element and one-byte offsets, the offsets lie at 7 and 8, `base` is 8
        // and the data starts at 9.
        const size_t base = at + 3 + (size_t{count} + 1) * off_size - 1;
        size_t previous = Card(at + 3, off_size);
        for (uint32_t i = 1; i <= count; ++i) {
            const size_t next = Card(at + 3 + i * off_size, off_size);
            // Equal neighbours pass and give an empty element; falling offsets or an element
            // beyond the data fail.
            if (previous < 1 || next < previous || !Has(base + previous, next - previous))
                return false;
            items.emplace_back(base + previous, base + next);
            previous = next;
        }
        end = base + previous;
        return true;
    }

    // Calls `op(operator, operands)` for each operator of the DICT in
    // [from, to); false when the DICT is malformed.
    template <typename Op>
    bool ReadDict(size_t from, size_t to, Op op) const {
        std::vector<double> operands;
        size_t at = from;
        while (at < to) {
            const uint8_t b0 = m_data[at];
            // Operands precede their operator, so they pile up in the vector until a byte up to 21
            // hands them over; clearing them then keeps them from the next operator.
            if (b0 <= 21) {
                int code = b0;
                ++at;
                if (b0 == kEscape) {
                    if (at >= to)
                        return false;
                    code = kEscaped + m_data[at++];
                }
                op(code, operands);
                operands.clear();
                continue;
            }
            if (operands.size() >= kMaxOperands)
                return false;
            double value = 0;
            if (b0 == 28) {
                if (at + 3 > to)
                    return false;
                // The int16_t cast restores the sign: the bytes 255 254 give -2.
                value = static_cast<int16_t>(Card(at + 1, 2));
                at += 3;
            } else if (b0 == 29) {
                if (at + 5 > to)
                    return false;
                value = static_cast<int32_t>(Card(at + 1, 4));
                at += 5;
            } else if (b0 == 30) {
                if (!ReadReal(at, to, value))
                    return false;
            } else if (b0 >= 32 && b0 <= 246) {
                value = b0 - 139;
                ++at;
            } else if (b0 >= 247 && b0 <= 254) {
                if (at + 2 > to)
                    return false;
                // The two ranges mirror each other: 247 0 gives 108, 250 255 gives 1131, and 251 0
                // gives -108.
                const int magnitude = (b0 < 251 ? b0 - 247 : b0 - 251) * 256 + m_data[at + 1] + 108;
                value = b0 < 251 ? magnitude : -magnitude;
                at += 2;
            } else {
                return false;  // reserved
            }
            operands.push_back(value);
        }
        return true;
    }

private:
    // A real operand: nibbles of digits, '.', exponents and '-', ended by 0xF.
    bool ReadReal(size_t& at, size_t to, double& value) const {
        static const char* const kNibbles[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                               "8", "9", ".", "E", "E-", "", "-", ""};
        std::string text;
        ++at;
        for (; at < to; ++at) {
            // The bytes 0x0A 0x5F yield 0, '.', 5 and the end mark, so "0.5". An end mark in the
            // high nibble leaves the low one unread, and `at` moves past the whole byte either
            // way.
            for (const int nibble : {m_data[at] >> 4, m_data[at] & 0xF}) {
                if (nibble == 0xF) {
                    ++at;
                    value = std::strtod(text.c_str(), nullptr);
                    return std::isfinite(value);
                }
                if (nibble == 0xD || text.size() > 64)
                    return false;
                text += kNibbles[nibble];
            }
        }
        return false;
    }

    const uint8_t* m_data;
    size_t m_size;
};

// The scale of a FontMatrix: |yy|, or |yx| when yy is 0.
double MatrixScale(const std::vector<double>& m) {
    // An operand count other than six gives 0, which ReadCFFFontMatrices treats as no matrix.
    return m.size() == 6 ? std::fabs(m[3] != 0 ? m[3] : m[2]) : 0;
}

} // namespace

bool ReadCFFFontMatrices(const uint8_t* data, size_t size, CFFFontMatrices& out) {
    out = CFFFontMatrices();
    const Reader cff(data, size);
    if (!cff.Has(0, 4) || data[0] != 1)
        return false;  // not a CFF program (CFF2 has no FDSelect of this kind)
    std::vector<std::pair<size_t, size_t>> names, top_dicts;
    size_t after_names = 0, after_top = 0;
    if (!cff.ReadIndex(data[2], names, after_names) ||
        !cff.ReadIndex(after_names, top_dicts, after_top) || top_dicts.empty())
        return false;

    double top_scale = 0;
    int64_t char_strings = -1, fd_array = -1, fd_select = -1;
    // An offset into the program; -1 for anything else.
    const auto offset = [size](const std::vector<double>& operands) {
        // The range test comes before the cast, since converting a double outside the integer's
        // range is undefined.
        return operands.size() == 1 && operands[0] >= 0 && operands[0] < static_cast<double>(size)
                   ? static_cast<int64_t>(operands[0])
                   : -1;
    };
    if (!cff.ReadDict(top_dicts[0].first, top_dicts[0].second,
                      [&](int op, const std::vector<double>& operands) {
                          if (op == kFontMatrix)
                              top_scale = MatrixScale(operands);
                          else if (op == kCharStrings)
                              char_strings = offset(operands);
                          else if (op == kFDArray)
                              fd_array = offset(operands);
                          else if (op == kFDSelect)
                              fd_select = offset(operands);
                      }))
        return false;
    // A font without FDArray or FDSelect is not CID-keyed and stops here.
    if (char_strings < 0 || fd_array < 0 || fd_select < 0)
        return false;
    if (top_scale > 0)
        out.top_scale = top_scale;

    std::vector<std::pair<size_t, size_t>> glyphs, font_dicts;
    size_t end = 0;
    if (!cff.ReadIndex(static_cast<size_t>(char_strings), glyphs, end) ||
        !cff.ReadIndex(static_cast<size_t>(fd_array), font_dicts, end) || font_dicts.empty() ||
        font_dicts.size() > kMaxFontDicts)
        return false;
    for (const auto& [from, to] : font_dicts) {
        double scale = 0;
        if (!cff.ReadDict(from, to, [&](int op, const std::vector<double>& operands) {
                if (op == kFontMatrix)
                    scale = MatrixScale(operands);
            }))
            return false;
        // A dictionary without a matrix still adds its 0, so that positions match the numbers in
        // FDSelect.
        out.font_dict_scales.push_back(scale);
    }

    // FDSelect, format 0 (one byte per glyph) or 3 (ranges).
    const size_t select = static_cast<size_t>(fd_select);
    const size_t glyph_count = glyphs.size();
    if (!cff.Has(select, 1))
        return false;
    // Glyphs that no range covers keep dictionary 0.
    out.font_dict_of_glyph.assign(glyph_count, 0);
    if (data[select] == 0) {
        if (!cff.Has(select + 1, glyph_count))
            return false;
        for (size_t g = 0; g < glyph_count; ++g)
            out.font_dict_of_glyph[g] = data[select + 1 + g];
    } else if (data[select] == 3) {
        if (!cff.Has(select + 1, 2))
            return false;
        const size_t ranges = cff.Card(select + 1, 2);
        // Three bytes per range plus the two-byte sentinel, which makes the read at `at + 3` below
        // valid for the last range too.
        if (!cff.Has(select + 3, ranges * 3 + 2))
            return false;
        for (size_t r = 0; r < ranges; ++r) {
            const size_t at = select + 3 + r * 3;
            const size_t first = cff.Card(at, 2);
            const size_t next = cff.Card(at + 3, 2);  // the next range's first, or the sentinel
            for (size_t g = first; g < next && g < glyph_count; ++g)
                out.font_dict_of_glyph[g] = data[at + 2];
        }
    } else {
        return false;
    }
    // Once this check has passed, a glyph's entry can index font_dict_scales without a further
    // test.
    for (const uint16_t fd : out.font_dict_of_glyph)
        if (fd >= out.font_dict_scales.size())
            return false;
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
