// Security handlers over encryption dictionaries, strings and streams made by
// qpdf at test time (each revision and cipher), over hand-changed dictionaries,
// and over what the handlers themselves write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Common/AES.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/Array.h"
#include "SDF/CryptHandler.h"
#include "SDF/CryptHandlerAESFilters.h"
#include "SDF/DefaultSecurityHandler.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Parser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityManager.h"
#include "SDF/Str.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"
#include "support/TestFiles.h"

namespace vqz::SDF {
namespace {

using test::InputOf;
using test::ReadAll;
using test::ThrownMessage;

// This text is pasted into a PDF literal string in PlainPdf, so it must not hold a backslash or an
// unbalanced parenthesis. The parentheses in kContent do no harm, as that text goes into a stream.
const std::string kTitle = "Secret title";
const std::string kContent = "BT /F1 12 Tf (Hello, encrypted world) Tj ET";

using test::HaveQpdf;

// Turns "N G R" into the number N, so references can be followed by hand.
class RefAsNumberParser : public Parser {
public:
    using Parser::Parser;
    // When "R" arrives, the two numbers before it have already been read as objects. Dropping the
    // last one turns "/Info 5 0 R" into "/Info 5", which ReadEncryptedFile then uses as an object
    // number to search the bytes for.
    bool ContainerOperator(const char* token) override {
        if (std::strcmp(token, "R") != 0)
            return false;
        PopObj();  // the generation; the number stays
        return true;
    }
};

// Parses the single object that starts at `pos`. The parser is given no document, and
// ReadEncryptedFile relies on that: strings must come out as the cipher text in the file. The
// caller owns the result.
std::unique_ptr<Obj> ParseAt(const std::string& bytes, size_t pos) {
    auto input = InputOf(bytes.substr(pos));
    RefAsNumberParser parser(nullptr, *input);
    EXPECT_TRUE(parser.GetObj());
    return std::unique_ptr<Obj>(parser.TakeObj());
}

// What the tests take from an encrypted file: its /Encrypt dictionary, its
// /ID, the encrypted /Title with its object number and the encrypted content
// stream with its object number.
struct EncryptedFile {
    std::unique_ptr<Obj> encrypt;
    std::unique_ptr<Obj> id;
    std::vector<uint8_t> title;
    // Up to revision 4 the cipher key of a string or stream is derived from the number of the
    // object holding it, so the number has to travel with the cipher text.
    uint32_t title_obj = 0;
    std::string content;
    uint32_t content_obj = 0;
};

// Returns the position just after "obj". The newline in front of the number keeps a search for
// object 1 from stopping inside "11 0 obj". Generation 0 is assumed.
size_t ObjectStart(const std::string& bytes, uint32_t num) {
    const std::string head = "\n" + std::to_string(num) + " 0 obj";
    const size_t pos = bytes.find(head);
    EXPECT_NE(pos, std::string::npos) << head;
    return pos + head.size();
}

// Picks the file apart by text search, without SDFDoc, so that the handlers are tested on data
// their own document code has not touched. It depends on the layout Encrypt asks qpdf for: a plain
// trailer, and a content stream with nothing but /Length in its dictionary.
EncryptedFile ReadEncryptedFile(const std::string& bytes) {
    EncryptedFile f;
    const size_t trailer = bytes.rfind("trailer");
    EXPECT_NE(trailer, std::string::npos);
    // Skips the seven letters of "trailer", so parsing starts at its dictionary.
    auto dict = ParseAt(bytes, trailer + 7);
    // The copy is needed because `dict` is destroyed when this function returns.
    f.id.reset(dict->FindObj(Names::e_ID)->Clone());
    // /Encrypt is a reference in the file. RefAsNumberParser has reduced it to the object number,
    // which is why GetNumber works here and for /Info below.
    const auto encrypt_num = static_cast<uint32_t>(dict->FindObj(Names::e_Encrypt)->GetNumber());
    f.title_obj = static_cast<uint32_t>(dict->FindObj("Info")->GetNumber());
    f.encrypt = ParseAt(bytes, ObjectStart(bytes, encrypt_num));
    auto info = ParseAt(bytes, ObjectStart(bytes, f.title_obj));
    Obj* title = info->FindObj("Title");
    f.title.assign(title->GetBuffer(), title->GetBuffer() + title->Size());
    // The one stream of the file is the page content.
    const std::regex stream_obj("\n([0-9]+) 0 obj\n<< /Length ([0-9]+) >>\nstream\n");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(bytes, m, stream_obj));
    f.content_obj = static_cast<uint32_t>(std::stoul(m[1]));
    // The match ends with the newline after "stream", so its end is the first data byte. The
    // length comes from /Length and not from a search for "endstream", since cipher text may
    // contain any bytes.
    f.content = bytes.substr(m.position(0) + m.length(0), std::stoul(m[2]));
    return f;
}

// The references inside the texts, such as "2 0 R" and "4 0 R", count on objects being numbered
// from 1 in the order they are added. A new object therefore belongs after the existing ones, or
// the references must be changed too.
std::string PlainPdf() {
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.AddStream("", kContent);
    const int info = b.AddObject("<< /Title (" + kTitle + ") >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    b.SetTrailer("/Info", test::PdfBuilder::Ref(info));
    return b.Build().bytes;
}

// qpdf --encrypt with the given passwords and `args` (key length and options).
EncryptedFile Encrypt(const std::string& args, const std::string& user = "user",
                      const std::string& owner = "owner") {
    // Declared first so that the directory outlives both the qpdf run and the reading of out.pdf
    // below.
    test::ScratchDir dir;
    test::WriteFileBytes(dir.File("in.pdf"), PlainPdf());
    // Disabling object streams keeps the objects and the trailer as searchable text, and leaving
    // streams uncompressed keeps /Filter out of the content dictionary; ReadEncryptedFile needs
    // both. The passwords are in single quotes so that the shell passes "!", an empty password and
    // non-ASCII bytes unchanged, which also means they cannot contain a single quote. `args` is
    // unquoted so that it splits into separate options.
    const std::string command =
        "qpdf --allow-weak-crypto --object-streams=disable --compress-streams=n --encrypt '" +
        user + "' '" + owner + "' " + args + " -- '" + dir.File("in.pdf") + "' '" +
        dir.File("out.pdf") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadEncryptedFile(test::ReadFileBytes(dir.File("out.pdf")));
}

// A new document whose trailer holds the file's /Encrypt and /ID.
std::unique_ptr<SDFDoc> DocWith(const EncryptedFile& f, Obj* encrypt = nullptr) {
    // The trailer gets clones, so one EncryptedFile can serve several documents, and a caller's
    // `encrypt` stays the caller's. /ID is needed as well as /Encrypt because revisions 2 to 4 mix
    // its first string into the file key.
    auto doc = std::make_unique<SDFDoc>();
    Obj* trailer = doc->GetImpl().GetTrailer();
    trailer->Put(Names::e_ID, f.id->Clone());
    trailer->Put(Names::e_Encrypt, (encrypt ? encrypt : f.encrypt.get())->Clone());
    return doc;
}

// Returns the decrypted title and, when `content` is not null, fills in the decrypted stream. It
// works on a copy of the title because DecryptString changes its argument and `f` is used again by
// later tries. Both objects have generation 0 in the qpdf output.
std::string Decrypted(SecurityHandler& h, const EncryptedFile& f, std::string* content) {
    std::vector<uint8_t> title = f.title;
    h.DecryptString(title, f.title_obj, 0);
    if (content) {
        auto filter = h.CreateDecryptFilter(InputOf(f.content), f.content_obj, 0);
        *content = ReadAll(*filter);
    }
    return std::string(title.begin(), title.end());
}

UString U(const std::string& s) { return UString(s); }

// One way of encrypting with qpdf, and the /R and handler version it must lead to. `args` begins
// with the key length, which qpdf expects right after the two passwords.
struct Cipher {
    const char* args;
    int revision;
    int version;
};

// Version 4 appears with and without AES, so the version alone does not tell the cipher. The
// cleartext-metadata rows matter even though the file has no metadata: at revision 4 that setting
// is an input to the file key, so ignoring it would make the right password fail.
const Cipher kCiphers[] = {
    {"40", 2, 1},
    {"128 --use-aes=n", 3, 2},
    {"128 --use-aes=n --force-V4", 4, 4},
    {"128 --use-aes=y", 4, 4},
    {"128 --use-aes=y --cleartext-metadata", 4, 4},
    {"256 --force-R5", 5, 5},
    {"256", 6, 5},
    {"256 --cleartext-metadata", 6, 5},
};

// Takes each cipher through four passwords: user, owner, a wrong one and none. Decrypting both a
// string and a stream shows that the derived key is right, which an accepted password alone would
// not show.
TEST(SecurityHandlerTest, QpdfFilesOpenWithEitherPasswordAndDecrypt) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const Cipher& c : kCiphers) {
        SCOPED_TRACE(c.args);
        const EncryptedFile f = Encrypt(c.args);
        // Checks what qpdf produced before anything is concluded from it, so that a changed
        // meaning of its options is not mistaken for a handler failure.
        ASSERT_EQ(f.encrypt->FindObj(Names::e_R)->GetNumber(), c.revision);

        struct Try {
            const char* password;
            bool opens;
            bool owner;
        };
        for (const Try& t : {Try{"user", true, false}, Try{"owner", true, true},
                             Try{"wrong", false, false}, Try{"", false, false}}) {
            SCOPED_TRACE(t.password);
            auto doc = DocWith(f);
            DocImpl& impl = doc->GetImpl();
            // The empty password stands for the overload without arguments, which here has to be
            // refused because the user password is "user".
            const bool opened = *t.password ? impl.InitStdSecurityHandler(U(t.password))
                                            : impl.InitStdSecurityHandler();
            ASSERT_EQ(opened, t.opens);
            if (!opened) {
                // A refused attempt must not leave a half-made handler installed.
                EXPECT_EQ(impl.GetReadSecurityHandler(), nullptr);
                continue;
            }
            SecurityHandler* h = impl.GetReadSecurityHandler();
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->GetAlgorithmVersion(), c.version);
            // Owner access tells the two accepted passwords apart: "owner" has it and "user" does
            // not, though both decrypt the same data.
            EXPECT_EQ(impl.GetSecurityHandler()->Authorize(SecurityHandler::e_owner_access), t.owner);
            std::string content;
            EXPECT_EQ(Decrypted(*h, f, &content), kTitle);
            EXPECT_EQ(content, kContent);
            // Reading must not count as a change. FillEncryptDict writes nothing for an unchanged
            // handler, so a stray modified flag here would make a later save produce new
            // encryption settings.
            EXPECT_FALSE(impl.GetSecurityHandler()->IsModified());
            EXPECT_FALSE(h->IsModified());
        }
    }
}

