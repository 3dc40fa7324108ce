// The built-in resource document, checked byte by byte: its framing, the
// cross-reference table and free list, the trailer, every stored stream, the
// predefined CMaps and the standard fonts.
#include "Common/ResourceData.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "ResourceDocView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>

using vqz::PDF::Resource::kResourceDoc;
using vqz::PDF::Resource::kResourceDocSize;
using namespace vqz::test;

namespace {

// Built on the first call and kept until the program ends, so the tests share one view and the
// references they take from it stay valid.
const ResourceDocView& Doc() {
    // The length comes from kResourceDocSize, so the closing NUL stored after the data is not part
    // of Bytes().
    static const ResourceDocView view(
        std::string_view(reinterpret_cast<const char*>(kResourceDoc), kResourceDocSize));
    return view;
}

// Compared as a whole with the keys of the trailer's C dictionary, and used to check the names
// that CMaps refer to with usecmap. It holds 121 names, the first term of the stream count below,
// so a CMap added to or dropped from the document changes both.
const std::set<std::string> kCMapNames = {
    "83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-UCS2", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
    "90pv-RKSJ-H", "90pv-RKSJ-UCS2", "90pv-RKSJ-UCS2C", "Add-RKSJ-H", "Add-RKSJ-V",
    "Adobe-CNS1-B5pc", "Adobe-CNS1-ETen-B5", "Adobe-CNS1-H-CID", "Adobe-CNS1-H-Host",
    "Adobe-CNS1-H-Mac", "Adobe-CNS1-UCS2", "Adobe-GB1-GBK-EUC", "Adobe-GB1-GBpc-EUC",
    "Adobe-GB1-H-CID", "Adobe-GB1-H-Host", "Adobe-GB1-H-Mac", "Adobe-GB1-UCS2",
    "Adobe-Japan1-90ms-RKSJ", "Adobe-Japan1-90pv-RKSJ", "Adobe-Japan1-H-CID",
    "Adobe-Japan1-H-Host", "Adobe-Japan1-H-Mac", "Adobe-Japan1-PS-H", "Adobe-Japan1-PS-V",
    "Adobe-Japan1-UCS2", "Adobe-Korea1-H-CID", "Adobe-Korea1-H-Host", "Adobe-Korea1-H-Mac",
    "Adobe-Korea1-KSCms-UHC", "Adobe-Korea1-KSCpc-EUC", "Adobe-Korea1-UCS2", "B5pc-H",
    "B5pc-UCS2", "B5pc-UCS2C", "B5pc-V", "CNS-EUC-H", "CNS-EUC-V", "ETHK-B5-H", "ETHK-B5-V",
    "ETen-B5-H", "ETen-B5-UCS2", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V", "EUC-H", "EUC-V",
    "Ext-RKSJ-H", "Ext-RKSJ-V", "GB-EUC-H", "GB-EUC-V", "GBK-EUC-H", "GBK-EUC-UCS2",
    "GBK-EUC-V", "GBK2K-H", "GBK2K-V", "GBKp-EUC-H", "GBKp-EUC-V", "GBT-EUC-H", "GBT-EUC-V",
    "GBpc-EUC-H", "GBpc-EUC-UCS2", "GBpc-EUC-UCS2C", "GBpc-EUC-V", "H", "HKdla-B5-H",
    "HKdla-B5-V", "HKdlb-B5-H", "HKdlb-B5-V", "HKgccs-B5-H", "HKgccs-B5-V", "HKm314-B5-H",
    "HKm314-B5-V", "HKm471-B5-H", "HKm471-B5-V", "HKscs-B5-H", "HKscs-B5-V", "Identity-H",
    "Identity-V", "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
    "KSCms-UHC-UCS2", "KSCms-UHC-V", "KSCpc-EUC-H", "KSCpc-EUC-UCS2", "KSCpc-EUC-UCS2C",
    "UCS2-90ms-RKSJ", "UCS2-90pv-RKSJ", "UCS2-B5pc", "UCS2-ETen-B5", "UCS2-GBK-EUC",
    "UCS2-GBpc-EUC", "UCS2-KSCms-UHC", "UCS2-KSCpc-EUC", "UniCNS-UCS2-H", "UniCNS-UCS2-V",
    "UniCNS-UTF16-H", "UniCNS-UTF16-V", "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H",
    "UniGB-UTF16-V", "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
    "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H",
    "UniKS-UTF16-V", "V"};

// The values are text because they are compared with the document's own spelling: 414.637 must
// appear with just these digits. The box is written without its brackets, which the test adds.
struct FontRow {
    const char* name;
    const char* flags;
    const char* bbox;
    const char* ascent;
    const char* descent;
    const char* capHeight;
    const char* stemV;
    const char* avgWidth;
    const char* italicAngle;
};

// One row for each key of the trailer's F dictionary. In each row the ascent and descent repeat
// the top and bottom of the box, as 803 and -249 do for Courier, so a changed box needs all three
// fields changed.
const FontRow kFontTable[] = {
    {"Courier", "5", "-6 -249 639 803", "803", "-249", "572", "404", "600", "0"},
    {"Courier-Bold", "5", "-88 -249 697 811", "811", "-249", "572", "424", "600", "0"},
    {"Courier-BoldOblique", "133", "-88 -249 697 811", "811", "-249", "572", "443", "600", "-11"},
    {"Courier-Oblique", "133", "-6 -249 639 803", "803", "-249", "572", "415", "600", "-11"},
    {"Helvetica", "4", "-222 -250 1006 922", "922", "-250", "717", "88", "414.637", "0"},
    {"Helvetica-Bold", "4", "-167 -250 1006 939", "939", "-250", "717", "137", "427.645", "0"},
    {"Helvetica-BoldOblique", "132", "-248 -250 1079 944", "944", "-250", "717", "290", "427.645", "-12"},
    {"Helvetica-Oblique", "132", "-261 -250 1059 936", "936", "-250", "717", "238", "414.637", "-12"},
    {"Symbol", "4", "-180 -293 1090 1010", "1010", "-293", "673", "524", "498.773", "0"},
    {"Times-Bold", "4", "-180 -250 1008 889", "889", "-250", "662", "246", "404.84", "0"},
    {"Times-BoldItalic", "132", "-174 -250 1045 869", "869", "-250", "662", "301", "395.816", "-17"},
    {"Times-Italic", "132", "-191 -250 1031 868", "868", "-250", "662", "259", "390.387", "-17"},
    {"Times-Roman", "4", "-167 -250 1009 878", "878", "-250", "662", "226", "392.391", "0"},
    {"ZapfDingbats", "4", "-1 -143 981 820", "820", "-143", "706", "722", "647.301", "0"},
};

// Follows the trailer's F dictionary to the font object and returns its Widths indexed by
// character code. A font name that is not there makes at() throw, which fails the calling test.
std::vector<int> Widths(const std::string& fontName) {
    const FlatDict fonts = ParseDict(Doc().Trailer().at("F"));
    const FlatDict font = ParseDict(Doc().Object(ParseRef(fonts.at(fontName))).body);
    std::vector<int> widths;
    // stoi would drop a fraction without notice; the exact text of the widths is compared in
    // FontProgramsLoadAndMatchTheirWidths.
    for (const auto& w : ParseArray(font.at("Widths")))
        widths.push_back(std::stoi(w));
    return widths;
}

// The order of the members matters: they are initialized as declared, and the initializer of lib
// hands error to Create, so error must come first.
struct FtLibrary {
    int error = 0;
    std::unique_ptr<vqz::FT::LibraryHandle> lib = vqz::FT::LibraryHandle::Create(error);
};

} // namespace

