// The built-in resources at run time: the resource document opened from the
// program's own bytes, its fonts and CMaps, the built-in profiles and the
// identity CMap.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "Common/PathSettings.h"
#include "Common/ResourceData.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Resource.h"
#include "PDF/Resources.h"
#include "PredefinedCMaps.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "StandardFonts.h"

using namespace vqz;
namespace Res = vqz::PDF::Resource;

namespace {

// Drains the filter until Get returns a negative value. The filter is used up afterwards, so a
// second reading needs a new stream.
std::string ReadAll(Filters::Filter& filter) {
    Filters::FilterReader reader(filter);
    std::string bytes;
    for (int c = reader.Get(); c >= 0; c = reader.Get())
        bytes += static_cast<char>(c);
    return bytes;
}

// Returns message and function joined by " | ", or an empty string if nothing was thrown.
// Exceptions of other types pass through and fail the test.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return e.GetMessage() + " | " + e.GetFunction();
    }
    return "";
}

// The resources are shared by the whole process, so each test ends by releasing them. The reader
// is reset too, since a test may have installed one that lives on its own stack.
class ResourcesTest : public ::testing::Test {
protected:
    void TearDown() override {
        Res::ReleaseResources();
        Res::SetResourceXRefReader(nullptr);
    }
};

double Number(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict->FindObj(SDF::Name(key));
    EXPECT_NE(value, nullptr) << key;
    // A missing key fails the test but yields 0, so the remaining checks still run.
    return value ? value->GetNumber() : 0;
}

// The kind and length of the segment whose 6-byte header is at `at`.
std::pair<int, size_t> SegmentHeader(const std::string& bytes, size_t at) {
    // The pair {-1, 0} matches no real segment, so a comparison with an expected header fails
    // instead of reading out of range.
    if (bytes.size() < at + 6 || static_cast<unsigned char>(bytes[at]) != 0x80)
        return {-1, 0};
    size_t length = 0;
    // The length is stored low byte first, so the loop starts at the highest byte. The bytes 44,
    // 1, 0, 0 give 1 * 256 + 44 = 300.
    for (int i = 3; i >= 0; --i)
        length = length * 256 + static_cast<unsigned char>(bytes[at + 2 + static_cast<size_t>(i)]);
    return {bytes[at + 1], length};
}

} // namespace

TEST_F(ResourcesTest, EveryPredefinedCMapIsRecognised) {
    for (std::string_view name : ResGen::kPredefinedCMaps) {
        const std::string text(name);
        EXPECT_TRUE(Res::IsRecognizedCMap(text.c_str())) << text;
    }
    // Near misses: the match is on the whole name and on its exact case.
    for (const char* name : {"Identity", "identity-h", "", "Identity-H-"})
        EXPECT_FALSE(Res::IsRecognizedCMap(name)) << name;
}

TEST_F(ResourcesTest, CMapAndFontProgramsDecode) {
    Res::OpenResources();
    for (const char* name : {"Identity-H", "UniJIS-UCS2-H", "V"}) {
        auto stream = Res::GetCMapStream(name);
        ASSERT_NE(stream, nullptr);
        const std::string program = ReadAll(*stream);
        EXPECT_NE(program.find(std::string("/CMapName /") + name), std::string::npos) << name;
        EXPECT_NE(program.find("endcmap"), std::string::npos) << name;
    }
    // With the document open, an unknown name throws. The rfind from position 0 is a prefix test,
    // so the rest of the message is left unchecked.
    EXPECT_EQ(Thrown([] { Res::GetCMapStream("Identity"); }).rfind(
                  "The dictionary does not contain required key: ", 0),
              0u);
    for (const ResGen::StandardFont& font : ResGen::kStandardFonts) {
        SDF::Obj* descriptor =
            Res::GetBase14FontDict(font.baseFont)->FindObj(SDF::Name("FontDescriptor"));
        SDF::Obj* program = descriptor->FindObj(SDF::Name("FontFile"));
        auto decoded = program->GetDecodedStream();
        const std::string bytes = ReadAll(*decoded);
        // A segmented Type 1 program: the clear-text part, then the
        // encrypted part, with the lengths the stream dictionary gives.
        const auto length1 = static_cast<size_t>(Number(program, "Length1"));
        const auto length2 = static_cast<size_t>(Number(program, "Length2"));
        // The 12 is two 6-byte segment headers. The size must be greater, not equal, because more
        // segments follow the encrypted part.
        ASSERT_GT(bytes.size(), 12 + length1 + length2) << font.baseFont;
        EXPECT_EQ(SegmentHeader(bytes, 0), std::make_pair(1, length1)) << font.baseFont;
        // The second header starts right after the first header and its length1 bytes of clear
        // text.
        EXPECT_EQ(SegmentHeader(bytes, 6 + length1), std::make_pair(2, length2)) << font.baseFont;
    }
}

