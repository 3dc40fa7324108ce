// Saving documents encrypted by the standard security handler (made by qpdf
// at test time): full saves with and without object streams and incremental
// updates reopen with the user password and give the same strings and
// stream data.
#include <gtest/gtest.h>

#include <string>

#include "SDF/Str.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;

// The parentheses make the writer deal with PDF string delimiters, so a title that reads back
// equal shows that escaping and encryption work together.
const std::string kTitle = "Secret (title)";
const std::string kNote = "packed string";
const std::string kContent = "BT /F1 12 Tf (Hello, encrypted world) Tj ET";

// Builds the unencrypted input. References are written as fixed numbers that follow the order of
// the Add calls: 1 catalog, 2 pages, 3 page, 4 contents, 5 info, 6 the note. An object inserted in
// between shifts the later ones and breaks references such as /Extra 6 0 R.
std::string PlainPdf() {
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
                " /Extra 6 0 R >>");
    b.AddStream("", kContent);
    // In the PDF text this is (Secret \(title\)), which parses to kTitle.
    const int info = b.AddObject("<< /Title (Secret \\(title\\)) >>");
    b.AddObject("<< /Note (packed string) >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/Info", PdfBuilder::Ref(info));
    return b.Build().bytes;
}

// One way of encrypting: `args` starts with the key length in bits, followed by further qpdf
// encryption options, and `object_streams` is qpdf's object stream mode.
struct Case {
    const char* name;
    const char* args;
    const char* object_streams;
};

// Only the 128-bit rows need --use-aes, because that key length allows both ciphers; 40 bits means
// RC4 and 256 bits AES. With "generate", strings inside object streams are not encrypted one by
// one: the containing stream is encrypted as a whole, so reading them takes a different path.
const Case kCases[] = {
    {"RC4-40", "40", "disable"},
    {"RC4-128", "128 --use-aes=n", "disable"},
    {"AES-128", "128 --use-aes=y", "generate"},
    {"AES-256", "256", "disable"},
    {"AES-256 object streams", "256", "generate"},
};

// qpdf renumbers objects: they are found from the trailer and the page.
Obj* InfoOf(DocImpl& doc) { return doc.GetTrailer()->FindObj(Names::e_Info); }
// Takes the first entry of /Kids as the page, which holds because the inputs here have a flat page
// tree with one page.
Obj* PageOf(DocImpl& doc) {
    return doc.GetRoot()->FindObj(Names::e_Pages)->FindObj(Names::e_Kids)->GetAt(0);
}

// Reopens `bytes` with the user password and compares title, note and page contents. The title is
// a parameter because the incremental test changes it. The search for clear text uses "Secret"
// instead of the whole title, whose parentheses may be escaped in the file and so would not match.
void ExpectClearValues(const std::string& bytes, const std::string& title) {
    auto doc = Open(bytes, "user");
    DocImpl& impl = doc->GetImpl();
    EXPECT_EQ(StringOf(InfoOf(impl)->FindObj("Title")), title);
    EXPECT_EQ(StringOf(PageOf(impl)->FindObj("Extra")->FindObj("Note")), kNote);
    EXPECT_EQ(test::ReadAll(*PageOf(impl)->FindObj(Names::e_Contents)->GetDecodedStream()),
              kContent);
    // Nothing readable is left in clear.
    for (const std::string& secret : {kNote, kContent, std::string("Secret")})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

TEST(EncryptedSaveTest, SavesReopenWithThePassword) {
    // Without qpdf the test fails instead of being skipped.
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string encrypted = test::QpdfEncrypt(PlainPdf(), c.args, c.object_streams);
        // Each flag set starts from a freshly opened copy of the same encrypted bytes, so no save
        // builds on an earlier one.
        for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_compatibility},
                               uint32_t{e_save_remove_unused | e_save_hex_strings}}) {
            SCOPED_TRACE(flags);
            auto doc = Open(encrypted, "user");
            // A change, so that the save is not a copy.
            InfoOf(doc->GetImpl())->PutNumber("Version", 2);
            const std::string out = Save(*doc, flags);
            ExpectQpdfClean(out, "user");
            ExpectClearValues(out, kTitle);
            auto after = Open(out, "user");
            // Compares against the edited document in memory, not the input, since /Version was
            // added after opening.
            ExpectSameObjects(doc->GetImpl(), after->GetImpl());
            // The saving document reads what it wrote.
            EXPECT_EQ(test::ReadAll(
                          *PageOf(doc->GetImpl())->FindObj(Names::e_Contents)->GetDecodedStream()),
                      kContent);
        }
    }
}

