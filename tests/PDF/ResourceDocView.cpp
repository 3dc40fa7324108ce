/*
 * Reads a PDF with a classic cross-reference table, strictly enough that a byte out of place fails
 * the test. The ResourceDocView constructor goes from the last startxref to the table and the
 * trailer, and Object then uses the table's offsets to cut single objects out of the same bytes.
 * ParseDict and ParseArray share one scanner, ValueEnd, and return values as raw text, so a nested
 * value takes another call. Broken syntax throws std::runtime_error, while bad framing in Object
 * is recorded as a gtest failure. The decoders at the end accept compressed data only if it ends
 * exactly where the input does.
 */
#include "ResourceDocView.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vqz::test {

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0; }
bool IsDelimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

void SkipWhite(std::string_view s, size_t& i) {
    while (i < s.size() && IsWhite(s[i]))
        ++i;
}

// End of the value starting at `i` (one object; a reference counts as one).
size_t ValueEnd(std::string_view s, size_t i) {
    // Dictionaries and arrays share one depth count. For "[1 [2]]" the depth runs 1, 2, 1, 0 and
    // the result is 7, one past the last bracket.
    if (s.substr(i, 2) == "<<" || s[i] == '[') {
        int depth = 0;
        for (size_t j = i; j < s.size(); ++j) {
            if (s.substr(j, 2) == "<<") {
                ++depth;
                // Steps over the second character of the pair, so that "<<" counts once.
                ++j;
            } else if (s.substr(j, 2) == ">>") {
                --depth;
                ++j;
            } else if (s[j] == '[') {
                ++depth;
            } else if (s[j] == ']') {
                --depth;
            }
            if (depth == 0)
                return j + 1;
        }
        throw std::runtime_error("unbalanced value");
    }
    if (s[i] == '<' || s[i] == '(') {
        const size_t j = s.find(s[i] == '<' ? '>' : ')', i);
        if (j == std::string_view::npos)
            throw std::runtime_error("unterminated string");
        return j + 1;
    }
    // The slash of a name is itself a delimiter, so it is stepped over first; otherwise a name
    // would end before its first letter.
    auto token = [&](size_t j) {
        if (j < s.size() && s[j] == '/')
            ++j;
        while (j < s.size() && !IsWhite(s[j]) && !IsDelimiter(s[j]))
            ++j;
        return j;
    };
    size_t end = token(i);
    // "N G R" is one value.
    size_t j = end;
    SkipWhite(s, j);
    // Looks ahead for a generation and an R. In "12 0 R" the first token ends at 2, the generation
    // at 4, and the result is 6. In "1 2 3" no R follows, so only the "1" is taken.
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        size_t genEnd = token(j);
        size_t k = genEnd;
        SkipWhite(s, k);
        if (k < s.size() && s[k] == 'R' && (k + 1 == s.size() || IsWhite(s[k + 1]) || IsDelimiter(s[k + 1])))
            return k + 1;
    }
    return end;
}

} // namespace

FlatDict ParseDict(std::string_view text) {
    size_t i = 0;
    SkipWhite(text, i);
    if (text.substr(i, 2) != "<<")
        throw std::runtime_error("not a dictionary: " + std::string(text.substr(0, 40)));
    // Leaves out the closing ">>", so the loop stops there. Text after the dictionary is ignored,
    // which lets the constructor pass everything that follows the trailer keyword.
    const size_t end = ValueEnd(text, i) - 2;
    i += 2;
    FlatDict d;
    for (;;) {
        SkipWhite(text, i);
        if (i >= end)
            break;
        if (text[i] != '/')
            throw std::runtime_error("key expected at " + std::string(text.substr(i, 20)));
        size_t k = i + 1;
        while (k < end && !IsWhite(text[k]) && !IsDelimiter(text[k]))
            ++k;
        const std::string key(text.substr(i + 1, k - i - 1));
        i = k;
        SkipWhite(text, i);
        const size_t v = ValueEnd(text, i);
        // Keys are stored without their slash, and a repeated key keeps its last value.
        d[key] = std::string(text.substr(i, v - i));
        i = v;
    }
    return d;
}

