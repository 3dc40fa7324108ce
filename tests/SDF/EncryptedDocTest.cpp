// Encrypted files made by qpdf at test time, opened with the user password
// through the document handle: strings and stream data come back in clear,
// with and without object and cross-reference streams, and stream data is
// written encrypted again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"
#include "support/TestFiles.h"

namespace vqz {
namespace SDF {
namespace {

using test::InputOf;
using test::ReadAll;

const std::string kTitle = "Secret (title)";
const std::string kContent = "BT /F1 12 Tf (Hello, encrypted world) Tj ET";
const std::string kLang = "en-GB";

std::string PlainPdf() {
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R /Lang (" + kLang + ") >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.AddStream("", kContent);
    const int info = b.AddObject("<< /Title (Secret \\(title\\)) >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    b.SetTrailer("/Info", test::PdfBuilder::Ref(info));
    return b.Build().bytes;
}

// qpdf --encrypt with user password "user", the encryption `args` and the
// object-stream `mode`.
std::string Encrypt(const std::string& args, const std::string& mode) {
    return test::QpdfEncrypt(PlainPdf(), args, mode);
}

std::string StringOf(Obj* str) {
    return std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size());
}

Indirect* ContentOf(DocImpl& impl) {
    Obj* page = impl.GetRoot()->FindObj(Names::e_Pages)->FindObj(Names::e_Kids)->GetAt(0);
    return static_cast<Indirect*>(page->GetDirectObj()->Find(Names::e_Contents)->second);
}

struct Case {
    const char* name;
    const char* args;
    const char* object_streams;
};

const Case kCases[] = {
    {"RC4-128", "128 --use-aes=n", "disable"},
    {"RC4-128 object streams", "128 --use-aes=n", "generate"},
    {"AES-128", "128 --use-aes=y", "disable"},
    {"AES-256", "256", "disable"},
    {"AES-256 object streams", "256", "generate"},
};

TEST(EncryptedDocTest, UserPasswordOpensStringsAndStreamsInClear) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Encrypt(c.args, c.object_streams);
        SDFDoc doc(InputOf(bytes), false);
        DocImpl& impl = doc.GetImpl();
        ASSERT_TRUE(impl.InitStdSecurityHandler(UString("user")));
        ASSERT_NE(impl.GetReadSecurityHandler(), nullptr);

        Obj* info = impl.GetTrailer()->FindObj(Names::e_Info);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(StringOf(info->FindObj("Title")), kTitle);

        Indirect* content = ContentOf(impl);
        EXPECT_EQ(ReadAll(*content->GetDecodedStream()), kContent);
        // The raw data without decryption is the cipher text.
        EXPECT_NE(ReadAll(*content->GetRawStream(false)), kContent);
    }
}

// A file opened with the empty user password whose catalog check fails is
// rebuilt and its security handler set up again, while the handler of the
// first reading exists and /Encrypt is not loaded: loading it must not ask
// whether it is itself the encryption dictionary by loading it again.
TEST(EncryptedDocTest, RebuiltFileLoadsItsEncryptionDictionaryOnce) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    {
        test::ScratchDir dir;
        const test::QpdfResult made = test::RunOnPdfBytes(
            "qpdf --compress-streams=n --object-streams=disable --encrypt '' owner 128 "
            "--use-aes=y --",
            PlainPdf(), "'" + dir.File("out.pdf") + "'");
        ASSERT_EQ(made.exit_code, 0) << made.output;
        std::string bytes = test::ReadFileBytes(dir.File("out.pdf"));
        // The catalog loses /Pages: the check after the first reading fails.
        const size_t at = bytes.find("/Pages");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 6, "/Pagez");
        // The catalog comes first in qpdf's output.
        ASSERT_EQ(bytes.rfind("/Catalog", at), std::string::npos);
        SDFDoc doc(InputOf(bytes), true);
        DocImpl& impl = doc.GetImpl();
        EXPECT_TRUE(impl.IsXRefRebuilt());
        ASSERT_NE(impl.GetReadSecurityHandler(), nullptr);
        EXPECT_EQ(StringOf(impl.GetTrailer()->FindObj(Names::e_Info)->FindObj("Title")), kTitle);
    }
}

