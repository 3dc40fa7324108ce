// The outer shell of saving: the one save error, the flag rules (updates that
// cannot be appended are written in full), the linearizing document class,
// saving into a caller's filter, and the private keys that never reach a
// saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/FinalizeFonts.h"
#include "SDF/Save/ProgressMonitor.h"
#include "SDF/Str.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;
using test::PdfBuilderOptions;

const std::string kContent = "0 0 m 100 100 l S";

std::string Fixture(const PdfBuilderOptions& options = {}) {
    PdfBuilder b(options);
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.AddStream("", kContent);
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/ID", "[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return b.Build().bytes;
}

std::string ContentOf(SDFDoc& doc) {
    return test::ReadAll(*doc.GetImpl().GetObj(4)->GetDecodedStream());
}

std::string Bytes(const uint8_t* buf, size_t size) {
    return std::string(reinterpret_cast<const char*>(buf), size);
}

// A progress monitor whose first step throws `thrown`.
template <typename T>
class ThrowingProgress : public ProgressMonitor {
public:
    explicit ThrowingProgress(T thrown) : m_thrown(std::move(thrown)) {}
    void SetRange(int64_t, int64_t) override {}
    void SetStep(int64_t) override {}
    void StepIt() override { throw m_thrown; }

private:
    T m_thrown;
};

TEST(DocumentSaveTest, EveryFailureIsOneSaveError) {
    auto doc = Open(Fixture());
    Touch(*doc);
    const uint8_t* buf = nullptr;
    size_t size = 0;
    auto save = [&](ProgressMonitor& progress) {
        return test::ThrownMessage([&] { doc->Save(buf, size, 0, &progress); });
    };
    ThrowingProgress<std::runtime_error> standard(std::runtime_error("disk on fire"));
    EXPECT_EQ(save(standard), std::string(kSaveErrorPrefix) + "disk on fire");
    ThrowingProgress<int> unknown(7);
    EXPECT_EQ(save(unknown), kUnknownSaveError);
    ThrowingProgress<Common::Exception> sdk(
        Common::Exception::Format("x", 1, "f", "g", "%s", "no room"));
    EXPECT_EQ(save(sdk), std::string(kSaveErrorPrefix) + "no room");
    EXPECT_EQ(test::ThrownMessage([&] { doc->Save(UString(""), 0, nullptr); }),
              std::string(kSaveErrorPrefix) + "Invalid filename");

    // Nothing changed: the document reads its input and saves later.
    EXPECT_EQ(ContentOf(*doc), kContent);
    doc->Save(buf, size, 0, nullptr);
    EXPECT_EQ(ContentOf(*Open(Bytes(buf, size))), kContent);
}

TEST(DocumentSaveTest, UpdatesThatReadersCouldNotFollowAreWrittenInFull) {
    PdfBuilderOptions broken;
    broken.startxref_delta = 7;
    for (bool shifted : {false, true}) {
        SCOPED_TRACE(shifted ? "bytes before the header" : "rebuilt");
        // Offsets of a file with bytes before its header count from the
        // header.
        const std::string original = shifted ? "JUNK JUNK\n" + Fixture() : Fixture(broken);
        auto doc = Open(original);
        EXPECT_EQ(doc->GetImpl().IsXRefRebuilt(), !shifted);
        doc->GetImpl().GetObj(3)->PutNumber("Rotate", 90);
        const std::string out = Save(*doc, e_save_incremental);
        EXPECT_EQ(out.rfind("%PDF-1.7", 0), 0u);
        EXPECT_EQ(out.find("/Prev"), std::string::npos);
        ExpectQpdfClean(out);
        auto reopened = Open(out);
        EXPECT_FALSE(reopened->GetImpl().IsXRefRebuilt());
        EXPECT_EQ(reopened->GetImpl().GetObj(3)->FindObj("Rotate")->GetNumber(), 90);
        EXPECT_EQ(ContentOf(*reopened), kContent);

        // The document now reads a sound file: its next update is appended.
        EXPECT_FALSE(doc->GetImpl().IsXRefRebuilt());
        doc->GetImpl().GetObj(3)->PutNumber("Rotate", 180);
        const std::string update = Save(*doc, e_save_incremental);
        EXPECT_EQ(update.compare(0, out.size(), out), 0);
        ExpectQpdfClean(update);
    }
}

TEST(DocumentSaveTest, LinearizingDocumentSavesPlainFilesLikeEveryDocument) {
    const std::string original = Fixture();
    for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_compatibility}}) {
        SCOPED_TRACE(flags);
        SDFLinarDoc linear(test::InputOf(original), false);
        SDFDoc plain(test::InputOf(original), false);
        Touch(linear);
        Touch(plain);
        const uint8_t* buf = nullptr;
        size_t size = 0;
        linear.Save(buf, size, flags, nullptr);
        const std::string from_linear = Bytes(buf, size);
        plain.Save(buf, size, flags, nullptr);
        EXPECT_EQ(from_linear, Bytes(buf, size));

        // Into a caller's filter: the bytes of the memory save.
        SDFLinarDoc again(test::InputOf(original), false);
        Touch(again);
        Filters::MemoryFilter out(16, false);
        again.Save(out, flags, nullptr);
        EXPECT_EQ(Bytes(out.GetBuffer(), out.Count()), from_linear);
    }
}