TEST(EncryptedSaveTest, IncrementalUpdateIsEncryptedToo) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string encrypted = test::QpdfEncrypt(PlainPdf(), c.args, c.object_streams);
        auto doc = Open(encrypted, "user");
        const std::string title = "New (title)";
        // Only the title changes, so the note and contents checked below still come from objects
        // of the original file, while the title comes from the update.
        InfoOf(doc->GetImpl())->FindObj("Title")->SetString(
            reinterpret_cast<const uint8_t*>(title.data()), title.size());
        const std::string out = Save(*doc, e_save_incremental);
        // The input must remain as an exact prefix; a file written in full would fail here.
        EXPECT_EQ(out.substr(0, encrypted.size()), encrypted);
        ExpectQpdfClean(out, "user");
        ExpectClearValues(out, title);
        // ExpectClearValues looks for the old title's text only, so the new one is checked here.
        EXPECT_EQ(out.find("New"), std::string::npos);
    }
}

// A document whose catalog has an XMP metadata stream, encrypted by qpdf
// with the metadata left in clear (/EncryptMetadata false): every kind of
// save keeps that stream in clear and the rest encrypted, and the copy reads
// back the same.
TEST(EncryptedSaveTest, ClearMetadataStaysClear) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>clear metadata</x:xmpmeta>";
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.AddStream("", kContent);
    b.AddStream("/Type /Metadata /Subtype /XML", xmp);
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    const std::string plain = b.Build().bytes;
    // There is no 40-bit case: /EncryptMetadata has a meaning only in the newer encryption
    // versions that these two argument sets select.
    for (const char* args : {"128 --use-aes=y --cleartext-metadata", "256 --cleartext-metadata"}) {
        SCOPED_TRACE(args);
        const std::string encrypted = test::QpdfEncrypt(plain, args, "generate");
        // Precondition for the checks below: qpdf must really have left the stream readable,
        // neither encrypted nor compressed.
        ASSERT_NE(encrypted.find("clear metadata"), std::string::npos);
        for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_compatibility},
                               uint32_t{e_save_linearized},
                               uint32_t{e_save_linearized | e_save_compatibility},
                               uint32_t{e_save_remove_unused}, uint32_t{e_save_incremental}}) {
            SCOPED_TRACE(flags);
            auto doc = Open(encrypted, "user");
            Obj* metadata = doc->GetImpl().GetRoot()->FindObj(Names::e_Metadata);
            EXPECT_EQ(test::ReadAll(*metadata->GetDecodedStream()), xmp);
            // Editing the metadata stream's own dictionary makes an incremental save write that
            // stream again, so the read after reopening covers the appended copy and not just the
            // old bytes.
            metadata->PutName("Extra", "Changed");
            Touch(*doc);
            // The two linearized flag sets go through the lambda, which passes a header version
            // and copies the returned buffer into a string; the other four use the helper.
            const std::string out = flags & e_save_linearized ? [&] {
                const uint8_t* buf = nullptr;
                size_t size = 0;
                doc->Save(buf, size, flags, nullptr, "%PDF-1.7");
                return std::string(reinterpret_cast<const char*>(buf), size);
            }()
                                                              : Save(*doc, flags);
            ExpectQpdfClean(out, "user");
            EXPECT_NE(out.rfind("clear metadata"), std::string::npos);
            // The clear metadata must not bring the page contents into the clear with it.
            EXPECT_EQ(out.find(kContent), std::string::npos);
            auto after = Open(out, "user");
            DocImpl& impl = after->GetImpl();
            // Both streams are reached from the catalog, as object numbers may differ after a
            // linearized save.
            EXPECT_EQ(test::ReadAll(
                          *impl.GetRoot()->FindObj(Names::e_Metadata)->GetDecodedStream()),
                      xmp);
            EXPECT_EQ(test::ReadAll(*PageOf(impl)->FindObj(Names::e_Contents)->GetDecodedStream()),
                      kContent);
        }
    }
}

} // namespace
} // namespace vqz::SDF::testing