// An encrypted file whose table is rebuilt: the scan cannot read the
// encrypted object streams, and nothing may be loaded before the password is
// known. Once the handler is installed (at once for the empty user password,
// or when the password is given), the object streams are read and a missing
// /Root is found among the objects, all in clear.
TEST(EncryptedDocTest, ARebuiltTableIsCompletedOnceThePasswordIsKnown) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    struct Damaged {
        Case c;
        const char* user;  // the user password
        bool lose_root;    // the trailer loses /Root
    };
    std::vector<Damaged> cases;
    for (const Case& c : kCases)
        for (const bool lose_root : {false, true})
            cases.push_back({c, "user", lose_root});
    cases.push_back({kCases[4], "", false});
    cases.push_back({kCases[1], "", true});
    for (const Damaged& d : cases) {
        SCOPED_TRACE(std::string(d.c.name) + ", user password '" + d.user + "'" +
                     (d.lose_root ? ", without /Root" : ""));
        test::ScratchDir dir;
        const test::QpdfResult made = test::RunOnPdfBytes(
            std::string("qpdf --allow-weak-crypto --compress-streams=n --object-streams=") +
                d.c.object_streams + " --encrypt '" + d.user + "' owner " + d.c.args + " --",
            PlainPdf(), "'" + dir.File("out.pdf") + "'");
        ASSERT_EQ(made.exit_code, 0) << made.output;
        std::string bytes = test::ReadFileBytes(dir.File("out.pdf"));
        // The last section cannot be found: the table is rebuilt.
        const size_t startxref = bytes.rfind("startxref");
        ASSERT_NE(startxref, std::string::npos);
        bytes = bytes.substr(0, startxref) + "startxref\n12\n%%EOF\n";
        if (d.lose_root) {
            const size_t root = bytes.rfind("/Root ");
            ASSERT_NE(root, std::string::npos);
            const size_t end = bytes.find(" R", root) + 2;
            bytes.replace(root, end - root, std::string(end - root, ' '));
        }
        SDFDoc doc(InputOf(bytes), true);
        DocImpl& impl = doc.GetImpl();
        EXPECT_TRUE(impl.IsXRefRebuilt());
        if (*d.user) {
            ASSERT_TRUE(impl.InitStdSecurityHandler(UString(d.user)));
        }
        ASSERT_NE(impl.GetReadSecurityHandler(), nullptr);
        Obj* lang = impl.GetRoot()->FindObj("Lang");
        ASSERT_NE(lang, nullptr);
        EXPECT_EQ(StringOf(lang), kLang);
        EXPECT_EQ(StringOf(impl.GetTrailer()->FindObj(Names::e_Info)->FindObj("Title")), kTitle);
        EXPECT_EQ(ReadAll(*ContentOf(impl)->GetDecodedStream()), kContent);
    }
}

TEST(EncryptedDocTest, ImportedStreamsAreCopiedInClear) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const Case& c : {kCases[0], kCases[2], kCases[4]}) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Encrypt(c.args, c.object_streams);
        SDFDoc doc(InputOf(bytes), false);
        ASSERT_TRUE(doc.GetImpl().InitStdSecurityHandler(UString("user")));
        SDFDoc target;
        Obj* page = doc.GetImpl().GetRoot()->FindObj(Names::e_Pages)->FindObj(Names::e_Kids)->GetAt(0);
        Obj* copy = target.ImportObjs({page}).at(0);
        Obj* content = copy->FindObj(Names::e_Contents);
        ASSERT_TRUE(content && content->IsStream());
        EXPECT_EQ(ReadAll(*content->GetRawStream(false)), kContent);
        EXPECT_EQ(content->FindObj(Names::e_Length)->GetNumber(), static_cast<double>(kContent.size()));
    }
}

TEST(EncryptedDocTest, AesKeyLengthComesFromTheMethod) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    // Edits of the same byte length keep the table's offsets right.
    struct Edit {
        const char* name;
        const char* args;
        std::vector<std::pair<std::string, std::string>> replace;
    } edits[] = {
        {"AES-128, wrong", "128 --use-aes=y", {{"/Length 128", "/Length  40"}, {"/Length 16", "/Length  5"}}},
        {"AES-128, missing", "128 --use-aes=y", {{"/Length 128", "/Xength 128"}, {"/Length 16", "/Xength 16"}}},
        {"AES-256, wrong", "256", {{"/Length 256", "/Length 128"}, {"/Length 32", "/Length  7"}}},
        {"AES-256, missing", "256", {{"/Length 256", "/Xength 256"}, {"/Length 32", "/Xength 32"}}},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        std::string bytes = Encrypt(e.args, "disable");
        for (const auto& [from, to] : e.replace) {
            const size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        }
        SDFDoc doc(InputOf(bytes), false);
        DocImpl& impl = doc.GetImpl();
        ASSERT_TRUE(impl.InitStdSecurityHandler(UString("user")));
        EXPECT_EQ(StringOf(impl.GetTrailer()->FindObj(Names::e_Info)->FindObj("Title")), kTitle);
        EXPECT_EQ(ReadAll(*ContentOf(impl)->GetDecodedStream()), kContent);
    }
}

TEST(EncryptedDocTest, StreamsAreWrittenEncryptedAgain) {
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const Case& c : {kCases[0], kCases[3]}) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Encrypt(c.args, c.object_streams);
        SDFDoc doc(InputOf(bytes), false);
        DocImpl& impl = doc.GetImpl();
        ASSERT_TRUE(impl.InitStdSecurityHandler(UString("user")));
        Indirect* content = ContentOf(impl);
        auto* stream = dynamic_cast<FileStream*>(content->GetObj());
        ASSERT_NE(stream, nullptr);
        const std::string cipher = ReadAll(*stream->GetRawStream(false));

        const uint64_t expected = stream->GetWrittenLength();
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter w(out);
        const uint64_t offset = stream->WriteData(w, true);
        w.Flush();
        const std::string written(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
        EXPECT_EQ(written.size(), expected);
        const std::string data = written.substr(offset, cipher.size());
        if (c.args[0] == '1') {
            // RC4 under the same numbers gives the same cipher text.
            EXPECT_EQ(data, cipher);
        } else {
            // AES starts from a fresh initialisation vector.
            EXPECT_EQ(written.size() - offset, cipher.size() + std::string("\nendstream").size());
            EXPECT_NE(data, kContent);
        }
    }
}

} // namespace
} // namespace SDF
} // namespace vqz