TEST(ResourceDoc, HeaderTrailerAndTableFraming) {
    const std::string_view bytes = Doc().Bytes();
    // 9 bytes for the version line with its CR, 5 for the percent sign and the four high bytes,
    // and 2 for the CR and LF make 16.
    EXPECT_EQ(bytes.substr(0, 16), std::string_view("%RES-1.0\r%\xE2\xE3\xCF\xD3\r\n", 16));
    EXPECT_EQ(kResourceDoc[kResourceDocSize], 0) << "the array keeps a closing NUL past the data";

    // Rebuilding the end from the parsed offset also fixes how it is written: plain decimal digits
    // without padding, and an LF only after the last line.
    const std::string tail = "\rstartxref\r" + std::to_string(Doc().XrefOffset()) + "\r%%EOF\n";
    // Must stop the test, since the subtraction below would wrap around for a shorter document.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // The 11 characters are "xref", a CR, "0 300" and a CR: a single section that starts at object
    // 0 and has 300 entries.
    EXPECT_EQ(bytes.substr(Doc().XrefOffset(), 11), "xref\r0 300\r");
}

// Line ends are single CRs: the only LFs outside the stored stream data are
// the two around the data, the ones of the header and table lines and the last.
TEST(ResourceDoc, ObjectsUseCarriageReturnLineEnds) {
    const auto& xref = Doc().Xref();
    // Objects 1 to 163 are the ones in use; the entries after them are free.
    for (int num = 1; num <= 163; ++num) {
        SCOPED_TRACE(num);
        const RawObject o = Doc().Object(num);
        const size_t start = xref[num].offset;
        // An object's text runs to the start of the next one, and that of the last to the
        // cross-reference table. This relies on the objects being stored in the order of their
        // numbers; otherwise the length below would wrap and the text would run on to the end of
        // the document.
        const size_t end = num < 163 ? xref[num + 1].offset : Doc().XrefOffset();
        std::string text(Doc().Bytes().substr(start, end - start));
        // Compressed data can hold LF bytes by chance, so it is cut out before counting. The 7 is
        // the length of "stream" and its LF, which stays in the text and is one of the two LFs
        // expected.
        if (o.isStream)
            text.erase(text.find("stream\n") + 7, o.stored.size());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), o.isStream ? 2 : 0);
    }
}

