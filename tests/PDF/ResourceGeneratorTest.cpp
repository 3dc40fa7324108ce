// The resource generator's readers of its inputs: segmented Type 1 programs
// and AFM metric files, and its LZMA stored form at the empty edge.
#include "AfmWidths.h"
#include "Common/Exception.h"
#include "Lzma.h"
#include "ResourceDocView.h"
#include "Type1Program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vqz::ResGen;

namespace {

// Builds one segment: the 0x80 marker, the kind, a four-byte length with the low byte first, then
// the data. Only the two low length bytes are filled in, so data must stay below 65536 bytes. A
// length of 300 is written as 44, 1, 0, 0.
Bytes Segment(unsigned kind, const std::string& data) {
    Bytes b(6 + data.size(), 0);
    b[0] = 0x80;
    b[1] = static_cast<unsigned char>(kind);
    b[2] = static_cast<unsigned char>(data.size());
    b[3] = static_cast<unsigned char>(data.size() >> 8);
    std::copy(data.begin(), data.end(), b.begin() + 6);
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The end segment is just marker and kind, with no length.
const Bytes kEnd = {0x80, 0x03};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

} // namespace

TEST(ResourceGenerator, Type1PartsCountClearTextBeforeTheEncryptedPart) {
    // The clear text is 14 characters. The two encrypted segments in a row add up to 300 + 2 =
    // 302, and the 20 zeros after them count in neither part. The 300 also needs the second length
    // byte.
    const Bytes program = Join({Segment(1, "%!PS-AdobeFont"), Segment(2, std::string(300, 'x')),
                                Segment(2, "yy"), Segment(1, std::string(20, '0')), kEnd});
    const Type1Parts parts = ReadType1Parts(program);
    EXPECT_EQ(parts.clearText, 14u);
    EXPECT_EQ(parts.encrypted, 302u);
}

TEST(ResourceGenerator, MalformedType1ProgramsAreRefused) {
    Bytes truncated = Join({Segment(1, "abc"), Segment(2, "defgh"), kEnd});
    // The first segment takes 6 + 3 = 9 bytes, so index 11 is the low length byte of the second,
    // whose data is 5 bytes long.
    truncated[9 + 2] = 50;  // encrypted segment claims more than there is
    const struct {
        const char* what;
        Bytes program;
    } cases[] = {
        {"no marker", Join({Text("%!PS"), kEnd})},
        {"unknown kind", Join({Segment(1, "a"), Segment(4, "b"), kEnd})},
        {"length beyond the data", truncated},
        {"no end segment", Join({Segment(1, "a"), Segment(2, "b")})},
        {"no encrypted part", Join({Segment(1, "a"), kEnd})},
        {"header cut short", Bytes{0x80, 0x01, 0x05}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadType1Parts(c.program), vqz::Common::Exception) << c.what;
}

TEST(ResourceGenerator, AfmWidthsFollowTheCodesAndFillGapsWithSpace) {
    const std::string afm =
        "StartFontMetrics 4.1\r\n"
        "C 0 ; WX 1 ; N notinmetrics ; B 0 0 0 0 ;\n"  // before the metrics: ignored
        "StartCharMetrics 4\n"
        "C 32 ; WX 278 ; N space ; B 0 0 0 0 ;\n"
        "C 65 ; WX 667 ; N A ; B 14 0 654 718 ;\n"
        "C -1 ; WX 500 ; N Euro ; B 0 0 0 0 ;\n"
        "C 255 ; WX 12 ; N last ;\r\n"
        "EndCharMetrics\n"
        "C 66 ; WX 999 ; N B ;\n";
    // Codes 0 and 66 have lines of their own, but outside the metrics section, so they must get
    // the 278 of the space and not 1 or 999. The glyph with code -1 has no slot, and both line
    // endings occur.
    const auto widths = ReadAfmWidths(Text(afm));
    EXPECT_EQ(widths[32], 278);
    EXPECT_EQ(widths[65], 667);
    EXPECT_EQ(widths[255], 12);
    EXPECT_EQ(widths[0], 278);
    EXPECT_EQ(widths[66], 278);
}

TEST(ResourceGenerator, MalformedAfmFilesAreRefused) {
    // Supplies a valid space glyph, so that each case using it fails for its own fault and not for
    // a missing space.
    const std::string head = "StartCharMetrics 2\nC 32 ; WX 250 ; N space ;\n";
    const struct {
        const char* what;
        std::string afm;
    } cases[] = {
        {"no space glyph", "StartCharMetrics 1\nC 65 ; WX 600 ; N A ;\nEndCharMetrics\n"},
        {"code twice", head + "C 32 ; WX 600 ; N A ;\nEndCharMetrics\n"},
        {"code beyond 255", head + "C 256 ; WX 600 ; N A ;\nEndCharMetrics\n"},
        {"width not a number", head + "C 65 ; WX wide ; N A ;\nEndCharMetrics\n"},
        {"no width", head + "C 65 ; N A ;\nEndCharMetrics\n"},
        {"no name", head + "C 65 ; WX 600 ;\nEndCharMetrics\n"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ReadAfmWidths(Text(c.afm)), vqz::Common::Exception) << c.what;
}

TEST(ResourceGenerator, EmptyStreamStoresAsHeaderAndEndMarker) {
    const Bytes stored = LzmaStore({});
    ASSERT_GT(stored.size(), 5u);
    // LzmaDecodeStored throws when the end marker is missing, so an empty result also shows that
    // the marker was written.
    EXPECT_EQ(vqz::test::LzmaDecodeStored(std::string(stored.begin(), stored.end())), "");
}
