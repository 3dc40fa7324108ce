#include <gtest/gtest.h>

#include "Filters/FilterTestUtil.h"
#include "Filters/JPXColorInfo.h"
#include "Filters/JPXTestImages.h"

namespace vqz {
namespace test {
namespace {

using Filters::JPXColorInfo;

// `n` flat components of 4 x 3 samples.
std::string Flat(size_t n, bool jp2) {
    std::vector<JPXComponent> comps;
    for (size_t i = 0; i < n; ++i) comps.push_back(MakeComponent(4, 3, [i](uint32_t, uint32_t) { return 20 * i; }));
    return EncodeJPX({4, 3, comps, jp2, n == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB});
}

// The JP2 file with the enumerated colour space of its colour box set.
std::string WithEnumeratedColour(std::string jp2, uint8_t space) {
    const size_t at = jp2.find("colr");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(jp2[at + 4], 1) << "an enumerated colour box";
    jp2[at + 7] = jp2[at + 8] = jp2[at + 9] = 0;
    jp2[at + 10] = static_cast<char>(space);
    return jp2;
}

std::string Box(const char* type, const std::string& payload) {
    const uint32_t size = static_cast<uint32_t>(8 + payload.size());
    std::string box{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return box + type + payload;
}

bool Read(const std::string& data, JPXColorInfo& info) {
    return Filters::ReadJPXColorInfo(reinterpret_cast<const uint8_t*>(data.data()), data.size(), info);
}

TEST(JPXColorInfoTest, ComponentsAndTheColourBox) {
    const struct {
        const char* name;
        std::string data;
        int32_t components;
        bool jp2, cmyk;
    } cases[] = {
        {"raw codestream of four", Flat(4, false), 4, false, false},
        {"raw codestream of one", Flat(1, false), 1, false, false},
        {"JP2 of one", Flat(1, true), 1, true, false},
        {"JP2 of four, sRGB box", WithEnumeratedColour(Flat(4, true), 16), 4, true, false},
        {"JP2 of four, CMYK box", WithEnumeratedColour(Flat(4, true), 12), 4, true, true},
        {"JP2 of three, CMYK box", WithEnumeratedColour(Flat(3, true), 12), 3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JPXColorInfo info;
        ASSERT_TRUE(Read(c.data, info));
        EXPECT_EQ(info.components, c.components);
        EXPECT_EQ(info.jp2, c.jp2);
        EXPECT_EQ(info.cmyk, c.cmyk);

        // The header is all it takes: the data cut just past the SIZ
        // marker's component count reads alike, cut before it not at all.
        const size_t siz = c.data.find("\xFF\x4F\xFF\x51");
        ASSERT_NE(siz, std::string::npos);
        JPXColorInfo cut;
        EXPECT_TRUE(Read(c.data.substr(0, siz + 42), cut));
        EXPECT_EQ(cut.components, c.components);
        EXPECT_EQ(cut.cmyk, c.cmyk);
        EXPECT_FALSE(Read(c.data.substr(0, siz + 41), cut));
    }
    JPXColorInfo info;
    EXPECT_FALSE(Read("", info));
    EXPECT_FALSE(Read("not JPEG 2000 data at all", info));
}

TEST(JPXColorInfoTest, HeaderBoxesFarIntoTheFileAreFound) {
    // A large box ahead of the JP2 header: the first bytes do not reach the
    // codestream, so the whole file is read.
    const std::string jp2 = WithEnumeratedColour(Flat(4, true), 12);
    const size_t header = jp2.find("jp2h") - 4;
    const std::string padded = jp2.substr(0, header) + Box("xml ", std::string(100000, ' ')) + jp2.substr(header);
    auto source = InputOf(padded);
    JPXColorInfo info;
    ASSERT_TRUE(Filters::JPXReadColorInfo(*source, info));
    EXPECT_EQ(info.components, 4);
    EXPECT_TRUE(info.cmyk);

    auto garbage = InputOf(std::string(100000, 'x'));
    EXPECT_FALSE(Filters::JPXReadColorInfo(*garbage, info));
}

} // namespace
} // namespace test
} // namespace vqz