TEST(ResourceDoc, EveryUsedEntryLandsOnItsObject) {
    const auto& xref = Doc().Xref();
    ASSERT_EQ(xref.size(), 300u);
    // The objects stored with generation 1; the others in use have 0. A reference to one of these
    // has to carry the 1 as well.
    const std::set<int> generationOne = {1, 2, 3, 4, 8, 48};
    for (int num = 1; num <= 163; ++num) {
        SCOPED_TRACE(num);
        ASSERT_TRUE(xref[num].inUse);
        EXPECT_EQ(xref[num].generation, generationOne.count(num) ? 1 : 0);
        // For object 1 this is "1 1 obj" and a CR, for object 5 "5 0 obj" and a CR. An offset that
        // is off by a single byte fails here.
        const std::string head = std::to_string(num) + " " + std::to_string(xref[num].generation) + " obj\r";
        EXPECT_EQ(Doc().Bytes().substr(xref[num].offset, head.size()), head);
    }
}

TEST(ResourceDoc, FreeListRunsFromZeroDownToTheFirstFreeEntry) {
    const auto& xref = Doc().Xref();
    ASSERT_EQ(xref.size(), 300u);
    EXPECT_FALSE(xref[0].inUse);
    // The generation that the PDF format gives to entry 0, the head of the free list.
    EXPECT_EQ(xref[0].generation, 65535);
    std::vector<int> chain;
    for (unsigned long long at = 0;;) {
        // In a free entry the offset field holds the number of the next free object, not a
        // position in the file. The list ends when it leads back to entry 0.
        at = xref[at].offset;
        if (at == 0)
            break;
        // Checked before the number is used as an index on the next line.
        ASSERT_LT(at, 300u);
        ASSERT_FALSE(xref[at].inUse) << at;
        chain.push_back(static_cast<int>(at));
        // Stops a list that loops without passing through entry 0, which would otherwise run
        // forever.
        ASSERT_LE(chain.size(), 300u) << "free list does not end";
    }
    // Entry 0, the 163 objects in use and these 136 make up the 300 entries.
    ASSERT_EQ(chain.size(), 136u);
    // The list counts down: index 0 must be entry 299 and index 135 entry 164, which then leads
    // back to 0.
    for (size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(chain[i], 299 - static_cast<int>(i));
}

TEST(ResourceDoc, TrailerHasItsFiveKeys) {
    const FlatDict& t = Doc().Trailer();
    std::vector<std::string> keys;
    // The keys are compared in the order in which FlatDict yields them, so the expected list has
    // to keep that order.
    for (const auto& kv : t)
        keys.push_back(kv.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"C", "F", "ID", "Info", "Size"}));
    EXPECT_EQ(t.at("Size"), "300");

    const auto id = ParseArray(t.at("ID"));
    ASSERT_EQ(id.size(), 2u);
    // The two parts of a PDF file identifier are the same as long as the file has not been updated
    // since it was created.
    EXPECT_EQ(id[0], id[1]);
    // Two angle brackets around 32 hex digits, two digits for each of the 16 bytes.
    EXPECT_EQ(id[0].size(), 2u + 32u) << "a 16-byte hex string: " << id[0];

    const FlatDict info = ParseDict(t.at("Info"));
    for (const char* key : {"Creator", "Producer", "Title"}) {
        ASSERT_TRUE(info.count(key)) << key;
        EXPECT_EQ(info.at(key).front(), '/') << key << " is a name";
    }
}