// Unlike Encrypt, this leaves qpdf's defaults for object streams and compression and returns the
// whole file, because here SDFDoc itself does the reading.
std::string EncryptedBytes(const std::string& args, const std::string& user) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir.File("in.pdf"), PlainPdf());
    const std::string command =
        "qpdf --allow-weak-crypto --encrypt '" + user + "' owner " + args + " -- '" +
        dir.File("in.pdf") + "' '" + dir.File("out.pdf") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::ReadFileBytes(dir.File("out.pdf"));
}

TEST(SecurityHandlerTest, OpeningAFileInstallsItsHandler) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const char* args : {"40", "128", "128 --use-aes=y", "256"}) {
        SCOPED_TRACE(args);
        // An empty user password opens at once.
        SDFDoc open(InputOf(EncryptedBytes(args, "")), true);
        // The read handler is already there after construction, without any call that supplies a
        // password.
        ASSERT_NE(open.GetImpl().GetReadSecurityHandler(), nullptr);
        // Encryption must not make the cross-reference data look damaged and send the file down
        // the rebuild path.
        EXPECT_FALSE(open.GetImpl().IsXRefRebuilt());

        // Any other needs the password: refused at open, accepted afterwards.
        SDFDoc locked(InputOf(EncryptedBytes(args, "user")), true);
        DocImpl& impl = locked.GetImpl();
        // The constructor does not throw for a locked file; the absent read handler is the sign
        // that a password is still needed.
        EXPECT_EQ(impl.GetReadSecurityHandler(), nullptr);
        EXPECT_FALSE(impl.InitStdSecurityHandler(U("wrong")));
        ASSERT_TRUE(impl.InitStdSecurityHandler(U("user")));
        EXPECT_FALSE(impl.GetSecurityHandler()->Authorize(SecurityHandler::e_owner_access));
        // A second successful call on the same open document replaces the user's rights with the
        // owner's, so a reader can be upgraded without opening the file again.
        ASSERT_TRUE(impl.InitStdSecurityHandler(U("owner")));
        EXPECT_TRUE(impl.GetSecurityHandler()->Authorize(SecurityHandler::e_owner_access));
    }
}