Ref ParseRef(const std::string& value) {
    Ref r;
    char R = 0;
    // A plain number such as "12" fills only one of the three fields and is refused.
    if (std::sscanf(value.c_str(), "%d %d %c", &r.num, &r.gen, &R) != 3 || R != 'R')
        throw std::runtime_error("not a reference: " + value);
    return r;
}

std::vector<std::string> ParseArray(const std::string& value) {
    // The size test comes first because front and back are undefined on an empty string.
    if (value.size() < 2 || value.front() != '[' || value.back() != ']')
        throw std::runtime_error("not an array: " + value);
    std::vector<std::string> items;
    std::string_view s(value);
    s = s.substr(1, s.size() - 2);
    size_t i = 0;
    for (;;) {
        SkipWhite(s, i);
        if (i >= s.size())
            break;
        // References stay whole: "[1 0 R 2 0 R]" gives the two items "1 0 R" and "2 0 R".
        const size_t e = ValueEnd(s, i);
        items.emplace_back(s.substr(i, e - i));
        i = e;
    }
    return items;
}

// The view refers to the caller's bytes without copying them, so the buffer must outlive it.
ResourceDocView::ResourceDocView(std::string_view bytes) : m_bytes(bytes) {
    const size_t sx = bytes.rfind("startxref\r");
    if (sx == std::string_view::npos)
        throw std::runtime_error("no startxref");
    // The keyword and its CR take 10 bytes. The number is copied to a string because strtoull
    // needs a terminating null; it stops at the first non-digit.
    m_xrefOffset = std::strtoull(std::string(bytes.substr(sx + 10, 20)).c_str(), nullptr, 10);
    // The range test must come before substr, which throws std::out_of_range for a start beyond
    // the end.
    if (m_xrefOffset >= bytes.size() || bytes.substr(m_xrefOffset, 5) != "xref\r")
        throw std::runtime_error("startxref does not point at xref");

    size_t i = m_xrefOffset + 5;
    const size_t eol = bytes.find('\r', i);
    int first = -1, count = -1;
    // Only a subsection starting at object 0 is accepted, so an index into m_xref is the object
    // number.
    if (std::sscanf(std::string(bytes.substr(i, eol - i)).c_str(), "%d %d", &first, &count) != 2 ||
        first != 0 || count <= 0)
        throw std::runtime_error("bad xref subsection header");
    i = eol + 1;
    // Each entry is exactly 20 bytes: ten offset digits, a space, five generation digits, a space,
    // n or f, then CR LF. "0000000015 00000 n" becomes offset 15, generation 0, in use.
    for (int n = 0; n < count; ++n, i += 20) {
        const std::string e(bytes.substr(i, 20));
        if (e.size() != 20 || e[10] != ' ' || e[16] != ' ' || e.substr(18) != "\r\n" ||
            (e[17] != 'n' && e[17] != 'f'))
            throw std::runtime_error("bad xref entry " + std::to_string(n));
        // Checked digit by digit because stoull and stoi would also accept leading spaces or a
        // sign.
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
            if (!std::isdigit(static_cast<unsigned char>(e[k])))
                throw std::runtime_error("bad xref digits in entry " + std::to_string(n));
        m_xref.push_back({std::stoull(e.substr(0, 10)), std::stoi(e.substr(11, 5)), e[17] == 'n'});
    }
    // A count in the header that differs from the real number of entries is caught here at the
    // latest.
    if (bytes.substr(i, 8) != "trailer\r")
        throw std::runtime_error("no trailer after the table");
    m_trailer = ParseDict(bytes.substr(i + 8));
}