TEST_F(ResourcesTest, StandardFontsCarryTheirDescriptors) {
    for (const ResGen::StandardFont& font : ResGen::kStandardFonts) {
        SDF::Obj* dict = Res::GetBase14FontDict(font.baseFont);
        ASSERT_NE(dict, nullptr) << font.baseFont;
        EXPECT_STREQ(dict->FindObj(SDF::Name("BaseFont"))->GetName(), font.baseFont);
        EXPECT_STREQ(dict->FindObj(SDF::Name("Subtype"))->GetName(), "Type1");
        // One width for each one-byte character code.
        EXPECT_EQ(dict->FindObj(SDF::Name("Widths"))->Size(), 256u);
        SDF::Obj* descriptor = dict->FindObj(SDF::Name("FontDescriptor"));
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(Number(descriptor, "Flags"), font.flags) << font.baseFont;
        EXPECT_EQ(Number(descriptor, "Ascent"), font.ascent) << font.baseFont;
        EXPECT_EQ(Number(descriptor, "Descent"), font.descent) << font.baseFont;
        EXPECT_EQ(Number(descriptor, "ItalicAngle"), font.italicAngle) << font.baseFont;
        EXPECT_NE(descriptor->FindObj(SDF::Name("FontFile")), nullptr);
    }
    // A name outside the standard set gives null and does not throw.
    EXPECT_EQ(Res::GetBase14FontDict("Arial"), nullptr);
}

TEST_F(ResourcesTest, LookupsOpenTheDocumentOnFirstUse) {
    // Holds only while nothing has opened the document, which is why the fixture releases it after
    // each test.
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    EXPECT_NE(Res::GetCMapStream("UniJIS-UCS2-H"), nullptr);
    EXPECT_NE(Res::GetResourceDoc(), nullptr);
    Res::ReleaseResources();
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    EXPECT_NE(Res::GetBase14FontDict("Helvetica"), nullptr);
    ASSERT_NE(Res::GetResourceDoc(), nullptr);
    // The header is the document's own and not the usual "%PDF-" one.
    EXPECT_EQ(Res::GetResourceDoc()->GetImpl().GetHeader(), "%RES-1.0");

    // After a release the lookups open the document again.
    Res::ReleaseResources();
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    EXPECT_TRUE(Res::IsRecognizedCMap("UniJIS-UCS2-H"));
    EXPECT_NE(Res::GetResourceDoc(), nullptr);
}

TEST_F(ResourcesTest, UnopenableDocumentIsReportedByTheLookups) {
    // A reader that can neither read the table nor rebuild it.
    struct FailingReader : SDF::XRefReader {
        void Parse(SDF::DocImpl&) override { VQZ_THROW("unreadable"); }
        void Rebuild(SDF::DocImpl&) override { VQZ_THROW("unreadable"); }
    } failing;
    Res::SetResourceXRefReader(&failing);
    // The function named in the message is GetBase14Font, although the call is to
    // GetBase14FontDict; the whole text is compared.
    EXPECT_EQ(Thrown([] { Res::GetBase14FontDict("Courier"); }),
              "Cannot find or load Folian resources | vqz::PDF::Resource::GetBase14Font");
    EXPECT_EQ(Thrown([] { Res::IsRecognizedCMap("H"); }),
              "Cannot find or load Folian resources | vqz::PDF::Resource::IsRecognizedCMap");
    // This lookup reports an unopenable document by returning null, where the two above throw.
    EXPECT_EQ(Res::GetCMapStream("UniJIS-UCS2-H"), nullptr);
}