// InitSecurityHandler is given no password, so it can open only what the empty user password
// opens.
TEST(SecurityHandlerTest, RegistryHandlerOpensOnlyAnEmptyUserPassword) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    const EncryptedFile empty_user = Encrypt("128", "");
    auto doc = DocWith(empty_user);
    ASSERT_TRUE(doc->GetImpl().InitSecurityHandler(true));
    EXPECT_EQ(Decrypted(*doc->GetImpl().GetReadSecurityHandler(), empty_user, nullptr), kTitle);
    // The owner password of this file is "owner", so the empty password gives user rights and no
    // more.
    EXPECT_FALSE(doc->GetImpl().GetSecurityHandler()->Authorize(SecurityHandler::e_owner_access));

    const EncryptedFile with_user = Encrypt("128");
    auto refused = DocWith(with_user);
    // Both values of the argument are tried, and neither gets past a user password that is not
    // empty.
    EXPECT_FALSE(refused->GetImpl().InitSecurityHandler(true));
    EXPECT_FALSE(refused->GetImpl().InitSecurityHandler(false));
    EXPECT_EQ(refused->GetImpl().GetReadSecurityHandler(), nullptr);
}

// The owner password grants owner access, yet a permission whose bit is clear in /P is still
// refused, so a caller cannot take owner access to imply the rest.
TEST(SecurityHandlerTest, PermissionBitsBindEvenTheOwner) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    const EncryptedFile f =
        Encrypt("128 --use-aes=n --print=none --modify=none --extract=n --annotate=n --form=n "
                "--assemble=n --accessibility=n");
    // As 32 bits, -3904 is 0xFFFFF0C0. Bits 3 to 6 and 9 to 12, counted from 1, are clear, and
    // those are the ones the PDF standard gives to printing, changing, copying and the other
    // options turned off above.
    ASSERT_EQ(f.encrypt->FindObj(Names::e_P)->GetNumber(), -3904);
    auto doc = DocWith(f);
    ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(U("owner")));
    SecurityHandler& h = *doc->GetImpl().GetSecurityHandler();
    EXPECT_TRUE(h.Authorize(SecurityHandler::e_owner_access));
    for (int p = 0; p <= 11; ++p) {
        // These two are left out because the owner password does grant them.
        if (p == SecurityHandler::e_owner_access || p == SecurityHandler::e_doc_open)
            continue;
        EXPECT_FALSE(h.Authorize(static_cast<SecurityHandler::Permission>(p))) << p;
    }
}

// Some files write /P as an unsigned number. The value must be brought back to the same 32 bits,
// because revisions 2 to 4 use those bits in the file key: a clamped value would lose the key as
// well as the permissions.
TEST(SecurityHandlerTest, UnsignedPermissionsKeepTheirBitPattern) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    for (const char* args : {"128 --use-aes=n", "128 --use-aes=y", "256"}) {
        SCOPED_TRACE(args);
        const EncryptedFile f = Encrypt(args);
        ASSERT_EQ(f.encrypt->FindObj(Names::e_P)->GetNumber(), -4);
        std::unique_ptr<Obj> dict(f.encrypt->Clone());
        // 4294967292 is 2^32 - 4, and both it and -4 are 0xFFFFFFFC in 32 bits. Casting the double
        // straight to int32_t would be undefined, as the value is out of range.
        dict->PutNumber(Names::e_P, 4294967292.0);
        auto doc = DocWith(f, dict.get());
        ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(U("user")));
        SecurityHandler& h = *doc->GetImpl().GetSecurityHandler();
        EXPECT_EQ(dynamic_cast<StdSecurityHandler&>(h).GetPermissions(), -4);
        EXPECT_TRUE(h.Authorize(SecurityHandler::e_print));
        // Decrypting the title shows that the key survived the changed spelling of /P.
        EXPECT_EQ(Decrypted(h, f, nullptr), kTitle);
    }
}

// Two cases: Identity for streams alone, which still needs the password for strings, and Identity
// for everything, which needs none.
TEST(SecurityHandlerTest, IdentityCryptFiltersLeaveDataAsStored) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    const EncryptedFile f = Encrypt("128 --use-aes=y");

    // Streams as stored, strings through StdCF.
    std::unique_ptr<Obj> stm_identity(f.encrypt->Clone());
    stm_identity->PutName(Names::e_StmF, "Identity");
    auto doc = DocWith(f, stm_identity.get());
    ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(U("user")));
    auto& h = dynamic_cast<StdSecurityHandler&>(*doc->GetImpl().GetReadSecurityHandler());
    EXPECT_FALSE(h.IsStreamAES());
    auto source = InputOf("as stored");
    // The address is kept before the move so that the result can be compared with it. It stays
    // valid because the returned filter is that same object.
    Filters::Filter* raw = source.get();
    auto filter = h.CreateDecryptFilter(std::move(source), 7, 0);
    // No wrapper at all is expected, not merely one that copies the data through.
    EXPECT_EQ(filter.get(), raw);
    EXPECT_EQ(Decrypted(h, f, nullptr), kTitle);

    // Only an Identity crypt filter: opens without a password, decrypts nothing.
    std::unique_ptr<Obj> only_identity(f.encrypt->Clone());
    Obj* cf = only_identity->FindObj(Names::e_CF);
    // The /CF entry is renamed too, so that no entry called StdCF is left to ask for a password.
    cf->Rename("StdCF", "Identity");
    only_identity->PutName(Names::e_StmF, "Identity");
    only_identity->PutName(Names::e_StrF, "Identity");
    auto open_doc = DocWith(f, only_identity.get());
    ASSERT_TRUE(open_doc->GetImpl().InitSecurityHandler(true));
    std::vector<uint8_t> bytes = f.title;
    open_doc->GetImpl().GetReadSecurityHandler()->DecryptString(bytes, f.title_obj, 0);
    // The bytes are still qpdf's cipher text, since Identity means "as stored" and not
    // "decrypted".
    EXPECT_EQ(bytes, f.title);
}