// Installs an embedder factory for one test and puts the previous one back.
class EmbedderScope {
public:
    explicit EmbedderScope(GeneratedFontEmbedderFactory factory)
        : m_previous(SetGeneratedFontEmbedderFactory(factory)) {}
    ~EmbedderScope() { SetGeneratedFontEmbedderFactory(m_previous); }

private:
    GeneratedFontEmbedderFactory m_previous;
};

// A font the SDK made while editing, listed in the catalog's private
// dictionary, with the private keys of the font code.
Indirect* AddGeneratedFont(SDFDoc& doc) {
    DocImpl& impl = doc.GetImpl();
    Indirect* cid = impl.AddObj(new Dict());
    cid->PutName("Type", "Font");
    cid->PutNumber("__vqzScaling", 2);
    Indirect* font = impl.AddObj(new Dict());
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type0");
    font->PutArray("DescendantFonts")->PushBack(cid);
    font->PutArray("__vqzGlyphWidths")->PushBackNumber(500);
    font->PutNumber("_vqzGlyphWidths", 1);
    font->PutNumber("__vqzScaling", 1.5);
    doc.PutPrivateEntry("Helvetica_0", font);
    // Used from the page, so that it is written.
    impl.GetObj(3)->PutDict("Resources")->PutDict("Font")->Put("F1", font);
    return font;
}

// Real numbers are written with every digit that tells them apart, so a
// document saved in any form reads back with the same values (six
// significant digits moved page boxes: 595.303937007874 became 595.304).
TEST(DocumentSaveTest, RealNumbersReadBackUnchangedAfterEverySave) {
    const std::vector<std::string> values = {
        "595.303937007874", "841.889763779528", "12345.678", "0.1", "-0.3333333333333333",
        "0.0000001",        "0.000123456789",   "123456789.123456", "2251799813685248.5",
        "1234567890123456789012345", "-7",      "3.141592653589793"};
    std::string array;
    for (const std::string& v : values)
        array += v + " ";
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.303937007874 841.889763779528]"
                " /Values [" + array + "] >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    const std::string original = b.Build().bytes;
    // The page is found from the catalog: a linearized save renumbers.
    auto read = [](SDFDoc& doc) {
        std::vector<double> out;
        Obj* page = doc.GetImpl().GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0);
        for (Obj* list : {page->FindObj("MediaBox"), page->FindObj("Values")})
            for (size_t i = 0; list && i < list->Size(); ++i)
                out.push_back(list->GetAt(i)->GetNumber());
        return out;
    };
    auto before = Open(original);
    const std::vector<double> expected = read(*before);
    ASSERT_EQ(expected.size(), 4 + values.size());
    EXPECT_EQ(expected[2], 595.303937007874);
    EXPECT_EQ(expected[6], 12345.678);
    for (uint32_t flags : {0u, uint32_t{e_save_compatibility}, uint32_t{e_save_linearized},
                           uint32_t{e_save_linearized | e_save_compatibility},
                           uint32_t{e_save_incremental}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(original);
        doc->GetImpl().GetObj(3)->SetDirty(true);
        const std::string saved = Save(*doc, flags);
        auto after = Open(saved);
        EXPECT_EQ(read(*after), expected);
        if (flags & e_save_compatibility) {
            // The page box as written: the same digits as the input.
            EXPECT_NE(saved.find("595.303937007874 841.889763779528"), std::string::npos);
            EXPECT_NE(saved.find("12345.678"), std::string::npos);
        }
    }
}