TEST(ResourceDoc, EveryStreamIsStoredAsLzmaAndDecodesToItsEnd) {
    int streams = 0;
    for (int num = 1; num <= 163; ++num) {
        SCOPED_TRACE(num);
        const RawObject o = Doc().Object(num);
        if (!o.isStream)
            continue;
        ++streams;
        const FlatDict d = ParseDict(o.body);
        // ParseDict leaves the slash on values that are names but takes it off keys, hence the
        // slash here and none in the argument of at().
        EXPECT_EQ(d.at("Filter"), "/_vqzLZMA");
        EXPECT_EQ(d.at("Length"), std::to_string(o.stored.size()));
        ASSERT_GE(o.stored.size(), 5u);
        // The length has to be given: without it the string would end at the first NUL and hold
        // one byte instead of five.
        EXPECT_EQ(o.stored.substr(0, 5), std::string("\x5D\x00\x00\x00\x01", 5));
        // A decoding error becomes a failure of this one object, and the loop goes on to the next.
        EXPECT_NO_THROW(EXPECT_FALSE(LzmaDecodeStored(o.stored).empty()));
    }
    // 121 CMaps, as many as kCMapNames holds, and 14 font programs, one for each row of
    // kFontTable.
    EXPECT_EQ(streams, 121 + 14);
}

TEST(ResourceDoc, CMapDictionaryHoldsExactlyThePredefinedNames) {
    const FlatDict cmaps = ParseDict(Doc().Trailer().at("C"));
    std::set<std::string> names;
    for (const auto& kv : cmaps)
        names.insert(kv.first);
    EXPECT_EQ(names, kCMapNames);
    EXPECT_EQ(cmaps.count("Identity"), 0u);
    EXPECT_EQ(cmaps.count("Identity-H"), 1u);
    EXPECT_EQ(cmaps.count("UniJIS-UCS2-H"), 1u);
}

TEST(ResourceDoc, CMapStreamsAreTheNamedCMapResources) {
    for (const auto& [name, value] : ParseDict(Doc().Trailer().at("C"))) {
        SCOPED_TRACE(name);
        const RawObject o = Doc().Object(ParseRef(value));
        ASSERT_TRUE(o.isStream);
        const FlatDict d = ParseDict(o.body);
        EXPECT_EQ(d.size(), 2u) << "only /Filter and /Length: " << o.body;
        const std::string text = LzmaDecodeStored(o.stored);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 Resource-CMap", 0), 0u);
        EXPECT_NE(text.find("/CIDInit /ProcSet findresource"), std::string::npos);
        // The published Adobe-CNS1-ETen-B5 file calls itself by its sibling's name.
        const std::string ownName = name == "Adobe-CNS1-ETen-B5" ? "Adobe-CNS1-ETenms-B5" : name;
        // The closing " def" keeps a name from matching a longer one that begins with it, such as
        // H in a CMap that calls itself HKscs-B5-H.
        EXPECT_NE(text.find("/CMapName /" + ownName + " def"), std::string::npos);
        EXPECT_NE(text.find("endcmap"), std::string::npos);
        // A CMap built on another names one that is also built in.
        const size_t use = text.find(" usecmap");
        if (use != std::string::npos) {
            // The name lies between the last slash before the operator and the space in front of
            // it. For "/H usecmap" at the start of a text, slash is 0 and use is 2, so one
            // character from position 1 is taken: H.
            const size_t slash = text.rfind('/', use);
            EXPECT_EQ(kCMapNames.count(text.substr(slash + 1, use - slash - 1)), 1u);
        }
    }
}

