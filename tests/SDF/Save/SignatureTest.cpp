// Signature dictionaries signed at save: placeholders written with the
// dictionary, /ByteRange covering everything but the /Contents values, and
// values that a SHA-256 builder (OpenSSL) verifies over the written file.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Filters/MappedFile.h"
#include "SDF/Number.h"
#include "SDF/PendingSignatures.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;

// The SHA-256 digest of what was fed; with `grow_to`, values after the
// first (the probe) are padded to that many bytes.
class Sha256Builder : public SignatureBuilder {
public:
    explicit Sha256Builder(size_t grow_to = 0) : m_grow_to(grow_to) { Clear(); }
    ~Sha256Builder() override { EVP_MD_CTX_free(m_ctx); }
    void Update(const uint8_t* data, size_t size) override {
        EVP_DigestUpdate(m_ctx, data, size);
    }
    void Clear() override { EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr); }
    void Finish(std::vector<uint8_t>& value) override {
        value.resize(32);
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_ctx, value.data(), &size);
        if (m_grow_to && m_finished++ > 0)
            value.resize(m_grow_to, 0xAB);
    }

private:
    EVP_MD_CTX* m_ctx = EVP_MD_CTX_new();
    size_t m_grow_to;
    int m_finished = 0;
};

std::vector<uint8_t> Sha256Of(const std::string& bytes) {
    Sha256Builder builder;
    builder.Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<uint8_t> digest;
    builder.Finish(digest);
    return digest;
}

// Catalog 1 with a form whose signature fields 5 and 7 have the signature
// dictionaries 6 and 8; page 3 draws stream 4.
std::string Fixture() {
    PdfBuilder b;
    const int catalog = b.AddObject(
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 7 0 R] >> >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
                " /Annots [5 0 R 7 0 R] >>");
    b.AddStream("", "0 0 m 100 100 l S");
    for (const char* name : {"First", "Second"}) {
        const int field = b.AddObject("");
        b.SetObject(field, std::string("<< /Type /Annot /Subtype /Widget /FT /Sig /T (") + name +
                               ") /Rect [0 0 0 0] /P 3 0 R /V " + PdfBuilder::Ref(field + 1) +
                               " >>");
        b.AddObject("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached"
                    " /M (D:20240101000000Z) >>");
    }
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/ID", "[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return b.Build().bytes;
}

// Registers `signatures` with SHA-256 builders (handler ids 1 and up).
void Register(SDFDoc& doc, const std::vector<uint32_t>& signatures, size_t grow_to = 0) {
    PendingSignatures& pending = doc.GetImpl().GetPendingSignatures();
    uint64_t id = 1;
    for (uint32_t num : signatures) {
        pending.AddHandler(id, std::make_unique<Sha256Builder>(grow_to));
        pending.Register(*doc.GetImpl().GetObj(num), id++);
    }
}

// Where the text of `key`'s value starts in the written object `num`.
size_t ValueStart(const std::string& file, uint32_t num, const std::string& key) {
    const size_t object = file.rfind(std::to_string(num) + " 0 obj\r<<");
    EXPECT_NE(object, std::string::npos);
    const size_t at = file.find("/" + key + " ", object);
    EXPECT_NE(at, std::string::npos);
    return at + key.size() + 2;
}

struct Written {
    std::string byte_range;  // the /ByteRange text, spaces included
    size_t contents = 0;     // offset and length of the /Contents text
    size_t contents_size = 0;
};

Written Find(const std::string& file, uint32_t num) {
    Written w;
    const size_t br = ValueStart(file, num, "ByteRange");
    w.byte_range = file.substr(br, file.find_first_not_of(' ', file.find(']', br) + 1) - br);
    w.contents = ValueStart(file, num, "Contents");
    w.contents_size = file.find('>', w.contents) + 1 - w.contents;
    return w;
}