// The placeholder is what InitStdSecurityHandler tries when no password is passed. It is a static
// setting shared by all handlers, so it has to be put back before the test ends or later tests
// would run with the other value.
TEST(SecurityHandlerTest, PlaceholderPasswordIsASetting) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    EXPECT_EQ(DefaultSecurityHandler::GetPlaceholderPassword(), "!tepwinmuk");
    const EncryptedFile f = Encrypt("128", "!tepwinmuk");
    EXPECT_TRUE(DocWith(f)->GetImpl().InitStdSecurityHandler());

    // The same file is now refused, which shows that the setting is read when the document is
    // opened and is not built in.
    DefaultSecurityHandler::SetPlaceholderPassword("something else");
    EXPECT_FALSE(DocWith(f)->GetImpl().InitStdSecurityHandler());
    DefaultSecurityHandler::SetPlaceholderPassword("!tepwinmuk");
    // Any other document: four tries with the placeholder, then refused.
    EXPECT_FALSE(DocWith(Encrypt("128"))->GetImpl().InitStdSecurityHandler());
}

TEST(SecurityHandlerTest, PasswordsAreConvertedForTheRevision) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    // "é" has one PDFDocEncoding byte and two UTF-8 bytes; revision 6 takes
    // UTF-8, which the second try (after Initialize read /R) uses.
    const EncryptedFile f = Encrypt("256", "\xC3\xA9");
    auto doc = DocWith(f);
    DefaultSecurityHandler h(U("\xC3\xA9"), 256, 5);
    h.Initialize(&doc->GetImpl(), doc->GetImpl().GetTrailer()->FindObj(Names::e_Encrypt), nullptr);
    // Authorize judges what the handler holds so far and asks for nothing. GetPermission also
    // requests the password, and that is where the converted text gets its second try.
    EXPECT_FALSE(h.Authorize(SecurityHandler::e_doc_open));
    EXPECT_TRUE(h.GetPermission(SecurityHandler::e_doc_open));
    std::vector<uint8_t> bytes;
    // Two Cyrillic letters of two UTF-8 bytes each make four bytes.
    EXPECT_EQ(h.ProcessPassword(U("\xD0\x96\xD0\xB0"), bytes), 4u);  // Cyrillic, UTF-8

    // Text that needs UTF-16 cannot be a password of revisions 2 to 4.
    EXPECT_EQ(ThrownMessage([] { DefaultSecurityHandler g(U("\xCE\xB1\xCE\xB2"), 128, 4); }),
              "SecurityHandler v4 or earlier does not support Unicode passwords.");

    // A clone has no password sources.
    std::unique_ptr<SecurityHandler> clone(h.Clone());
    // The copy is deliberately checked not to be a DefaultSecurityHandler, the class that carries
    // the password. A request for authorization data therefore yields nothing.
    EXPECT_EQ(dynamic_cast<DefaultSecurityHandler*>(clone.get()), nullptr);
    EXPECT_FALSE(clone->RequestAuthorizationData(SecurityHandler::e_doc_open));
    // The clone reports itself modified without any Change call having been made on it.
    EXPECT_TRUE(clone->IsModified());
}