RawObject ResourceDocView::Object(int num) const {
    RawObject o;
    o.num = num;
    EXPECT_TRUE(num > 0 && static_cast<size_t>(num) < m_xref.size() && m_xref[num].inUse) << num;
    // EXPECT_TRUE records the failure but does not return, so the test is repeated to avoid
    // indexing outside the table. The caller then gets an object with only its number set.
    if (!(num > 0 && static_cast<size_t>(num) < m_xref.size() && m_xref[num].inUse))
        return o;
    o.gen = m_xref[num].generation;
    const size_t start = m_xref[num].offset;
    const std::string head = std::to_string(num) + " " + std::to_string(o.gen) + " obj\r";
    EXPECT_EQ(m_bytes.substr(start, head.size()), head) << "object " << num;
    const size_t bodyStart = start + head.size();

    const size_t endobj = m_bytes.find("endobj\r", bodyStart);
    const size_t streamKw = m_bytes.find("\rstream\n", bodyStart);
    // The stream keyword must come before the next endobj; otherwise it belongs to a later object.
    if (streamKw != std::string_view::npos && streamKw < endobj) {
        o.isStream = true;
        o.body = std::string(m_bytes.substr(bodyStart, streamKw - bodyStart));
        const FlatDict d = ParseDict(o.body);
        const size_t dataStart = streamKw + 8;
        // A missing /Length counts as 0, which the check below reports unless the stream really is
        // empty.
        const size_t length = d.count("Length") ? std::stoull(d.at("Length")) : 0;
        EXPECT_LE(dataStart + length, m_bytes.size());
        o.stored = std::string(m_bytes.substr(dataStart, length));
        EXPECT_EQ(m_bytes.substr(dataStart + length, 18), "\nendstream\rendobj\r")
            << "stream " << num << " /Length does not match its data";
    } else {
        EXPECT_NE(endobj, std::string_view::npos);
        o.body = std::string(m_bytes.substr(bodyStart, endobj - bodyStart));
        EXPECT_TRUE(!o.body.empty() && o.body.back() == '\r') << "object " << num;
        // The CR before endobj is framing and not part of the body.
        if (!o.body.empty())
            o.body.pop_back();
    }
    return o;
}

std::string LzmaDecodeStored(const std::string& stored) {
    static const unsigned char kHeader[5] = {0x5D, 0x00, 0x00, 0x00, 0x01};
    if (stored.size() < 5 || std::memcmp(stored.data(), kHeader, 5) != 0)
        throw std::runtime_error("stored stream does not start with the LZMA header");

    // A raw decoder takes no settings from the data, so they are given here and must agree with
    // the header, which is why any other header is refused above.
    lzma_options_lzma opt{};
    opt.dict_size = 1u << 24;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK)
        throw std::runtime_error("LZMA decoder set-up failed");
    s.next_in = reinterpret_cast<const uint8_t*>(stored.data()) + 5;
    s.avail_in = stored.size() - 5;
    std::string out;
    unsigned char buf[1 << 16];
    lzma_ret rc;
    // LZMA_FINISH tells the decoder that no more input will come, so cut-off data ends the loop
    // with an error code instead of LZMA_OK.
    do {
        s.next_out = buf;
        s.avail_out = sizeof buf;
        rc = lzma_code(&s, LZMA_FINISH);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - s.avail_out);
    } while (rc == LZMA_OK);
    const size_t left = s.avail_in;
    // Freed before the checks below, which may throw.
    lzma_end(&s);
    if (rc != LZMA_STREAM_END)
        throw std::runtime_error("LZMA data did not decode to its end marker (" + std::to_string(rc) + ")");
    if (left != 0)
        throw std::runtime_error("bytes left after the LZMA end marker");
    return out;
}

std::string Inflate(const unsigned char* data, size_t size) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    // The cast is needed because next_in is not const by default; inflate does not write to its
    // input.
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::string out;
    unsigned char buf[1 << 16];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    const size_t left = z.avail_in;
    inflateEnd(&z);
    // Data that stops early leaves a code other than Z_STREAM_END, and extra bytes after the
    // stream leave a remainder; both are refused.
    if (rc != Z_STREAM_END || left != 0)
        throw std::runtime_error("bad zlib data");
    return out;
}

} // namespace vqz::test
