#include "Filters/CCITTFaxDecode.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

namespace {

// ---- code tables ------------------------------------------------------------
//
// One lookup per code: the white table is indexed by the next 12 bits, the
// black table by 13 and the mode table by 7; each entry gives the kind of
// code, its length in bits and its value.

enum CodeKind : uint8_t { kInvalid = 0, kTerm, kMakeUp, kEol, kPass, kHoriz, kV0, kVR, kVL, kExt };

struct CodeEntry {
    uint8_t Kind;
    uint8_t Width;
    uint16_t Param;
};

struct CodeDef {
    const char* bits;
    uint16_t value;
};

constexpr CodeDef kWhiteTerm[] = {
    {"00110101", 0},  {"000111", 1},    {"0111", 2},      {"1000", 3},      {"1011", 4},
    {"1100", 5},      {"1110", 6},      {"1111", 7},      {"10011", 8},     {"10100", 9},
    {"00111", 10},    {"01000", 11},    {"001000", 12},   {"000011", 13},   {"110100", 14},
    {"110101", 15},   {"101010", 16},   {"101011", 17},   {"0100111", 18},  {"0001100", 19},
    {"0001000", 20},  {"0010111", 21},  {"0000011", 22},  {"0000100", 23},  {"0101000", 24},
    {"0101011", 25},  {"0010011", 26},  {"0100100", 27},  {"0011000", 28},  {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34},
    {"00010100", 35}, {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39},
    {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43}, {"00101101", 44},
    {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54},
    {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
};

constexpr CodeDef kWhiteMakeUp[] = {
    {"11011", 64},      {"10010", 128},     {"010111", 192},    {"0110111", 256},
    {"00110110", 320},  {"00110111", 384},  {"01100100", 448},  {"01100101", 512},
    {"01101000", 576},  {"01100111", 640},  {"011001100", 704}, {"011001101", 768},
    {"011010010", 832}, {"011010011", 896}, {"011010100", 960}, {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},  {"010011011", 1728},
};

constexpr CodeDef kBlackTerm[] = {
    {"0000110111", 0},   {"010", 1},          {"11", 2},           {"10", 3},
    {"011", 4},          {"0011", 5},         {"0010", 6},         {"00011", 7},
    {"000101", 8},       {"000100", 9},       {"0000100", 10},     {"0000101", 11},
    {"0000111", 12},     {"00000100", 13},    {"00000111", 14},    {"000011000", 15},
    {"0000010111", 16},  {"0000011000", 17},  {"0000001000", 18},  {"00001100111", 19},
    {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22}, {"00000101000", 23},
    {"00000010111", 24}, {"00000011000", 25}, {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
};

constexpr CodeDef kBlackMakeUp[] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},
    {"000001011011", 256},  {"000000110011", 320},  {"000000110100", 384},
    {"000000110101", 448},  {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes shared by both colours.
constexpr CodeDef kExtMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr const char* kEolBits = "000000000001";

struct CodeTables {
    CodeEntry white[1 << 12];
    CodeEntry black[1 << 13];
    CodeEntry mode[1 << 7];

    CodeTables() {
        std::memset(this, 0, sizeof(*this));
        for (const CodeDef& d : kWhiteTerm) Put(white, 12, d.bits, kTerm, d.value);
        for (const CodeDef& d : kWhiteMakeUp) Put(white, 12, d.bits, kMakeUp, d.value);
        for (const CodeDef& d : kBlackTerm) Put(black, 13, d.bits, kTerm, d.value);
        for (const CodeDef& d : kBlackMakeUp) Put(black, 13, d.bits, kMakeUp, d.value);
        for (const CodeDef& d : kExtMakeUp) {
            Put(white, 12, d.bits, kMakeUp, d.value);
            Put(black, 13, d.bits, kMakeUp, d.value);
        }
        Put(white, 12, kEolBits, kEol, 0);
        Put(black, 13, kEolBits, kEol, 0);
        Put(mode, 7, "0001", kPass, 0);
        Put(mode, 7, "001", kHoriz, 0);
        Put(mode, 7, "1", kV0, 0);
        Put(mode, 7, "011", kVR, 1);
        Put(mode, 7, "000011", kVR, 2);
        Put(mode, 7, "0000011", kVR, 3);
        Put(mode, 7, "010", kVL, 1);
        Put(mode, 7, "000010", kVL, 2);
        Put(mode, 7, "0000010", kVL, 3);
        Put(mode, 7, "0000001", kExt, 0);
    }

    // Fills every index of an `index_bits` table that starts with `bits`.
    static void Put(CodeEntry* table, int index_bits, const char* bits, CodeKind kind,
                    uint16_t value) {
        int len = static_cast<int>(std::strlen(bits));
        uint32_t code = 0;
        for (int i = 0; i < len; ++i) code = (code << 1) | uint32_t(bits[i] == '1');
        uint32_t first = code << (index_bits - len);
        uint32_t count = 1u << (index_bits - len);
        for (uint32_t i = 0; i < count; ++i)
            table[first + i] = CodeEntry{kind, static_cast<uint8_t>(len), value};
    }
};

const CodeTables& Tables() {
    static const CodeTables tables;
    return tables;
}

// Widest source of bits: the longest code (13 bits) must fit in the
// accumulator after a refill.
constexpr int kAccBits = 32;

uint64_t RowBytes(int32_t columns) {
    VQZ_CHECK(columns >= 1 && columns <= CCITTFaxDecode::kMaxColumns,
              "CCITTFaxDecode Columns %d is outside the supported range 1 to %d", columns,
              CCITTFaxDecode::kMaxColumns);
    return (uint64_t(columns) + 7) / 8;
}

} // namespace

// A two-dimensional code that would move the position backwards: the stream
// cannot be drawn, and the image that uses it fails.
#define VQZ_CCITT_GEOMETRY(cond)                                                         \
    do {                                                                                 \
        if (!(cond))                                                                     \
            throw ::vqz::Common::Exception::Format(                                      \
                #cond, __LINE__, __FILE__, "vqz::Filters::CCITTFaxDecode::Process", "%s", \
                "Bad stream");                                                           \
    } while (0)

CCITTFaxDecode::CCITTFaxDecode(std::unique_ptr<Filter> source, const CCITTFaxParams& params)
    : BufFilter(std::move(source), RowBytes(params.columns), true), m_p(params),
      m_row_bytes(RowBytes(params.columns)) {
    if (m_p.rows < 0) m_p.rows = 0;
    if (m_p.rows == 0) m_p.end_of_block = true;
    if (!m_p.end_of_line || m_p.k < 0 || m_p.damaged_rows_before_error < 0)
        m_p.damaged_rows_before_error = 0;

    // Each code moves the position or adds at most two run ends; a row with
    // more run ends than twice its pixels is damaged long before that.
    m_max_runs = 2 * size_t(m_p.columns) + 4;
    for (auto& line : m_lines) line.assign(m_max_runs + 8, uint32_t(m_p.columns));
    mp_ref = m_lines[0].data();
    mp_cur = m_lines[1].data();
    // Before the first row the reference line is all white: a white run of
    // Columns and a black run of 0, then the sentinels (already Columns).

    // Rows padded before any row was decoded are white.
    std::memset(mp_buf_begin, m_p.black_is_1 ? 0x00 : 0xFF, m_row_bytes);
    if (m_p.columns & 7) mp_buf_begin[m_row_bytes - 1] &= uint8_t(0xFF << (8 - (m_p.columns & 7)));
    Tables();
}

CCITTFaxDecode::CCITTFaxDecode(std::unique_ptr<Filter> source, int32_t k, bool end_of_line,
                               bool encoded_byte_align, int32_t columns, int32_t rows,
                               bool end_of_block, bool black_is_1,
                               int32_t damaged_rows_before_error)
    : CCITTFaxDecode(std::move(source),
                     CCITTFaxParams{k, end_of_line, encoded_byte_align, columns, rows, end_of_block,
                                    black_is_1, damaged_rows_before_error}) {}

CCITTFaxDecode::~CCITTFaxDecode() = default;

void CCITTFaxDecode::AttachFilter(std::unique_ptr<Filter> filter) {
    if (filter.get() == mp_attached.get()) return;
    ReportTaken();
    BufFilter::AttachFilter(std::move(filter));
    m_exhausted = false;
}

std::unique_ptr<Filter> CCITTFaxDecode::ReleaseAttachedFilter() {
    ReportTaken();
    return BufFilter::ReleaseAttachedFilter();
}

void CCITTFaxDecode::Flush() {
    ReportTaken();
    if (mp_attached) mp_attached->Flush();
}

// Consumes the bytes taken from the source's window and forgets the window.
void CCITTFaxDecode::ReportTaken() {
    if (mp_attached && m_in_used) mp_attached->Consume(m_in_used);
    mp_in = nullptr;
    m_in_left = 0;
    m_in_used = 0;
}

// ---- bit input --------------------------------------------------------------

bool CCITTFaxDecode::NextWindow() {
    if (m_exhausted) return false;
    Filter* src = mp_attached.get();
    if (!src) {
        m_exhausted = true;
        return false;
    }
    if (m_in_used) {
        src->Consume(m_in_used);
        m_in_used = 0;
    }
    uint64_t n = src->Size();
    if (n == 0) {
        m_exhausted = true;
        return false;
    }
    mp_in = src->Begin();
    m_in_left = n;
    return true;
}

void CCITTFaxDecode::Refill() {
    while (m_bits <= kAccBits - 8) {
        if (m_in_left == 0 && !NextWindow()) return;
        m_acc |= uint32_t(mp_in[m_in_used]) << (kAccBits - 8 - m_bits);
        ++m_in_used;
        --m_in_left;
        m_bits += 8;
    }
}

// The next n (1 to 13) bits; zeros stand in for bits past the end of data.
uint32_t CCITTFaxDecode::Peek(int n) {
    if (m_bits < n) Refill();
    return m_acc >> (kAccBits - n);
}

void CCITTFaxDecode::Skip(int n) {
    if (n > m_bits) n = m_bits;
    m_acc = n >= kAccBits ? 0 : m_acc << n;
    m_bits -= n;
}

// Skips 0 bits up to and including the next 1 bit (an EOL and the fill bits
// before it). False when the data ran out first.
bool CCITTFaxDecode::SkipEol() {
    for (;;) {
        if (m_bits == 0) {
            Refill();
            if (m_bits == 0) return false;
        }
        if (m_acc == 0) {
            Skip(m_bits);
            continue;
        }
        int zeros = __builtin_clz(m_acc);
        Skip(zeros + 1);
        return true;
    }
}

// After a damaged code: moves to the next EOL (eleven 0 bits) or the end of
// the data, so that the next row starts there.
void CCITTFaxDecode::SkipToEol() {
    while (Peek(11) != 0 && m_bits > 0) Skip(1);
}

// ---- rows -------------------------------------------------------------------

// One run of `color` (0 white, 1 black): make-up codes closed by a terminating
// code. -1 for a code that is no make-up or terminating code, or data that ran
// out.
int64_t CCITTFaxDecode::ReadRun(int color) {
    const CodeTables& t = Tables();
    int64_t run = 0;
    for (;;) {
        const CodeEntry* tab_entry = color ? &t.black[Peek(13)] : &t.white[Peek(12)];
        if ((tab_entry->Kind != kTerm && tab_entry->Kind != kMakeUp) || tab_entry->Width > m_bits)
            return -1;
        Skip(tab_entry->Width);
        run += tab_entry->Param;
        if (tab_entry->Kind == kTerm) return run;
    }
}

bool CCITTFaxDecode::Push(int64_t pos) {
    if (m_n >= m_max_runs) return false;
    mp_cur[m_n++] = uint32_t(std::clamp<int64_t>(pos, 0, m_p.columns));
    return true;
}

bool CCITTFaxDecode::DecodeRow1D() {
    const int64_t columns = m_p.columns;
    for (int color = 0; m_a0 < columns; color ^= 1) {
        int64_t run = ReadRun(color);
        if (run < 0) return false;
        m_a0 += run;
        if (!Push(m_a0)) return false;
    }
    return true;
}

bool CCITTFaxDecode::DecodeRow2D() {
    const CodeTables& t = Tables();
    const int64_t columns = m_p.columns;
    bool at_start = true;
    size_t ri = 0;
    while (m_a0 < columns) {
        // b1: the first change on the reference line right of a0 to the colour
        // opposite a0's (the imaginary a0 before the row admits position 0).
        // Run ends at even indexes change to black, at odd ones to white.
        const int64_t limit = at_start ? -1 : m_a0;
        while (int64_t(mp_ref[ri]) <= limit) ++ri;
        size_t bi = ri;
        if ((bi & 1) != (m_n & 1)) ++bi;
        const int64_t b1 = mp_ref[bi];
        const int64_t b2 = mp_ref[bi + 1];
        const int64_t a0 = m_a0;

        const CodeEntry* tab_entry = &t.mode[Peek(7)];
        if (tab_entry->Kind == kInvalid || tab_entry->Kind == kExt || tab_entry->Width > m_bits)
            return false;
        Skip(tab_entry->Width);
        at_start = false;
        switch (tab_entry->Kind) {
            case kPass:
                VQZ_CCITT_GEOMETRY(int(b1 - a0)>=0);
                m_a0 = b2;
                break;
            case kHoriz: {
                int64_t r1 = ReadRun(int(m_n & 1));
                if (r1 < 0) return false;
                int64_t r2 = ReadRun(int(~m_n & 1));
                if (r2 < 0) return false;
                m_a0 = a0 + r1 + r2;
                if (!Push(a0 + r1) || !Push(m_a0)) return false;
                break;
            }
            case kV0:
                VQZ_CCITT_GEOMETRY(int(b1 - a0)>=0);
                m_a0 = b1;
                if (!Push(m_a0)) return false;
                break;
            case kVR:
                VQZ_CCITT_GEOMETRY(int(b1 - a0 + tab_entry->Param)>=0);
                m_a0 = b1 + tab_entry->Param;
                if (!Push(m_a0)) return false;
                break;
            case kVL:
                VQZ_CCITT_GEOMETRY(int(b1 - a0 - tab_entry->Param)>=0);
                m_a0 = b1 - tab_entry->Param;
                if (!Push(m_a0)) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

void CCITTFaxDecode::Damage() {
    if (m_damaged >= uint64_t(m_p.damaged_rows_before_error)) m_end_after_row = true;
    ++m_damaged;
}

// Ends the coding line exactly at Columns: runs past it are cut, and a short
// row is completed with white.
void CCITTFaxDecode::CompleteRow() {
    const uint32_t columns = uint32_t(m_p.columns);
    if (m_a0 != int64_t(columns)) Damage();
    if (m_n == 0 || mp_cur[m_n - 1] != columns) {
        if (m_n & 1) mp_cur[m_n++] = uint32_t(std::clamp<int64_t>(m_a0, 0, columns));
        mp_cur[m_n++] = columns;
    }
    for (size_t i = m_n; i < m_n + 4; ++i) mp_cur[i] = columns;
}

void CCITTFaxDecode::FillRow() {
    uint8_t* row = mp_buf_begin;
    std::memset(row, 0, m_row_bytes);
    uint32_t pos = 0;
    for (size_t i = 0; i < m_n; ++i) {
        const uint32_t end = mp_cur[i];
        if ((i & 1) && end > pos) {
            // Black run [pos, end).
            const uint32_t sb = pos >> 3, eb = end >> 3;
            const uint8_t head = uint8_t(0xFF >> (pos & 7));
            const uint8_t tail = uint8_t(~(0xFF >> (end & 7)));
            if (sb == eb) {
                row[sb] |= head & tail;
            } else {
                row[sb] |= head;
                std::memset(row + sb + 1, 0xFF, eb - sb - 1);
                if (end & 7) row[eb] |= tail;
            }
        }
        if (end > pos) pos = end;
    }
    if (!m_p.black_is_1)
        for (uint64_t i = 0; i < m_row_bytes; ++i) row[i] = uint8_t(~row[i]);
    if (m_p.columns & 7) row[m_row_bytes - 1] &= uint8_t(0xFF << (8 - (m_p.columns & 7)));
}

// After the data ended: the last row again until Rows rows are out.
uint64_t CCITTFaxDecode::Pad() {
    if (m_p.rows > 0 && m_rows_done < uint64_t(m_p.rows)) {
        ++m_rows_done;
        return m_row_bytes;
    }
    m_finished = true;
    return 0;
}

uint64_t CCITTFaxDecode::Process() {
    if (m_finished) return 0;
    if (m_ended) return Pad();
    if (m_p.rows > 0 && m_rows_done >= uint64_t(m_p.rows)) {
        m_finished = true;
        return 0;
    }

    // An EOL (with its fill bits) may start any row.
    bool eol = Peek(11) == 0 && SkipEol();
    Peek(1);
    if (m_bits == 0 && m_exhausted) {
        m_ended = true;
        return Pad();
    }

    bool two_d = m_p.k < 0;
    if (m_p.k > 0) {
        two_d = Peek(1) == 0;
        Skip(1);
    }

    // RTC (six EOLs) or EOFB (two) ends the data without padding.
    if (m_p.end_of_block && eol) {
        bool more = false, dry = false;
        for (int i = 0; i < 6 && Peek(11) == 0; ++i) {
            if (!SkipEol()) {
                dry = true;
                break;
            }
            more = true;
            if (m_p.k > 0) Skip(1);
        }
        Peek(1);
        if (more || dry || (m_bits == 0 && m_exhausted)) {
            m_finished = true;
            return 0;
        }
    }

    // A mixed stream must start with a one-dimensional row.
    if (m_rows_done == 0 && m_p.k > 0 && two_d) {
        m_finished = true;
        return 0;
    }

    m_n = 0;
    m_a0 = 0;
    bool whole = two_d ? DecodeRow2D() : DecodeRow1D();
    if (!whole) {
        Damage();
        if (m_p.k >= 0) SkipToEol();
    }
    CompleteRow();

    ++m_rows_done;
    FillRow();
    if (m_p.encoded_byte_align && !m_p.end_of_line) Skip(m_bits & 7);
    std::swap(mp_ref, mp_cur);
    if (m_end_after_row) m_ended = true;
    return m_row_bytes;
}

} // namespace Filters
} // namespace vqz