// A trailer's entries of its own (a value, a reference to an object) reach
// the trailer of every save, classic table or cross-reference stream, full,
// linearized or appended; what described the cross-reference data the file
// was read from (/W, /Index, /DL of its stream) does not.
TEST(DocumentSaveTest, TrailerEntriesOfTheDocumentReachEveryTrailer) {
    struct Case {
        const char* name;
        bool stream_input;
        uint32_t flags;
    };
    const Case cases[] = {
        {"classic table", false, e_save_compatibility},
        {"classic table of a stream's file", true, e_save_compatibility},
        {"cross-reference stream", false, 0},
        {"cross-reference stream of a stream's file", true, 0},
        {"linearized", false, e_save_linearized},
        {"linearized, classic tables", true, e_save_linearized | e_save_compatibility},
        {"classic update", false, e_save_incremental},
        {"stream update", true, e_save_incremental},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.AddSimpleDocument();
        const int kept = b.AddObject("<< /Kept true >>");
        b.SetTrailer("/Extra", PdfBuilder::Ref(kept));
        b.SetTrailer("/Custom", "(kept)");
        if (c.stream_input) {
            b.SetXRef(test::XRefOptions::Stream());
            b.SetTrailer("/DL", "999");
        }
        auto doc = Open(b.Build().bytes);
        Touch(*doc);
        const std::string out = Save(*doc, c.flags);
        ExpectQpdfClean(out);
        auto after = Open(out);
        Obj* trailer = after->GetImpl().GetTrailer();
        ASSERT_TRUE(trailer);
        Obj* custom = trailer->FindObj("Custom");
        EXPECT_TRUE(custom && custom->IsString() && StringOf(custom) == "kept");
        Obj* extra = trailer->FindObj("Extra");
        Obj* value = extra && extra->IsIndirect() ? extra->GetDirectObj()->FindObj("Kept") : nullptr;
        EXPECT_TRUE(value && value->IsBool() && value->GetBool());
        EXPECT_EQ(trailer->FindObj("DL"), nullptr);
        EXPECT_EQ(trailer->FindObj("XRefStm"), nullptr);
        if (!trailer->IsStream()) {
            for (const char* key : {"W", "Index", "Type", "Filter", "DecodeParms", "Length"})
                EXPECT_EQ(trailer->FindObj(key), nullptr) << key;
        }
    }
}

TEST(DocumentSaveTest, PrivateKeysNeverReachTheFile) {
    // The fonts here are no real fonts: only the font code's embedder would
    // open them.
    const EmbedderScope no_embedder(nullptr);
    for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_compatibility},
                           uint32_t{e_save_incremental}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(Fixture());
        Indirect* font = AddGeneratedFont(*doc);
        const std::string out = Save(*doc, flags);
        for (const char* key : {"__folian_private", "vqzGlyphWidths", "__vqzScaling"})
            EXPECT_EQ(out.find(key), std::string::npos) << key;
        auto reopened = Open(out);
        Obj* saved = reopened->GetImpl().GetObj(font->GetObjNum());
        EXPECT_EQ(saved->FindObj("Subtype")->GetName(), std::string("Type0"));
        ExpectQpdfClean(out);
    }

    // A font whose used codes call for an embedded program, without the
    // font code's embedder.
    auto doc = Open(Fixture());
    AddGeneratedFont(*doc)->PutArray("_Subst")->PushBackNumber(0x141000000);
    EXPECT_NE(test::ThrownMessage([&] { Save(*doc, 0); }).find("not supported yet"),
              std::string::npos);
    EXPECT_NE(doc->GetImpl().GetRoot()->FindObj("__folian_private"), nullptr);
}

TEST(DocumentSaveTest, UsedCodesOfAGeneratedFont) {
    Array subst;
    for (double n : {double(0x141000000), double(0x242430000), double(0x500000000), -1.0,
                     double(0x141000000), double(0x200410000), double(0x412345678),
                     double(0x3ABCDEF00), 1e30})
        subst.PushBackNumber(n);
    subst.PushBackName("junk");
    // 0x41 was used as one byte, then as the two bytes 00 41: the last wins.
    const UsedCodes expected = {{0x41, 2}, {0x4243, 2}, {0xABCDEF, 3}, {0x12345678, 4}};
    EXPECT_EQ(ReadUsedCodes(subst), expected);
}

// Records what it is asked and gives each embedded font a new dictionary
// in place of the old one, as the font code's embedder does.
struct EmbedLog {
    std::vector<uint32_t> opened;
    std::vector<std::pair<uint32_t, int32_t>> embedded;  // object number, index
    std::vector<UsedCodes> codes;
};
EmbedLog g_embed_log;