TEST_F(ResourcesTest, InitAndReleaseBringTheColourResourcesWithTheDocument) {
    // Selecting the kind before InitResources lets the test see that initialising keeps the
    // existing engine.
    Res::SetColorManagement(0);
    CMS::CMSBase* engine = Res::GetCMS();
    ASSERT_NE(engine, nullptr);

    Res::InitResources();
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);  // opened by the first lookup
    EXPECT_EQ(Res::GetCMS(), engine);  // the selected kind is already there
    EXPECT_TRUE(Res::IsRecognizedCMap("UniJIS-UCS2-H"));
    EXPECT_NE(Res::GetResourceDoc(), nullptr);
    // Implementations are compared by pointer: the same pointer means that the device set was not
    // rebuilt by the second InitResources.
    const PDF::ColorSpace held = PDF::ColorSpace::CreateDeviceRGB();
    Res::InitResources();  // already open: nothing
    EXPECT_EQ(PDF::ColorSpace::CreateDeviceRGB().GetImpl(), held.GetImpl());

    Res::ReleaseResources();
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    // The device set was deleted: a new one is made on the next request.
    EXPECT_NE(PDF::ColorSpace::CreateDeviceRGB().GetImpl(), held.GetImpl());
    // The kind outlives the release: the next request makes an engine again.
    EXPECT_NE(Res::GetCMS(), nullptr);
    // With this kind selected there is no engine, so null is the expected answer and not a
    // failure.
    Res::SetColorManagement(2);
    EXPECT_EQ(Res::GetCMS(), nullptr);
}

TEST_F(ResourcesTest, ReleaseDeletesTheLockAndTheSettings) {
    // The address of the lock pointer is kept so that its value can be read after the release.
    // Calling GetResourcesLock again would make a new mutex and hide the null, so that call comes
    // last.
    Res::ResourcesMutex** lock = Res::GetResourcesLock();
    ASSERT_NE(*lock, nullptr);
    Res::GetPathSettings().SetFallbackPath(UString(std::string("/fonts")));
    Res::ReleaseResources();
    EXPECT_EQ(*lock, nullptr);
    EXPECT_TRUE(Res::GetFallbackPath().IsEmpty());
    EXPECT_NE(*Res::GetResourcesLock(), nullptr);
}

TEST(BuiltInStreams, ProfilesAndIdentityCMapDecode) {
    auto rgb = Res::GetDefaultRGBProfile();
    const std::string rgb_bytes = ReadAll(*rgb);
    std::unique_ptr<Filters::Filter> cmyk;
    Res::GetDefaultCMYKProfile(cmyk);
    const std::string cmyk_bytes = ReadAll(*cmyk);
    for (const std::string* profile : {&rgb_bytes, &cmyk_bytes}) {
        // An ICC profile starts with a 128-byte header, which has the signature "acsp" at offset
        // 36 and the colour space at offset 16. The latter is four characters wide, hence the
        // space in "RGB ".
        ASSERT_GT(profile->size(), 128u);
        EXPECT_EQ(profile->substr(36, 4), "acsp");
    }
    EXPECT_EQ(rgb_bytes.substr(16, 4), "RGB ");
    EXPECT_EQ(cmyk_bytes.substr(16, 4), "CMYK");

    // This stream delivers the data still compressed, so its size is compared with the stored
    // size. A fresh stream is then wrapped in FlateDecode to check the program itself.
    auto compressed = Res::GetIdentityCMapStream();
    const std::string stored = ReadAll(*compressed);
    EXPECT_EQ(stored.size(), Res::kIdentityCMapSize);
    Filters::FlateDecode identity(Res::GetIdentityCMapStream());
    const std::string program = ReadAll(identity);
    EXPECT_NE(program.find("/CMapName /Identity"), std::string::npos);
    EXPECT_NE(program.find("<00> <ff> 0"), std::string::npos);
}

TEST(PathSettings, JoinAddsOneSeparator) {
    struct Case {
        const char* folder;
        const char* path;
        const char* joined;
    };
    // An empty folder adds no separator, so the path stays relative. A folder that already ends in
    // a slash, the root included, does not get a second one.
    for (const Case& c : {Case{"", "a.icc", "a.icc"}, Case{"/fb", "a.icc", "/fb/a.icc"},
                          Case{"/fb/", "a.icc", "/fb/a.icc"}, Case{"/", "x", "/x"}}) {
        EXPECT_EQ(Res::JoinPath(UString(std::string(c.folder)), UString(std::string(c.path)))
                      .ToUtf8(),
                  c.joined);
    }
}
