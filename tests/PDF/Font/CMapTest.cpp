/*
 * Checks how CMaps turn character codes into CIDs and Unicode text by parsing small CMap programs
 * and asking the result about single codes. Programs are wrapped in streams made in the fixture's
 * document. A test then either constructs CMapStm directly, so that a parse error reaches it as an
 * exception, or goes through CMap::Create, which answers a malformed program with null. Predefined
 * CMaps are asked for by name instead, and those kept in the resources need
 * Resource::OpenResources to run first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Font/CMap.h"
#include "PDF/Font/CMapIdentity.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Resources.h"
#include "SDF/SDFDoc.h"

namespace vqz::PDF::testing {
namespace {

using Fnt::CMap;
using Fnt::CMapStm;

class CMapTest : public ::testing::Test {
protected:
    // An embedded CMap stream holding `program`.
    SDF::Obj* Stream(const std::string& program, const std::string& dict = "<< >>") {
        return MakeStream(m_doc, dict, program);
    }
    // Calls the constructor rather than CMap::Create, so a malformed program throws here instead
    // of giving null. Each call starts with an empty chain.
    std::unique_ptr<CMapStm> Parse(const std::string& program) {
        CMap::Chain chain;
        return std::make_unique<CMapStm>(Stream(program), chain);
    }
    // The units a code maps to, or "-" when it has no mapping.
    static std::u16string Unicode(const CMap& cmap, uint32_t code) {
        char16_t buffer[8] = {};
        int count = 0;
        if (!cmap.MapToUnicode(code, buffer, 8, count))
            return u"-";
        // count is the full length of the mapping even when that exceeds the buffer, so it is
        // clamped to keep the string inside the 8 units.
        return std::u16string(buffer, static_cast<size_t>(std::min(count, 8)));
    }
    // The outcome of one ReadCode call: bytes consumed, the code they form and its CID. The
    // defaulted comparison lets a single EXPECT_EQ check all three.
    struct Read {
        uint32_t used;
        uint32_t code;
        uint32_t cid;
        bool operator==(const Read&) const = default;
    };
    static Read ReadOne(const CMap& cmap, const std::string& bytes) {
        Read r{};
        r.used = cmap.ReadCode(reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<uint32_t>(bytes.size()), r.code, r.cid);
        return r;
    }

    // The streams are made in this document. As a fixture member it outlives the CMaps held in a
    // test body.
    SDF::SDFDoc m_doc;
};

// A range adds the code's offset to its start: with <0100> to 10, code 0x01FF gives 10 + 0xFF =
// 0x109. A bfrange string grows in its last unit, so 0x42, one past 0x41, turns 0301 into 0302.
TEST_F(CMapTest, MappingBlocksAreRead) {
    struct Case {
        const char* name;
        std::string program;
        uint32_t code;
        std::u16string unicode;  // "-" for no mapping; "" not checked (CID maps)
        // For the bf mappings this is the first UTF-16 unit of the text: "fi" gives 0x66.
        uint32_t cid;
    } cases[] = {
        {"cidrange", "1 begincidrange <0000> <00FF> 0 endcidrange", 0x41, u"", 0x41},
        {"cidrange of one code", "1 begincidrange <10> <10> 7 endcidrange", 0x10, u"", 7},
        {"cidchar", "1 begincidchar <8140> 633 endcidchar", 0x8140, u"", 633},
        {"cidchar incomplete group left out", "2 begincidchar <01> 5 <02> endcidchar", 1, u"", 5},
        {"bfchar", "1 beginbfchar <03> <00410042> endbfchar", 3, u"AB", 0x41},
        {"bfchar odd byte", "1 beginbfchar <03> <004142> endbfchar", 3, u"A\x42", 0x41},
        {"bfrange string", "1 beginbfrange <0041> <0043> <00410301> endbfrange", 0x42,
         u"A\x0302", 0x41},
        {"bfrange array", "1 beginbfrange <61> <63> [<0058> <00660069> <005A>] endbfrange", 0x62,
         u"fi", 0x66},
        {"bfrange one code", "1 beginbfrange <20> <20> <0030> endbfrange", 0x20, u"0", 0x30},
        // The high code is read over the low code's length: missing bytes
        // are 0, extra bytes are not read.
        {"short high code", "1 begincidrange <0100> <02> 10 endcidrange", 0x01FF, u"", 0x109},
        {"long high code", "1 begincidrange <01> <0203> 10 endcidrange", 0x02, u"", 11},
        {"first definition wins", "2 begincidchar <05> 1 <05> 2 endcidchar", 5, u"", 1},
        {"text after endcmap", "1 begincidchar <05> 1 endcidchar endcmap 1 begincidchar <06> 2",
         6, u"-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cmap = Parse(c.program);
        if (!c.unicode.empty()) {
            EXPECT_EQ(Unicode(*cmap, c.code), c.unicode);
        }
        EXPECT_EQ(cmap->MapToCID(c.code), c.cid);
    }
    // One-byte codes are tried before two-byte codes.
    auto cidrange = Parse(cases[0].program);
    // The length is passed explicitly because a plain literal would end at its leading zero byte.
    // Byte 00 alone matches nothing, so the second byte is taken too.
    EXPECT_EQ(ReadOne(*cidrange, std::string("\x00\x41", 2)), (Read{2, 0x41, 0x41}));
    // A code no mapping holds takes the length of its codespace range.
    auto spaced = Parse("1 begincodespacerange <8140> <9FFC> endcodespacerange "
                        "1 begincidchar <8140> 633 endcidchar");
    EXPECT_EQ(ReadOne(*spaced, "\x81\x40"), (Read{2, 0x8140, 633}));
    // 0x9041 lies in the codespace range but has no mapping, so both bytes are consumed and the
    // CID is 0.
    EXPECT_EQ(ReadOne(*spaced, "\x90\x41"), (Read{2, 0x9041, 0}));
    // 0x20 starts no code of the codespace, so one byte is skipped with code and CID 0; reading
    // can still advance.
    EXPECT_EQ(ReadOne(*spaced, "\x20\x41"), (Read{1, 0, 0}));
}

// The array case fails because <01> to <03> spans three codes but the array has two entries. The
// code size cases use an empty code and a five-byte one, which cannot fit in 32 bits.
TEST_F(CMapTest, MalformedBlocksThrowAndCreateGivesNull) {
    struct Case {
        std::string program;
        std::string message;
    } cases[] = {
        {"1 beginbfrange <01> <03> [<0041> <0042>] endbfrange",
         "Invalid CMap: the array size does not match beginbfrange"},
        {"1 begincidchar <> 1 endcidchar", "Invalid CMap: invalid code size"},
        {"1 begincidrange <0000000000> <0000000001> 1 endcidrange", "Invalid CMap: invalid code size"},
        {"1 beginbfchar <01> <> endbfchar", "Bad CMap"},
        {"beginbfchar <01> <0041> endbfchar", "Invalid CMap: beginbfchar operand"},
        {"/x begincidrange <01> <02> 1 endcidrange", "Invalid CMap: begincidrange operand"},
        {"1 beginbfrange <01> <02> <0041> endbfchar", "Invalid CMap"},
        {"1 begincidchar <01> 1 endcidrange", "Invalid CMap: endcidchar expected"},
        {"/A /B usecmap", "Invalid CMap: usecmap operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // The same program goes down both paths: the constructor reports the message, while Create
        // turns the exception into null.
        EXPECT_EQ(CaughtException([&] { Parse(c.program); }).message, c.message);
        EXPECT_EQ(CMap::Create(Stream(c.program)), nullptr);
    }
}

TEST_F(CMapTest, WritingModeComesFromTheProgramUnlessTheStreamSaysOtherwise) {
    const std::string vertical = "12 dict begin /WMode 1 def 1 begincidchar <01> 1 endcidchar endcmap";
    EXPECT_FALSE(CMap::Create(Stream(vertical))->IsHorizontal());
    EXPECT_TRUE(CMap::Create(Stream(vertical, "<< /WMode 0 >>"))->IsHorizontal());
    EXPECT_FALSE(CMap::Create(Stream("/WMode 0 def", "<< /WMode 1 >>"))->IsHorizontal());
    // A WMode of 2 does not count as vertical.
    EXPECT_TRUE(CMap::Create(Stream("/WMode 2 def"))->IsHorizontal());
    auto identity_v = CMap::Create(ParseObj("/Identity-V").get());
    ASSERT_NE(identity_v, nullptr);
    EXPECT_FALSE(identity_v->IsHorizontal());
    EXPECT_EQ(identity_v->GetName(), "Identity-V");
    EXPECT_TRUE(CMap::Create(ParseObj("/Identity-H").get())->IsHorizontal());
}

TEST_F(CMapTest, UnicodeIsCutToTheBufferAndUnmappedCodesGiveTheReplacement) {
    auto cmap = Parse("1 beginbfchar <01> <004100420043> endbfchar");
    char16_t unit = 0;
    int count = 0;
    // With room for one unit the call still succeeds: it writes A and reports the full length, 3,
    // so a caller can see that text was cut.
    EXPECT_TRUE(cmap->MapToUnicode(1, &unit, 1, count));
    EXPECT_EQ(unit, u'A');
    EXPECT_EQ(count, 3);
    // An unmapped code returns false yet still fills the buffer, so the return value is what tells
    // a mapping from a replacement.
    EXPECT_FALSE(cmap->MapToUnicode(2, &unit, 1, count));
    EXPECT_EQ(unit, u'\xFFFD');
    EXPECT_EQ(count, 1);
    // No room at all is a failure, even for a mapped code.
    EXPECT_FALSE(cmap->MapToUnicode(1, &unit, 0, count));

    Fnt::CMapIdentity identity(true);
    EXPECT_EQ(ReadOne(identity, "\x30\x42\x99"), (Read{2, 0x3042, 0x3042}));
    // A lone last byte is read as a one-byte code.
    EXPECT_EQ(ReadOne(identity, "\x30"), (Read{1, 0x30, 0x30}));
    EXPECT_EQ(Unicode(identity, 0x3042), u"\x3042");
}

TEST_F(CMapTest, ReversedAndOverlappingRangesStayInsideTheTable) {
    // Reversed ranges are left out; overlapping ones leave end markers that
    // no range start precedes. Every lookup stays in the table.
    auto cmap = Parse("4 begincidrange <0050> <0040> 500 <0000> <0010> 1 <0005> <0020> 100 "
                      "<0030> <0030> 7 endcidrange");
    // The sweep runs past the end of the highest range. It accepts a CID from either overlapping
    // range, the first reaching 1 + 0x10 = 0x11, and does not settle which one wins.
    for (uint32_t code = 0; code <= 0x60; ++code) {
        const uint32_t cid = cmap->MapToCID(code);
        EXPECT_TRUE(cid == 0 || (cid >= 1 && cid <= 0x11) || (cid >= 100 && cid <= 0x7F + 100) ||
                    cid == 7)
            << code;
        EXPECT_NE(cid, 500u) << code;
    }
    EXPECT_EQ(cmap->MapToCID(0), 1u);
    EXPECT_EQ(cmap->MapToCID(0x30), 7u);
    // 0x45 lies between the bounds of the reversed range only, so it has no CID.
    EXPECT_EQ(cmap->MapToCID(0x45), 0u);
    EXPECT_EQ(ReadOne(*cmap, std::string("\x00\x45", 2)), (Read{1, 0, 0}));
}

TEST_F(CMapTest, UseCMapChainsThatLoopEnd) {
    // A stream naming itself, two streams naming each other, and a long
    // chain: each is made, and codes of the chain are found.
    SDF::Obj* self = Stream("1 begincidchar <01> 1 endcidchar");
    self->GetDirectObj()->Put("UseCMap", self);
    auto a = CMap::Create(self);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->MapToCID(1), 1u);
    // Code 2 is not in the stream's own mappings, and its parent is itself; the answer must be 0
    // rather than an endless search.
    EXPECT_EQ(a->MapToCID(2), 0u);

    SDF::Obj* first = Stream("1 begincidchar <01> 1 endcidchar");
    SDF::Obj* second = Stream("1 begincidchar <02> 2 endcidchar");
    first->GetDirectObj()->Put("UseCMap", second);
    second->GetDirectObj()->Put("UseCMap", first);
    auto b = CMap::Create(first);
    ASSERT_NE(b, nullptr);
    // Code 2 is mapped only in the second stream, so this shows that the parent is used although
    // the two form a loop.
    EXPECT_EQ(b->MapToCID(2), 2u);
    EXPECT_EQ(b->MapToCID(3), 0u);

    SDF::Obj* next = Stream("1 begincidchar <00> 99 endcidchar");
    // Each turn puts an empty CMap in front, so the mapping of <00> to 99 ends up 40 steps from
    // the head.
    for (int i = 0; i < 40; ++i) {
        SDF::Obj* link = Stream("");
        link->GetDirectObj()->Put("UseCMap", next);
        next = link;
    }
    auto c = CMap::Create(next);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->MapToCID(0), 0u);  // beyond the longest chain followed
}

TEST_F(CMapTest, PredefinedCMapsComeFromTheResources) {
    Resource::OpenResources();
    auto ucs2 = CMap::Create(ParseObj("/Adobe-Japan1-UCS2").get());
    ASSERT_NE(ucs2, nullptr);
    EXPECT_EQ(ucs2->GetName(), "Adobe-Japan1-UCS2");
    EXPECT_EQ(ucs2->GetSDFObj(), nullptr);
    EXPECT_EQ(Unicode(*ucs2, 843), u"\x3042");  // hiragana a
    // "V" uses "H" for the codes it does not change, and is vertical.
    auto v = CMap::Create(ParseObj("/V").get());
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->IsHorizontal());
    EXPECT_EQ(ReadOne(*v, "\x24\x22"), (Read{2, 0x2422, 843}));
    EXPECT_EQ(ReadOne(*v, "\x24\x21"), (Read{2, 0x2421, 7918}));
    // A usecmap naming a predefined CMap from an embedded stream.
    auto embedded = Parse("/V usecmap");
    // This takes two steps up: V does not change 0x2422, so the CID comes from H.
    EXPECT_EQ(embedded->MapToCID(0x2422), 843u);
    // A parent the resources lack leaves the CMap its own mappings.
    auto orphan = Parse("/No-Such-CMap usecmap 1 begincidchar <01> 5 endcidchar");
    EXPECT_EQ(orphan->MapToCID(1), 5u);
    EXPECT_EQ(orphan->MapToCID(2), 0u);

    // Unlike a malformed program, an unknown name given to Create directly throws. The handler is
    // written out to check the concrete exception type.
    try {
        CMap::Create(ParseObj("/No-Such-CMap").get());
        ADD_FAILURE() << "no exception";
    } catch (const CMap::CMapNotFoundExc& e) {
        EXPECT_STREQ(e.GetTypeName(), "CMapNotFoundExc");
        EXPECT_EQ(e.GetMessage(), "Searching for 'folian.res'. Use Folian::SetResourcesPath()\n"
                                  "to set the correct resource path.");
    }
}

} // namespace
} // namespace vqz::PDF::testing