// The signature of `num` in `file` verifies: its ranges leave out every
// /Contents value, and the value's digest is that of the bytes covered.
void ExpectVerifies(const std::string& file, uint32_t num) {
    SCOPED_TRACE("signature " + std::to_string(num));
    auto doc = Open(file);
    Obj* sig = doc->GetImpl().GetObj(num);
    Obj* ranges = sig->FindObj("ByteRange");
    ASSERT_TRUE(ranges && ranges->IsArray() && ranges->Size() % 2 == 0);
    std::string covered;
    for (size_t i = 0; i < ranges->Size(); i += 2) {
        const auto offset = static_cast<size_t>(ranges->GetAt(i)->GetNumber());
        const auto length = static_cast<size_t>(ranges->GetAt(i + 1)->GetNumber());
        ASSERT_LE(offset + length, file.size());
        covered += file.substr(offset, length);
    }
    const std::string value = StringOf(sig->FindObj("Contents"));
    ASSERT_GE(value.size(), 32u);
    const std::vector<uint8_t> digest = Sha256Of(covered);
    EXPECT_EQ(value.substr(0, 32), std::string(digest.begin(), digest.end()));
    EXPECT_EQ(value.find_first_not_of('\0', 32), std::string::npos);
}

TEST(SignatureTest, OneSignatureCoversTheWholeFileButItsValue) {
    for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_compatibility}, uint32_t{e_save_incremental}}) {
        SCOPED_TRACE(flags);
        const std::string original = Fixture();
        auto doc = Open(original);
        Register(*doc, {6});
        const std::string out = Save(*doc, flags);
        if (flags & e_save_incremental) {
            EXPECT_EQ(out.compare(0, original.size(), original), 0);
        }

        // /ByteRange [0 C C+S L-C-S], then spaces up to the placeholder's end
        // (four numbers of ten digits).
        const Written w = Find(out, 6);
        const std::string ranges = "[0 " + std::to_string(w.contents) + " " +
                                   std::to_string(w.contents + w.contents_size) + " " +
                                   std::to_string(out.size() - w.contents - w.contents_size) + "]";
        EXPECT_EQ(w.byte_range, ranges + std::string(4 * 10 + 3 + 2 - ranges.size(), ' '));
        // 32 bytes of digest and 64 of slack: 192 hex digits.
        EXPECT_EQ(w.contents_size, 2 + 2 * (32 + 64u));
        EXPECT_EQ(out.find("/SigFlags 3"), out.rfind("/SigFlags 3"));
        EXPECT_NE(out.find("/SigFlags 3"), std::string::npos);
        ExpectVerifies(out, 6);
        ExpectQpdfClean(out);

        // The document holds what was written and signs no more.
        DocImpl& impl = doc->GetImpl();
        EXPECT_TRUE(impl.GetPendingSignatures().IsEmpty());
        EXPECT_EQ(impl.GetObj(6)->FindObj("ByteRange")->Size(), 4u);
        EXPECT_EQ(impl.GetObj(6)->FindObj("ByteRange")->GetAt(1)->GetNumber(),
                  static_cast<double>(w.contents));
        EXPECT_FALSE(impl.GetObj(6)->IsDirty());
        // An update after it keeps the signed bytes.
        impl.GetObj(3)->PutNumber("Rotate", 90);
        const std::string next = Save(*doc, e_save_incremental);
        EXPECT_EQ(next.compare(0, out.size(), out), 0);
        EXPECT_EQ(next.find("6 0 obj", out.size()), std::string::npos);
    }
}