TEST(ResourceDoc, FontDescriptorsCarryTheStandardValues) {
    const FlatDict fonts = ParseDict(Doc().Trailer().at("F"));
    // With equal sizes and each row found in the loop, the dictionary can hold no font that the
    // table lacks.
    ASSERT_EQ(fonts.size(), std::size(kFontTable));
    for (const FontRow& row : kFontTable) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(fonts.count(row.name));
        const FlatDict font = ParseDict(Doc().Object(ParseRef(fonts.at(row.name))).body);
        EXPECT_EQ(font.at("Type"), "/Font");
        EXPECT_EQ(font.at("Subtype"), "/Type1");
        EXPECT_EQ(font.at("BaseFont"), std::string("/") + row.name);
        EXPECT_EQ(font.at("FirstChar"), "0");
        EXPECT_EQ(font.at("LastChar"), "255");
        // One width for each code from FirstChar 0 to LastChar 255, which lets the other tests
        // index the array by code.
        EXPECT_EQ(ParseArray(font.at("Widths")).size(), 256u);

        const FlatDict desc = ParseDict(Doc().Object(ParseRef(font.at("FontDescriptor"))).body);
        // The whole dictionaries are compared, so an extra or missing key fails too. The FontFile
        // reference is taken from the descriptor itself, so only its presence is checked here; if
        // it is absent, expected has one key more and the comparison fails.
        // FontProgramsLoadAndMatchTheirWidths follows the reference.
        const FlatDict expected = {
            {"Type", "/FontDescriptor"}, {"FontName", std::string("/") + row.name},
            {"Flags", row.flags}, {"FontBBox", std::string("[") + row.bbox + "]"},
            {"ItalicAngle", row.italicAngle}, {"Ascent", row.ascent}, {"Descent", row.descent},
            {"CapHeight", row.capHeight}, {"StemV", row.stemV}, {"AvgWidth", row.avgWidth},
            {"MaxWidth", "255"}, {"FontFile", desc.count("FontFile") ? desc.at("FontFile") : ""}};
        EXPECT_EQ(desc, expected);
    }
}

TEST(ResourceDoc, KnownWidths) {
    const auto helvetica = Widths("Helvetica");
    EXPECT_EQ(helvetica['A'], 667);
    EXPECT_EQ(helvetica[' '], 278);
    EXPECT_EQ(helvetica[0], 278) << "codes without a glyph take the space width";
    EXPECT_EQ(helvetica[0xA4], 167) << "fraction keeps the standard width";

    const auto times = Widths("Times-Roman");
    EXPECT_EQ(times[' '], 250);
    EXPECT_EQ(times['W'], 944);
    EXPECT_EQ(times[0xA4], 167) << "fraction in the standard encoding";

    for (const char* courier : {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique"}) {
        const auto w = Widths(courier);
        // This covers all the codes, with or without a glyph, because the space of these fonts is
        // 600 wide as well.
        EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](int v) { return v == 600; })) << courier;
    }

    EXPECT_EQ(Widths("Symbol")['a'], 631) << "alpha in the font's own encoding";
    EXPECT_EQ(Widths("Symbol")[128], 250) << "unencoded in the standard metrics";
    EXPECT_EQ(Widths("ZapfDingbats")['!'], 974) << "a1 in the font's own encoding";
}

// Where the metric-compatible programs differ from the standard metrics, which
// /Widths keep: the advance the program gives for the code.
const std::map<std::pair<std::string, int>, long> kProgramDiffers = {
    // The sans family draws its fraction slash wider.
    {{"Helvetica", 0xA4}, 278}, {{"Helvetica-Bold", 0xA4}, 278},
    {{"Helvetica-BoldOblique", 0xA4}, 278}, {{"Helvetica-Oblique", 0xA4}, 278},
    // The symbol program encodes "apple" at 128; the standard encoding does not.
    {{"Symbol", 128}, 790},
};