class FakeEmbedder : public GeneratedFontEmbedder {
public:
    void OpenFont(Obj& font) override { g_embed_log.opened.push_back(font.GetObjNum()); }
    Indirect* Embed(Obj& font, const UsedCodes& codes, int32_t index) override {
        g_embed_log.embedded.emplace_back(font.GetObjNum(), index);
        g_embed_log.codes.push_back(codes);
        DocImpl& doc = font.GetDoc()->GetImpl();
        Indirect* made = doc.AddObj(new Dict());
        made->PutName("Type", "Font");
        made->PutName("Subtype", "Type0");
        made->PutName("BaseFont", ("Fake" + std::to_string(index)).c_str());
        doc.Swap(made->GetObjNum(), font.GetObjNum());
        return made;
    }
};

TEST(DocumentSaveTest, EmbeddedFontsReplaceTheOldOnesAndFreeOnlyWhatNothingElseUses) {
    const EmbedderScope fake([]() -> std::unique_ptr<GeneratedFontEmbedder> {
        return std::make_unique<FakeEmbedder>();
    });
    g_embed_log = {};
    auto doc = Open(Fixture());
    DocImpl& impl = doc->GetImpl();
    Indirect* first = AddGeneratedFont(*doc);
    first->PutArray("_Subst")->PushBackNumber(0x142000000);
    // Only the listed font uses its descriptor; the other font of the page
    // shares its encoding.
    Indirect* descriptor = impl.AddObj(new Dict());
    descriptor->PutName("Type", "FontDescriptor");
    first->Put("FontDescriptor", descriptor);
    Indirect* encoding = impl.AddObj(new Dict());
    encoding->PutName("Type", "Encoding");
    first->Put("Encoding", encoding);
    Indirect* other = impl.AddObj(new Dict());
    other->PutName("Type", "Font");
    other->Put("Encoding", encoding);
    impl.GetObj(3)->FindObj("Resources")->FindObj("Font")->Put("F2", other);
    // Listed without used codes: opened, not embedded.
    Indirect* unused = impl.AddObj(new Dict());
    unused->PutName("Type", "Font");
    doc->PutPrivateEntry("Unused_1", unused);
    // A second embedded font.
    Indirect* second = impl.AddObj(new Dict());
    second->PutArray("_Subst")->PushBackNumber(0x143000000);
    doc->PutPrivateEntry("Zapf_1", second);

    const uint32_t descriptor_num = descriptor->GetObjNum();
    const uint32_t encoding_num = encoding->GetObjNum();
    const uint32_t first_num = first->GetObjNum();
    const uint32_t unused_num = unused->GetObjNum();
    const uint32_t second_num = second->GetObjNum();
    const std::string out = Save(*doc, 0);
    EXPECT_EQ(g_embed_log.opened, (std::vector<uint32_t>{first_num, unused_num, second_num}));
    EXPECT_EQ(g_embed_log.embedded,
              (std::vector<std::pair<uint32_t, int32_t>>{{first_num, 0}, {second_num, 1}}));
    EXPECT_EQ(g_embed_log.codes.front(), (UsedCodes{{0x42, 1}}));
    EXPECT_EQ(out.find("__folian_private"), std::string::npos);
    EXPECT_EQ(out.find("_Subst"), std::string::npos);

    auto reopened = Open(out);
    DocImpl& saved = reopened->GetImpl();
    Obj* page_fonts = saved.GetObj(3)->FindObj("Resources")->FindObj("Font");
    EXPECT_STREQ(page_fonts->FindObj("F1")->FindObj("BaseFont")->GetName(), "Fake0");
    Obj* shared = page_fonts->FindObj("F2")->FindObj("Encoding");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetObjNum(), encoding_num);
    EXPECT_STREQ(shared->FindObj("Type")->GetName(), "Encoding");
    Indirect* freed = saved.GetObj(descriptor_num);
    EXPECT_TRUE(freed == nullptr || freed->IsFree());
    ExpectQpdfClean(out);
}

TEST(DocumentSaveTest, PrivateDictionaryRemovalKeepsTheCatalogClean) {
    // A file whose catalog already holds the private dictionary (an
    // incremental update keeps the bytes it was read from).
    PdfBuilder b;
    const int catalog =
        b.AddObject("<< /Type /Catalog /Pages 2 0 R /__folian_private << /Font << >> >> >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/ID", "[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    const std::string original = b.Build().bytes;
    auto doc = Open(original);
    doc->GetImpl().GetObj(3)->PutNumber("Rotate", 90);
    const std::string update = Save(*doc, e_save_incremental).substr(original.size());
    EXPECT_EQ(update.find("1 0 obj"), std::string::npos);
    EXPECT_NE(update.find("3 0 obj"), std::string::npos);
}

} // namespace
} // namespace vqz::SDF::testing
