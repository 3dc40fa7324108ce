// The byte-budgeted program cache of the font provider, and the request
// keys it files programs under.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FaceCache.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace vqz::FontSupport {
namespace {

std::shared_ptr<FontBuffer> Bytes(size_t n) {
    return std::make_shared<FontBuffer>(std::vector<uint8_t>(n, 0));
}

TEST(FaceCacheTest, EvictsLeastRecentlyUsedByByteBudget) {
    FaceCache cache(100);
    auto forty = Bytes(40);
    auto fifty = Bytes(50);
    cache.Insert("forty", forty);
    cache.Insert("fifty", fifty);
    EXPECT_EQ(cache.GetUsedBytes(), 90u);

    // 30 more bytes do not fit: the older program goes, the other stays.
    cache.Insert("thirty", Bytes(30));
    EXPECT_EQ(cache.Find("forty"), nullptr);
    EXPECT_EQ(cache.Find("fifty"), fifty);
    EXPECT_EQ(cache.GetUsedBytes(), 80u);
    EXPECT_EQ(cache.GetCachedCount(), 2u);

    // Use decides, not insertion order: "fifty" was just found, so adding
    // 40 bytes evicts "thirty".
    cache.Insert("forty again", forty);
    EXPECT_EQ(cache.Find("thirty"), nullptr);
    EXPECT_EQ(cache.Find("fifty"), fifty);
    EXPECT_EQ(cache.GetUsedBytes(), 90u);

    // A program as large as the budget empties the cache, and is kept.
    auto hundred = Bytes(100);
    cache.Insert("hundred", hundred);
    EXPECT_EQ(cache.Find("fifty"), nullptr);
    EXPECT_EQ(cache.Find("forty again"), nullptr);
    EXPECT_EQ(cache.Find("hundred"), hundred);
    EXPECT_EQ(cache.GetUsedBytes(), 100u);
    EXPECT_EQ(cache.GetCachedCount(), 1u);

    // Emptied slots are reused.
    cache.Insert("one", Bytes(1));
    EXPECT_EQ(cache.GetCachedCount(), 1u);
    EXPECT_EQ(cache.GetUsedBytes(), 1u);
}

TEST(FaceCacheTest, OneSlotPerProgramWhateverItsKeys) {
    FaceCache cache(1000);
    auto program = Bytes(60);
    cache.Insert("Arial", program);
    cache.Insert("file:/fonts/a.ttf#0", program);
    EXPECT_EQ(cache.Find("Arial"), program);
    EXPECT_EQ(cache.Find("file:/fonts/a.ttf#0"), program);
    EXPECT_EQ(cache.GetCachedCount(), 1u);
    EXPECT_EQ(cache.GetUsedBytes(), 60u);

    // A key moved to another program: the byte count follows the sizes.
    auto other = Bytes(25);
    cache.Insert("Arial", other);
    EXPECT_EQ(cache.Find("Arial"), other);
    EXPECT_EQ(cache.Find("file:/fonts/a.ttf#0"), nullptr);  // its slot took the new program
    EXPECT_EQ(cache.GetUsedBytes(), 25u);

    // Empty keys and absent programs are ignored; a zero budget counts as 1.
    cache.Insert("", program);
    cache.Insert("none", nullptr);
    EXPECT_EQ(cache.Find(""), nullptr);
    EXPECT_EQ(cache.Find("none"), nullptr);
    EXPECT_EQ(FaceCache(0).GetBudget(), 1u);
}

TEST(FontRequestTest, KeysNameFamilyWeightSlantLanguageAndRanges) {
    struct Case {
        std::string family;
        uint32_t style;
        uint8_t style_flags;
        int language;
        std::vector<FontRequest::CodePointRange> ranges;
        uint8_t options;
        std::string key;
    } cases[] = {
        {"Arial", 0, 0, 0, {}, 0, "Arial"},
        {"", 0, 0, 0, {}, 0, "empty request"},
        {"", 0, 0, 99, {}, 0, "empty request"},  // an unknown language adds nothing
        {"Arial", 6 | FontRequest::kItalic, 0, FontRequest::e_lang_ja, {}, 0,
         "Arial Bold Italicja"},
        {"Arial", FontRequest::kItalic, FontRequest::kObliqueFlag, 0, {}, 0, "Arial Oblique"},
        {"Arial", 0, 0, 0, {{0x4E00, 1}, {0x3041, 86}}, 0, "ArialU+4E00,U+3041-3097"},
        {"A", 0, 0, 0, {{0x41, 0}, {0x42, 1}}, 0, "A,U+42"},  // a skipped first range
        {"A", 1, 0, FontRequest::e_lang_zh_tw, {}, FontRequest::kFallbackOption,
         "A Thinzh-tw~fn~"},
        {"A", 15, 0, FontRequest::e_lang_ko, {}, 0, "A UltraBlackko"},
        {"A", 10, 0, FontRequest::e_lang_zh_cn, {}, 0, "A Blackzh-cn"},
    };
    for (const Case& c : cases) {
        FontRequest request;
        request.family = c.family;
        request.style = c.style;
        request.style_flags = c.style_flags;
        request.language = c.language;
        request.code_points = c.ranges;
        request.options = c.options;
        EXPECT_EQ(request.GetKey(), c.key);
    }

    const int weights[16] = {500, 100, 200, 300, 550, 600, 700, 800,
                             900, 1000, 900, 1000, 900, 1000, 900, 1000};
    for (uint32_t code = 0; code < 16; ++code) {
        FontRequest request;
        request.style = code;
        EXPECT_EQ(request.GetWeight(), weights[code]) << code;
    }

    FontRequest arial;
    arial.family = "Arial";
    std::string key, sized;
    FT::FreeTypeLibrary::MakeKeys(arial, 12, 72, key, sized);
    EXPECT_EQ(key, "Arial");
    EXPECT_EQ(sized, "Arial1272");
    FT::FreeTypeLibrary::MakeKeys(arial, 1, 272, key, sized);
    EXPECT_EQ(sized, "Arial1272");  // the keys do not separate size and resolution
}

} // namespace
} // namespace vqz::FontSupport