// Each program loads as a Type 1 font; its glyph for every code of its
// built-in encoding has the advance that /Widths gives, and codes without a
// glyph have the space width (but for the differences listed above).
TEST(ResourceDoc, FontProgramsLoadAndMatchTheirWidths) {
    // Declared outside the loop, so the library is shared by the faces and outlives each of them.
    FtLibrary ft;
    const FlatDict fonts = ParseDict(Doc().Trailer().at("F"));
    for (const auto& [name, ref] : fonts) {
        SCOPED_TRACE(name);
        const FlatDict font = ParseDict(Doc().Object(ParseRef(ref)).body);
        const FlatDict desc = ParseDict(Doc().Object(ParseRef(font.at("FontDescriptor"))).body);
        const RawObject file = Doc().Object(ParseRef(desc.at("FontFile")));
        ASSERT_TRUE(file.isStream);
        const FlatDict fd = ParseDict(file.body);
        const std::string program = LzmaDecodeStored(file.stored);

        // Segments: clear text, then encrypted, each "0x80 kind length".
        size_t pos = 0, clear = 0, encrypted = 0;
        // Two bytes must be left before the marker and the kind are read. Kind 3 ends the loop,
        // since the end segment has no length field.
        while (pos + 2 <= program.size() && static_cast<unsigned char>(program[pos]) == 0x80 &&
               program[pos + 1] != 3) {
            // The marker, the kind and a length of four bytes take six bytes, all of which must
            // exist before the length is read.
            ASSERT_LE(pos + 6, program.size());
            // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and
            // set all the high bits of the length.
            const auto b = [&](size_t k) { return size_t(static_cast<unsigned char>(program[pos + k])); };
            // The lowest byte comes first: 34 12 00 00 in hex gives 0x1234, or 4660 bytes.
            const size_t len = b(2) | b(3) << 8 | b(4) << 16 | b(5) << 24;
            // Segments of one kind may follow each other, so their lengths are added up. A clear
            // segment after an encrypted one counts in neither sum, as Length1 covers only the
            // text before the encrypted part.
            if (program[pos + 1] == 2)
                encrypted += len;
            else if (encrypted == 0)
                clear += len;
            // A length that reaches past the end leaves pos beyond the program; the loop then
            // stops and substr below throws, which fails the test.
            pos += 6 + len;
        }
        ASSERT_EQ(program.substr(pos, 2), std::string("\x80\x03", 2)) << "end segment";
        EXPECT_EQ(fd.at("Length1"), std::to_string(clear));
        EXPECT_EQ(fd.at("Length2"), std::to_string(encrypted));
        EXPECT_EQ(fd.at("Length3"), "0");

        int error = 0;
        ASSERT_TRUE(ft.lib);
        // The program text and the library are declared before the face and so are destroyed after
        // it.
        std::unique_ptr<vqz::FT::FaceHandle> face = vqz::FT::FaceHandle::OpenMemory(
            *ft.lib, reinterpret_cast<const uint8_t*>(program.data()), program.size(), 0, error);
        ASSERT_TRUE(face) << error;
        EXPECT_STREQ(face->GetFormat(), "Type 1");
        // Widths are in thousandths of the em, so at 1000 units per em the unscaled advances can
        // be compared with them directly.
        ASSERT_EQ(face->GetUnitsPerEm(), 1000);
        // Widths is indexed by the codes of the font's built-in encoding, so the glyph lookup must
        // use it too: under Unicode, 0xA4 is the currency sign and not the fraction slash. The
        // standard encoding is tried only if selecting the custom one fails.
        ASSERT_TRUE(face->SelectEncoding(vqz::FT::e_enc_adobe_custom) == 0 ||
                    face->SelectEncoding(vqz::FT::e_enc_adobe_standard) == 0);

        const auto widths = ParseArray(font.at("Widths"));
        const uint32_t spaceGlyph = face->GetCharIndex(' ');
        // Glyph 0 stands for a missing character, and its advance would be a wrong default for the
        // codes without a glyph.
        ASSERT_NE(spaceGlyph, 0u);
        ASSERT_EQ(face->LoadGlyph(spaceGlyph, vqz::FT::e_load_no_scale), 0);
        // Copied out now because the next LoadGlyph replaces the metrics in the slot.
        const long space = face->GetSlotMetrics().hori_advance;
        int glyphs = 0;
        for (uint32_t code = 0; code < 256; ++code) {
            const uint32_t g = face->GetCharIndex(code);
            long advance = space;
            if (g != 0) {
                ++glyphs;
                ASSERT_EQ(face->LoadGlyph(g, vqz::FT::e_load_no_scale), 0);
                advance = face->GetSlotMetrics().hori_advance;
            }
            const auto differs = kProgramDiffers.find({name, static_cast<int>(code)});
            // For the listed codes only the program's advance is checked here. KnownWidths checks
            // the differing values in Widths for some of them, such as 167 for Helvetica at 0xA4
            // and 250 for Symbol at 128.
            if (differs != kProgramDiffers.end())
                EXPECT_EQ(advance, differs->second) << "code " << code;
            else
                EXPECT_EQ(std::to_string(advance), widths[code]) << "code " << code;
        }
        // If the selected encoding mapped few codes, the loop would mostly compare the space width
        // with itself; this makes sure that real glyphs were measured.
        EXPECT_GT(glyphs, 140);
    }
}