TEST(SignatureTest, TwoSignaturesShareTheRangesInFileOrder) {
    // Registered in both orders: the ranges follow the file.
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{6, 8}, {8, 6}}) {
        auto doc = Open(Fixture());
        Register(*doc, order);
        const std::string out = Save(*doc, e_save_compatibility);
        const Written first = Find(out, 6), second = Find(out, 8);
        ASSERT_LT(first.contents, second.contents);
        const size_t end1 = first.contents + first.contents_size;
        const size_t end2 = second.contents + second.contents_size;
        const std::string ranges = "[0 " + std::to_string(first.contents) + " " +
                                   std::to_string(end1) + " " +
                                   std::to_string(second.contents - end1) + " " +
                                   std::to_string(end2) + " " + std::to_string(out.size() - end2) +
                                   "]";
        // Six numbers of ten digits in each placeholder.
        const std::string padded = ranges + std::string(6 * 10 + 5 + 2 - ranges.size(), ' ');
        EXPECT_EQ(first.byte_range, padded);
        EXPECT_EQ(second.byte_range, padded);
        ExpectVerifies(out, 6);
        ExpectVerifies(out, 8);
        ExpectQpdfClean(out);
    }
}

TEST(SignatureTest, SignatureToAFileVerifies) {
    test::ScratchDir dir;
    const std::string path = dir.File("signed.pdf");
    test::WriteFileBytes(path, Fixture());
    for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_incremental}}) {
        SDFLinarDoc doc(std::make_unique<Filters::MappedFile>(UString(path)), false);
        Register(doc, {6});
        doc.GetImpl().GetObj(3)->PutNumber("Rotate", 90);
        doc.Save(UString(path), flags, nullptr);
        ExpectVerifies(test::ReadFileBytes(path), 6);
    }
}

// A linearized save signs too: the file stays linearized (the placeholders
// were measured as written) and both signatures verify.
TEST(SignatureTest, LinearizedSaveSigns) {
    for (uint32_t flags : {uint32_t{e_save_linearized}, uint32_t{e_save_linearized |
                                                                   e_save_compatibility}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(Fixture());
        Register(*doc, {6, 8});
        const uint8_t* buf = nullptr;
        size_t size = 0;
        doc->Save(buf, size, flags, nullptr, "%PDF-1.7");
        const std::string file(reinterpret_cast<const char*>(buf), size);
        const test::QpdfResult result = test::QpdfCheckLinearization(file);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        auto after = Open(file);
        DocImpl& impl = after->GetImpl();
        std::vector<uint32_t> signed_dicts;
        for (size_t i = 1; i < impl.GetXRefSize(); ++i) {
            Obj* obj = impl.GetObj(static_cast<uint32_t>(i))->GetDirectObj();
            if (obj && obj->IsDict() && obj->FindObj("ByteRange"))
                signed_dicts.push_back(static_cast<uint32_t>(i));
        }
        ASSERT_EQ(signed_dicts.size(), 2u);
        for (uint32_t num : signed_dicts)
            ExpectVerifies(file, num);
        Obj* form = impl.GetRoot()->FindObj(Names::e_AcroForm)->GetDirectObj();
        EXPECT_EQ(form->FindObj(Names::e_SigFlags)->GetNumber(), 3);
    }
}

TEST(SignatureTest, ValueLongerThanItsPlaceholderFailsTheSave) {
    const std::string original = Fixture();
    test::ScratchDir dir;
    for (bool to_file : {false, true}) {
        SCOPED_TRACE(to_file ? "file" : "memory");
        auto doc = Open(original);
        // The probe gives 32 bytes, the placeholder holds 96, the value 97.
        Register(*doc, {6, 8}, 97);
        const std::string message = test::ThrownMessage([&] {
            if (to_file)
                doc->Save(UString(dir.File("out.pdf")), 0, nullptr);
            else
                Save(*doc, 0);
        });
        EXPECT_NE(message.find("does not fit its placeholder"), std::string::npos) << message;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
        // The document reads its input, the signatures are still to make.
        DocImpl& impl = doc->GetImpl();
        EXPECT_EQ(impl.GetPendingSignatures().GetRegistered().size(), 2u);
        EXPECT_EQ(impl.GetObj(6)->GetOffset(), Open(original)->GetImpl().GetObj(6)->GetOffset());
        EXPECT_EQ(StringOf(impl.GetObj(6)->FindObj("M")), "D:20240101000000Z");
    }
}

} // namespace
} // namespace vqz::SDF::testing