// A /Crypt entry in a stream's own filter list chooses the crypt filter by name. Three cases are
// decoded: the encrypting filter, Identity, and no parameters, which means Identity.
TEST(SecurityHandlerTest, CryptInAFilterListUsesTheNamedCryptFilter) {
    ASSERT_TRUE(HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    const EncryptedFile f = Encrypt("256");
    auto doc = DocWith(f);
    ASSERT_TRUE(doc->GetImpl().InitStdSecurityHandler(U("user")));
    auto& h = dynamic_cast<StdSecurityHandler&>(*doc->GetImpl().GetReadSecurityHandler());
    ASSERT_NE(h.GetCryptFilter("StdCF"), nullptr);
    // Object number 0 will do although the streams below have other numbers: from revision 5 on,
    // AES uses the file key directly and does not mix in the object number.
    const std::string encrypted =
        ReadAll(*h.GetCryptFilter("StdCF")->CreateEncryptFilter(InputOf(kContent), 0, 0));

    struct Case {
        const char* params;
        std::string data;
    };
    for (const Case& c : {Case{"<< /Name /StdCF >>", encrypted}, Case{"<< /Name /Identity >>", kContent},
                          Case{"null", kContent}}) {
        SCOPED_TRACE(c.params);
        Indirect* stream = doc->CreateIndirectStream(
            reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
        // /Filter and /DecodeParms are parallel arrays, so the parameters must stand at the same
        // index as /Crypt; "null" fills the place when there are none.
        auto filters = ParseAt("[/Crypt]", 0);
        auto params = ParseAt(std::string("[") + c.params + "]", 0);
        stream->Put(Names::e_Filter, filters.release());
        stream->Put(Names::e_DecodeParms, params.release());
        EXPECT_EQ(ReadAll(*stream->GetDecodedStream()), kContent);
    }
}

// A stream of `doc` with `data` whose filter list is [/Crypt] over the crypt
// filter `name`.
Indirect* CryptStream(SDFDoc& doc, const std::string& data, const std::string& name) {
    // The data is stored exactly as given, so a caller naming an encrypting filter has to pass
    // cipher text.
    Indirect* stream =
        doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    stream->Put(Names::e_Filter, ParseAt("[/Crypt]", 0).release());
    stream->Put(Names::e_DecodeParms, ParseAt("[<< /Name /" + name + " >>]", 0).release());
    return stream;
}

// A crypt filter that serves neither /StmF nor /StrF (one for embedded files,
// say) guards only the streams that name it: the document opens without its
// password, and those streams cannot be read until the password is given.
// A filter that serves /StmF is checked whatever its /AuthEvent.
TEST(SecurityHandlerTest, AFilterOnlySomeStreamsNameLocksOnlyThose) {
    ASSERT_TRUE(HaveQpdf());
    const EncryptedFile f = Encrypt("256");
    // This document exists to make the cipher text. The ones below are built from the same
    // /Encrypt strings and /ID, so they arrive at the same file key and can read it.
    auto keyed = DocWith(f);
    ASSERT_TRUE(keyed->GetImpl().InitStdSecurityHandler(U("user")));
    const std::string encrypted = ReadAll(
        *dynamic_cast<StdSecurityHandler&>(*keyed->GetImpl().GetReadSecurityHandler())
             .GetCryptFilter("StdCF")
             ->CreateEncryptFilter(InputOf(kContent), 0, 0));

    std::unique_ptr<Obj> attachments_only(f.encrypt->Clone());
    attachments_only->PutName(Names::e_StmF, "Identity");
    attachments_only->PutName(Names::e_StrF, "Identity");
    // StdCF stays defined and is now named for embedded files only, so nothing needed at opening
    // depends on the password.
    attachments_only->PutName("EFF", "StdCF");
    auto doc = DocWith(f, attachments_only.get());
    DocImpl& impl = doc->GetImpl();
    ASSERT_TRUE(impl.InitSecurityHandler(true));
    EXPECT_FALSE(impl.GetSecurityHandler()->Authorize(SecurityHandler::e_owner_access));
    std::vector<uint8_t> title = f.title;
    impl.GetReadSecurityHandler()->DecryptString(title, f.title_obj, 0);
    // Strings go through Identity, so the title comes back as the stored cipher text.
    EXPECT_EQ(title, f.title);
    Indirect* attachment = CryptStream(*doc, encrypted, "StdCF");
    // The failure comes when the decoded stream is asked for, before any byte is read, and names
    // the filter so that a caller can ask for the password.
    EXPECT_EQ(ThrownMessage([&] { attachment->GetDecodedStream(); }),
              "The crypt filter 'StdCF' needs the document's password");
    ASSERT_TRUE(impl.InitStdSecurityHandler(U("user")));
    // The stream object made before the password was given is readable now, so the handler must be
    // looked up at decoding time and not remembered from when the stream was created.
    EXPECT_EQ(ReadAll(*attachment->GetDecodedStream()), kContent);

    std::unique_ptr<Obj> streams_on_event(f.encrypt->Clone());
    // /StmF still names StdCF here. Going by the event alone would open the document without a
    // password and leave its page content unreadable.
    streams_on_event->FindObj(Names::e_CF)->FindObj("StdCF")->PutName(Names::e_AuthEvent, "EFOpen");
    auto event_doc = DocWith(f, streams_on_event.get());
    EXPECT_FALSE(event_doc->GetImpl().InitSecurityHandler(true));
    ASSERT_TRUE(event_doc->GetImpl().InitStdSecurityHandler(U("user")));
    std::string content;
    EXPECT_EQ(Decrypted(*event_doc->GetImpl().GetReadSecurityHandler(), f, &content), kTitle);
    EXPECT_EQ(content, kContent);
}

// Encrypted corpus files that were refused: the one whose encrypted filter
// serves only its attachment opens without a password; the two whose
// streams are encrypted under a password that is not empty stay refused
// (the other readers that draw them read the cipher text as content).
TEST(SecurityHandlerTest, CorpusFilesOpenWithTheEmptyPasswordOnlyWhenItSuffices) {
    FOLIAN_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        bool opens;
    } cases[] = {
        {"pdfjs/encrypted-attachment.pdf", true},
        {"pdfjs/bug1782186.pdf", false},
        {"pdfjs/issue15893_reduced.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SDFDoc doc(InputOf(test::ReadFileBytes(test::CorpusDir() + "/" + c.file)), true);
        EXPECT_EQ(doc.GetImpl().GetReadSecurityHandler() != nullptr, c.opens);
        // A refused file keeps its /Encrypt entry, from which a handler can still be set up once a
        // password is known.
        EXPECT_NE(doc.GetImpl().GetTrailer()->FindObj(Names::e_Encrypt), nullptr);
    }
}

// Counts the callback calls. Its address is handed over as the custom data, which is how the
// lambdas reach it, since they capture nothing.
struct CallbackLog {
    int authorize = 0, released = 0, queries = 0;
};

TEST(SecurityHandlerTest, CallbacksActOnlyWithCustomData) {
    CallbackLog log;
    {
        // The handler lives in an inner scope so that its destruction, which triggers the release
        // callback, happens while `log` still exists and can be checked.
        DefaultSecurityHandler h(128, 2, "Standard");
        h.SetAuthorizeCallback([](void* data, SecurityHandler::Permission) {
            ++static_cast<CallbackLog*>(data)->authorize;
            return true;
        });
        h.SetCustomQueryCallback([](void* data, void* arg) {
            ++static_cast<CallbackLog*>(data)->queries;
            return arg != nullptr;
        });
        h.SetReleaseCallback([](void* data) { ++static_cast<CallbackLog*>(data)->released; });
        // Without custom data the handler's own answers stand.
        EXPECT_FALSE(h.Authorize(SecurityHandler::Permission(0)));
        EXPECT_FALSE(h.CustomQuery(&log));
        // This constructor is given no password, so there is no authorization data to offer.
        EXPECT_FALSE(h.RequestAuthorizationData(SecurityHandler::e_doc_open));
        h.SetCustomData(&log);
        EXPECT_TRUE(h.Authorize(SecurityHandler::Permission(0)));
        EXPECT_TRUE(h.CustomQuery(&log));
        // One call and not two: the earlier Authorize, made before the custom data was set, must
        // not have reached the callback.
        EXPECT_EQ(log.authorize, 1);
        EXPECT_EQ(log.queries, 1);
    }
    EXPECT_EQ(log.released, 1);
}

// A handler that counts the steps of GetPermission.
class CountingHandler : public StdSecurityHandler {
public:
    CountingHandler(bool data) : StdSecurityHandler(40, 1), m_data(data) {}
    // The comma expression counts the call and then returns false, so every attempt fails and
    // GetPermission has to run to its limit.
    bool Authorize(Permission) override { return ++authorized, false; }
    bool RequestAuthorizationData(Permission) override { return ++requested, m_data; }
    void OnAuthorizeFailed() override { ++failed; }
    int authorized = 0, requested = 0, failed = 0;

private:
    bool m_data;
};

// With data on offer there is one attempt up front and then three rounds of request, attempt and
// failure notice: 1 + 3 = 4 authorizations, 3 requests, 3 notices. When the first request yields
// nothing, the loop stops after one authorization and gives no notice, because no password was
// tried.
TEST(SecurityHandlerTest, GetPermissionRetriesThreeTimes) {
    CountingHandler always(true);
    EXPECT_FALSE(always.GetPermission(SecurityHandler::e_doc_open));
    EXPECT_EQ(always.authorized, 4);
    EXPECT_EQ(always.requested, 3);
    EXPECT_EQ(always.failed, 3);

    CountingHandler none(false);
    EXPECT_FALSE(none.GetPermission(SecurityHandler::e_doc_open));
    EXPECT_EQ(none.authorized, 1);
    EXPECT_EQ(none.failed, 0);
}

// Ignores the requested settings and returns a plain StdSecurityHandler, which the type checks
// below can tell from the DefaultSecurityHandler the registry normally makes. The caller owns the
// result.
SecurityHandler* FakeFactory(const char*, int32_t, int32_t) { return new StdSecurityHandler(40, 1); }

TEST(SecurityHandlerTest, RegistryMakesHandlersByName) {
    std::unique_ptr<SecurityHandler> h(
        SecurityManager::GetInstance()->GetSecurityHandler("Standard", 128, 4));
    EXPECT_NE(dynamic_cast<DefaultSecurityHandler*>(h.get()), nullptr);
    // The length is asked for in bits and reported in bytes: 128 / 8 = 16.
    EXPECT_EQ(h->GetKeyLength(), 16);
    EXPECT_EQ(h->GetAlgorithmVersion(), 4);
    EXPECT_STREQ(h->GetFilterName(), "Standard");
    EXPECT_EQ(ThrownMessage([] { SecurityManager::GetInstance()->GetSecurityHandler("Other", 40, 1); }),
              "Requested security handler was not found.");

    // Registering under a name already in use replaces its factory. The registry is shared by the
    // whole process, so the DestroyInstance call below also keeps the fake out of later tests.
    SecurityManager::GetInstance()->RegisterSecurityHandler("Standard", {"Fake", &FakeFactory});
    h.reset(SecurityManager::GetInstance()->GetSecurityHandler("Standard", 128, 4));
    EXPECT_EQ(dynamic_cast<DefaultSecurityHandler*>(h.get()), nullptr);
    // Termination drops the registry; the next one holds only "Standard".
    SecurityManager::DestroyInstance();
    h.reset(SecurityManager::GetInstance()->GetSecurityHandler("Standard", 128, 4));
    EXPECT_NE(dynamic_cast<DefaultSecurityHandler*>(h.get()), nullptr);
}

// The constructor does the checking, so a handler with an impossible key length never comes into
// being. Lengths over 256 bits get their own message, also for versions that do not use AES.
TEST(SecurityHandlerTest, KeyLengthsAreCheckedAgainstTheVersion) {
    struct Case {
        int bits, v;
        const char* message;
    };
    for (const Case& c : {
             Case{128, 1, "The encryption algorithm V=1 supports only 40 bits keys."},
             Case{32, 2, "Invalid key length for V=2 encryption."},
             Case{40, 4, "Invalid key length for AES encryption."},
             Case{128, 5, "Invalid key length for AES encryption."},
             Case{512, 2, "Invalid key length: 512 bits is more than the 256 bits supported."},
             Case{4096, 3, "Invalid key length: 4096 bits is more than the 256 bits supported."},
         }) {
        EXPECT_EQ(ThrownMessage([&] { StdSecurityHandler h(c.bits, c.v); }), c.message);
    }
    // 1000 - 744 is 256 bits, exactly the upper limit, which must be accepted and gives 32 bytes.
    StdSecurityHandler v3(1000 - 744, 3);
    EXPECT_EQ(v3.GetKeyLength(), 32);
}

TEST(SecurityHandlerTest, DamagedDictionariesAreRefused) {
    Dict base;
    base.PutName(Names::e_Filter, "Standard");
    // 48 bytes is the length of /O and /U from revision 5 on. The contents are arbitrary, because
    // each case here is refused before any password is checked.
    base.Put(Names::e_O, new Str(std::vector<uint8_t>(48, 1)));
    base.Put(Names::e_U, new Str(std::vector<uint8_t>(48, 2)));
    base.PutNumber(Names::e_P, -4);
    // One byte short of the 32 required. /UE and /Perms have their right lengths, so /OE is the
    // entry that must be reported.
    base.Put(Names::e_OE, new Str(std::vector<uint8_t>(31, 3)));
    base.Put(Names::e_UE, new Str(std::vector<uint8_t>(32, 3)));
    base.Put(Names::e_Perms, new Str(std::vector<uint8_t>(16, 3)));
    // The nearest values on either side of the accepted revisions 2 to 6.
    for (int r : {1, 7}) {
        base.PutNumber(Names::e_R, r);
        StdSecurityHandler h(128, 2);
        EXPECT_EQ(ThrownMessage([&] { h.Initialize(nullptr, &base, nullptr); }),
                  "Invalid revision number");
    }
    base.PutNumber(Names::e_R, 6);
    StdSecurityHandler aes256(256, 5);
    EXPECT_EQ(ThrownMessage([&] { aes256.Initialize(nullptr, &base, nullptr); }), "Invalid OE size");
    // /OE is still too short, yet the message is now about /P, so required keys are looked for
    // before the lengths are checked. The same handler is initialized again after its first
    // failure.
    base.Erase(Names::e_P);
    EXPECT_EQ(ThrownMessage([&] { aes256.Initialize(nullptr, &base, nullptr); }),
              "The dictionary does not contain required key: P");
}

// Has a handler write a dictionary and encrypt with it, then opens the result with separate
// handlers that know only the dictionary and a password.
TEST(SecurityHandlerTest, NewEncryptionRoundTrips) {
    struct Case {
        int bits, v, r;
        bool metadata;
    };
    for (const Case& c : {Case{40, 1, 2, true}, Case{128, 2, 3, true}, Case{128, 4, 4, false}}) {
        SCOPED_TRACE(c.r);
        SDFDoc doc;
        StdSecurityHandler writer(c.bits, c.v);
        // All settings are made before FillEncryptDict, which turns them into the dictionary that
        // the readers below derive their key from.
        writer.ChangeRevisionNumber(c.r);
        writer.ChangeUserPassword({'u', 's', 'e', 'r'});
        writer.ChangeOwnerPassword({'o', 'w', 'n'});
        writer.ChangePermissions(-3904);
        if (!c.metadata)
            writer.ChangeEncryptMetadata(false);
        Obj* dict = writer.FillEncryptDict(&doc);
        ASSERT_NE(dict, nullptr);
        // The returned pointer is the entry in the trailer itself, so it belongs to the document
        // and must not be deleted here.
        EXPECT_EQ(doc.GetImpl().GetTrailer()->FindObj(Names::e_Encrypt), dict);
        EXPECT_EQ(dict->FindObj(Names::e_R)->GetNumber(), c.r);
        // The entry is written only when it is false, true being its default in the PDF standard.
        EXPECT_EQ(dict->FindObj(Names::e_EncryptMetadata) != nullptr, !c.metadata);
        EXPECT_EQ(writer.IsStreamAES(), c.v == 4);

        std::vector<uint8_t> text(kTitle.begin(), kTitle.end());
        // The numbers 12 and 13 are free to choose, but decryption must use the same ones, because
        // in these revisions the object number is part of the key.
        writer.EncryptString(text, 12, 0);
        EXPECT_NE(std::string(text.begin(), text.end()), kTitle);
        auto stream = writer.CreateEncryptFilter(InputOf(kContent), 13, 0);
        const std::string encrypted = ReadAll(*stream);

        for (const char* password : {"user", "own"}) {
            DefaultSecurityHandler reader(U(password), c.bits, c.v);
            reader.Initialize(&doc.GetImpl(), dict, nullptr);
            ASSERT_TRUE(reader.GetPermission(SecurityHandler::e_doc_open)) << password;
            // Printing is refused even when `password` is the owner's, since -3904 clears that
            // bit.
            EXPECT_FALSE(reader.Authorize(SecurityHandler::e_print));
            std::vector<uint8_t> copy = text;
            reader.DecryptString(copy, 12, 0);
            EXPECT_EQ(std::string(copy.begin(), copy.end()), kTitle);
            EXPECT_EQ(ReadAll(*reader.CreateDecryptFilter(InputOf(encrypted), 13, 0)), kContent);
        }
        DefaultSecurityHandler wrong(U("nope"), c.bits, c.v);
        wrong.Initialize(&doc.GetImpl(), dict, nullptr);
        EXPECT_FALSE(wrong.GetPermission(SecurityHandler::e_doc_open));
    }
}

TEST(SecurityHandlerTest, UnchangedHandlersKeepTheirDictionaryAndNewAES256IsRefused) {
    SDFDoc doc;
    Dict read;
    StdSecurityHandler unchanged(128, 2);
    unchanged.Initialize(nullptr, nullptr, nullptr);
    // A handler that was initialized and then left alone returns null and does not touch the
    // trailer, so the dictionary a file came with is kept.
    EXPECT_EQ(unchanged.FillEncryptDict(&doc), nullptr);
    EXPECT_EQ(doc.GetImpl().GetTrailer()->FindObj(Names::e_Encrypt), nullptr);

    StdSecurityHandler r6(256, 5);
    r6.ChangeRevisionNumber(6);
    // The change of password is what makes the handler write at all; revision 6 is then refused by
    // name.
    r6.ChangeUserPassword({'x'});
    EXPECT_EQ(ThrownMessage([&] { r6.FillEncryptDict(&doc); }),
              "Saving with changed encryption settings is supported for revisions 2 to 4 only "
              "(revision 6 was asked for).");
    // The refusal comes before anything is stored, so the document is not left with a partial
    // dictionary.
    EXPECT_EQ(doc.GetImpl().GetTrailer()->FindObj(Names::e_Encrypt), nullptr);
}

// The AES string forms and stream filters.

const uint8_t kKey32[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The vector and `plain` (whole blocks, no padding added) in CBC mode.
std::string RawCBC(const std::string& plain, uint32_t key_len) {
    // `plain` must be a multiple of 16 bytes long, and the caller supplies any padding. That makes
    // it possible to build wrong padding, which the real encryption functions would not produce.
    Common::AESContext ctx;
    key_len == 16 ? Common::AESExpandEncryptKey128(kKey32, ctx)
                  : Common::AESExpandEncryptKey256(kKey32, ctx);
    uint8_t iv[16] = {9, 9, 9};
    // The vector is copied into the result before encryption, so it is right whatever
    // AESEncryptCBC does with its `iv` argument.
    std::string out(reinterpret_cast<const char*>(iv), 16);
    std::string data = plain;
    Common::AESEncryptCBC(reinterpret_cast<const uint8_t*>(data.data()),
                          reinterpret_cast<uint8_t*>(data.data()),
                          static_cast<uint32_t>(data.size()), iv, ctx);
    return out + data;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SecurityHandlerTest, AESStringForms) {
    for (uint32_t key_len : {16u, 32u}) {
        for (size_t n : {0, 15, 16, 17, 100}) {
            const std::string plain = test::Pattern(n, 3);
            std::vector<uint8_t> bytes = Bytes(plain);
            AESEncryptString(bytes, kKey32, key_len);
            // 16 bytes of vector plus the text padded to whole blocks, where whole blocks still
            // gain one more: 15 gives 32, 16 gives 48 and 100 gives 96 + 32 = 128.
            EXPECT_EQ(bytes.size(), n - n % 16 + 32);
            std::vector<uint8_t> again = Bytes(plain);
            AESEncryptString(again, kKey32, key_len);
            EXPECT_NE(again, bytes);  // a fresh vector each time
            AESDecryptString(bytes, kKey32, key_len);
            EXPECT_EQ(bytes, Bytes(plain));
        }
        // Not whole blocks after a vector: left alone.
        for (size_t n : {0, 16, 31, 40}) {
            // Lengths 0 and 16 leave no cipher block after the vector, and 31 and 40 leave a
            // partial one. The input must come back untouched, vector included.
            std::vector<uint8_t> bytes = Bytes(test::Pattern(n, 5));
            AESDecryptString(bytes, kKey32, key_len);
            EXPECT_EQ(bytes, Bytes(test::Pattern(n, 5)));
        }
        // An invalid pad count keeps every deciphered byte.
        for (char last : {'\0', '\x11', '\xFF'}) {
            // A pad count must lie between 1 and 16, so 0, 17 and 255 are invalid. Keeping all 32
            // bytes avoids cutting off real text on the word of a bad count.
            const std::string plain = test::Pattern(31, 1) + last;
            std::vector<uint8_t> bytes = Bytes(RawCBC(plain, key_len));
            AESDecryptString(bytes, kKey32, key_len);
            EXPECT_EQ(bytes, Bytes(plain));
        }
    }
}

// Reads `f` one refill at a time; the sizes of the refills.
std::vector<uint64_t> Refills(Filters::Filter& f, std::string* out) {
    std::vector<uint64_t> sizes;
    // A size of 0 marks the end of the data. The bytes are copied before Consume, since the filter
    // may reuse its buffer afterwards.
    while (uint64_t n = f.Size()) {
        sizes.push_back(n);
        out->append(reinterpret_cast<const char*>(f.Begin()), n);
        f.Consume(n);
    }
    return sizes;
}

TEST(SecurityHandlerTest, AESEncryptFilterPadsTheEnd) {
    struct Case {
        size_t plain;
        std::vector<uint64_t> refills;
    };
    // The first refill carries the 16-byte vector and 992 bytes of text, 1008 in all. With 992
    // bytes the padding block joins it, giving 1024; with 1000 the remaining 8 bytes and 8 of
    // padding form a second refill of 16; 3000 bytes make 16 + 3000 + 8 = 3024, or three times
    // 1008.
    for (const Case& c : {Case{0, {32}}, Case{992, {1024}}, Case{1000, {1008, 16}},
                          Case{3000, {1008, 1008, 1008}}}) {
        const std::string plain = test::Pattern(c.plain, 7);
        Filters::AESEncryptFilter enc(InputOf(plain), kKey32, 16);
        std::string cipher;
        EXPECT_EQ(Refills(enc, &cipher), c.refills) << c.plain;
        Filters::AESDecryptFilter dec(InputOf(cipher), kKey32, 16);
        EXPECT_EQ(ReadAll(dec), plain);
        // Strings and streams share one layout, vector first and padding last, so the string
        // function must be able to read the filter's output.
        std::vector<uint8_t> as_string = Bytes(cipher);
        AESDecryptString(as_string, kKey32, 16);
        EXPECT_EQ(as_string, Bytes(plain));
    }
}

TEST(SecurityHandlerTest, AESDecryptFilterHoldsBackTheLastBlock) {
    // A vector only, or one block of padding: nothing.
    Filters::AESDecryptFilter vector_only(InputOf(std::string(16, 'v')), kKey32, 32);
    EXPECT_EQ(ReadAll(vector_only), "");
    // A block of sixteen 0x10 bytes is what an empty text is padded to, so nothing must remain of
    // it.
    Filters::AESDecryptFilter padding_only(InputOf(RawCBC(std::string(16, '\x10'), 32)), kKey32, 32);
    EXPECT_EQ(ReadAll(padding_only), "");

    // 1056 bytes: 1008 first, then the rest less the padding.
    const std::string plain = test::Pattern(1030, 2) + std::string(10, '\x0A');
    Filters::AESDecryptFilter dec(InputOf(RawCBC(plain, 32)), kKey32, 32);
    std::string out;
    // The 1040 padded bytes come as 1008 and then 32 less 10 of padding, which is 22. The last
    // block has to be held back until the end of the input is known, or its padding would already
    // have been handed out.
    EXPECT_EQ(Refills(dec, &out), (std::vector<uint64_t>{1008, 22}));
    EXPECT_EQ(out, plain.substr(0, 1030));

    // The last buffer is delivered whole when its pad count is invalid.
    for (char last : {'\0', '\x11'}) {
        // 2048 bytes whose last one is 0 or 17, neither a valid pad count, so no byte may be
        // dropped.
        const std::string bad = test::Pattern(2047, 4) + last;
        Filters::AESDecryptFilter f(InputOf(RawCBC(bad, 16)), kKey32, 16);
        EXPECT_EQ(ReadAll(f), bad);
    }

    // A final piece that is not a whole block is corrupt data.
    const std::string cut = RawCBC(test::Pattern(64, 1), 16).substr(0, 16 + 40);
    Filters::AESDecryptFilter corrupt(InputOf(cut), kKey32, 16);
    // The error is raised while reading, not by the constructor: after the vector, 40 bytes are
    // two whole blocks and 8 bytes left over.
    EXPECT_EQ(ThrownMessage([&] { ReadAll(corrupt); }),
              "Corrupt encrypted data: the stream does not end on a whole AES block");
}

TEST(SecurityHandlerTest, NoneCryptHandlerPassesDataThrough) {
    NoneCryptHandler none;
    auto source = InputOf("plain");
    Filters::Filter* raw = source.get();
    // The source itself is returned, as for the Identity filter above, so no layer is added.
    EXPECT_EQ(none.CreateDecryptFilter(std::move(source), 1, 0).get(), raw);
    std::vector<uint8_t> bytes = Bytes("plain");
    none.DecryptString(bytes, 1, 0);
    EXPECT_EQ(bytes, Bytes("plain"));
    // Nothing is encrypted here, so opening is granted without a password.
    EXPECT_TRUE(none.Authorize(SecurityHandler::e_doc_open));
}

} // namespace
} // namespace vqz::SDF
