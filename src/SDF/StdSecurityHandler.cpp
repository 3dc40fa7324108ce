/*
 * Password-based encryption of a document. Initialize reads the entries of the /Encrypt
 * dictionary, Authorize(e_doc_open) tests the passwords against them and fills the file key, and
 * strings and streams are then transformed either with RC4 under a key derived per object or by
 * the crypt filters that the dictionary names. That order matters: before the open check the file
 * key is not set up. The Change methods alter the settings and mark them modified, after which
 * FillEncryptDict derives new entries and a new key and writes a new dictionary.
 */
#include "SDF/StdSecurityHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/MD5.h"
#include "Common/UString.h"
#include "Filters/CryptoFilter.h"
#include "SDF/Array.h"
#include "SDF/CryptHandler.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PasswordAlgorithms.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace vqz {
namespace SDF {

namespace {

// /P bits answering the permissions e_modify_contents .. e_assemble.
constexpr int32_t kPermissionBits[] = {8, 4, 2048, 16, 32, 256, 512, 1024};

// A string entry of `dict` (required), copied into `out` up to its size.
template <size_t N>
size_t CopyStringEntry(Obj* dict, Names::NameId key, std::array<uint8_t, N>& out) {
    Obj* str = dict->Get(key)->second->GetDirectObj();
    VQZ_CHECK(str && str->IsString(), "The encryption dictionary entry must be a string");
    // A longer string is cut to N bytes and a shorter one leaves zeros behind it. The return value
    // is the string's own size, not the number of bytes copied.
    const size_t n = std::min(str->Size(), N);
    out.fill(0);
    if (n)
        std::memcpy(out.data(), str->GetBuffer(), n);
    return str->Size();
}

// /P as 32 bits: values written as unsigned 32-bit numbers keep their bit
// pattern (4294967292 is -4); anything else outside the range is clamped.
int32_t ReadPermissions(double p) {
    p = std::trunc(p);
    // Casting a double that does not fit the integer type is undefined, so each cast stands behind
    // its range test.
    if (p >= -2147483648.0 && p <= 2147483647.0)
        return static_cast<int32_t>(p);
    if (p > 2147483647.0 && p <= 4294967295.0)
        return static_cast<int32_t>(static_cast<uint32_t>(p));
    // For example, 5000000000 becomes INT32_MAX and -5000000000 becomes INT32_MIN.
    return p < 0 ? INT32_MIN : INT32_MAX;
}

} // namespace

// Bits are rounded up to whole bytes: 40 gives 5, 128 gives 16 and 41 gives 6. The sum is taken in
// 64 bits so that adding 7 cannot overflow.
StdSecurityHandler::StdSecurityHandler(int32_t key_len_bits, int32_t v, const char* filter_name)
    : SecurityHandler(filter_name, v, static_cast<int32_t>((static_cast<int64_t>(key_len_bits) + 7) / 8)) {
    if (v == 1 && key_len_bits != 40)
        VQZ_THROW("The encryption algorithm V=1 supports only 40 bits keys.");
    if (v == 2 && key_len_bits < 40)
        VQZ_THROW("Invalid key length for V=2 encryption.");
    if ((v == 4 && key_len_bits != 128) || (v == 5 && key_len_bits != 256))
        VQZ_THROW("Invalid key length for AES encryption.");
    // The file key holds 32 bytes; longer keys exist in no cipher here.
    if (key_len_bits > kMaxKeyLengthBits)
        VQZ_THROW("Invalid key length: %d bits is more than the %d bits supported.", key_len_bits,
                  kMaxKeyLengthBits);
}

// The crypt filters are cloned one by one, and m_str_crypt and m_stm_crypt are set to the clones.
// Copied as they are, the two pointers would name handlers owned by the other object and dangle
// once it is gone.
StdSecurityHandler::StdSecurityHandler(const StdSecurityHandler& other)
    : SecurityHandler(other),
      m_encrypt_dict(other.m_encrypt_dict),
      m_rev_num(other.m_rev_num),
      m_permissions(other.m_permissions),
      m_user_entry(other.m_user_entry),
      m_owner_entry(other.m_owner_entry),
      m_owner_key_entry(other.m_owner_key_entry),
      m_user_key_entry(other.m_user_key_entry),
      m_perms_entry(other.m_perms_entry),
      m_id(other.m_id),
      m_encrypt_metadata(other.m_encrypt_metadata),
      m_user_password(other.m_user_password),
      m_owner_password(other.m_owner_password),
      m_file_key(other.m_file_key) {
    for (const auto& [name, handler] : other.m_crypt_filters) {
        std::unique_ptr<CryptHandler> copy(static_cast<CryptHandler*>(handler->Clone()));
        if (other.m_str_crypt == handler.get())
            m_str_crypt = copy.get();
        if (other.m_stm_crypt == handler.get())
            m_stm_crypt = copy.get();
        m_crypt_filters.emplace(name, std::move(copy));
    }
    // The copied m_encrypt_dict still names the source's dictionary. Being marked modified keeps
    // FillEncryptDict from returning that one for the copy.
    m_modified = true;
}

StdSecurityHandler::~StdSecurityHandler() {
    // Key material does not outlive the handler.
    std::fill(m_file_key.begin(), m_file_key.end(), uint8_t(0));
    std::fill(m_user_password.begin(), m_user_password.end(), uint8_t(0));
    std::fill(m_owner_password.begin(), m_owner_password.end(), uint8_t(0));
}

SecurityHandler* StdSecurityHandler::Clone() const { return new StdSecurityHandler(*this); }

// One password is entered in both roles because the caller need not know which it is: OpenCheck
// tries it as the owner's first and then as the user's. Unlike the Change methods, this leaves the
// settings unmodified.
void StdSecurityHandler::SetPasswords(const std::vector<uint8_t>& bytes) {
    m_user_password = bytes;
    m_owner_password = bytes;
}

size_t StdSecurityHandler::ProcessPassword(const UString& password, std::vector<uint8_t>& out) const {
    // An empty password leaves `out` as it was; the clearing comes after this test.
    if (password.IsEmpty())
        return 0;
    out.clear();
    // Revisions 5 and 6 take the password as UTF-8, the earlier ones as PDF text, so the revision
    // has to be set before a password is processed.
    if (m_rev_num == 5 || m_rev_num == 6) {
        const std::string utf8 = password.ToUtf8();
        out.assign(utf8.begin(), utf8.end());
    } else {
        char text[kMaxPDFTextPassword];
        const size_t n = password.ToPDFText(text, sizeof(text));
        // FE FF is the byte order mark that opens a PDF text string in UTF-16, used when the text
        // does not fit the one-byte encoding.
        const bool PASSWORD_HAS_UNICODE =
            n >= 2 && static_cast<uint8_t>(text[0]) == 0xFE && static_cast<uint8_t>(text[1]) == 0xFF;
        if (!PASSWORD_HAS_UNICODE)
            out.assign(text, text + n);
        // The buffer is wiped before the check, so the password does not stay on the stack when
        // the check fails. In that case `out` is left empty.
        std::fill(text, text + sizeof(text), '\0');
        VQZ_CHECK(!PASSWORD_HAS_UNICODE,
                  "SecurityHandler v4 or earlier does not support Unicode passwords.");
    }
    return out.size();
}

void StdSecurityHandler::Initialize(DocImpl* doc, Obj* encrypt_dict, StdSecurityHandler*) {
    m_encrypt_dict = encrypt_dict;
    if (!encrypt_dict)
        return;
    // Entries fetched with Get are required; the optional ones go through FindObj and a null test.
    Obj* E = encrypt_dict;
    m_rev_num = static_cast<int32_t>(E->Get(Names::e_R)->second->GetDirectObj()->GetNumber());
    VQZ_CHECK(m_rev_num>1 && m_rev_num<=6, "Invalid revision number");
    CopyStringEntry(E, Names::e_O, m_owner_entry);
    CopyStringEntry(E, Names::e_U, m_user_entry);
    m_permissions = ReadPermissions(E->Get(Names::e_P)->second->GetDirectObj()->GetNumber());

    // The first string of the trailer's /ID is an input of the password checks. A document without
    // one leaves m_id empty and is not refused here.
    m_id.clear();
    if (doc) {
        Obj* trailer = doc->GetTrailer();
        Obj* ids = trailer ? trailer->FindObj(Names::e_ID) : nullptr;
        if (ids)
            ids = ids->GetDirectObj();
        if (ids && ids->IsArray() && ids->Size() > 0) {
            Obj* first = ids->GetAt(0)->GetDirectObj();
            if (first && first->IsString())
                m_id.assign(first->GetBuffer(), first->GetBuffer() + first->Size());
        }
    }

    // Without crypt filters the entries read so far are enough: ObjectKey and RC4 serve both
    // strings and streams.
    if (!UsesCryptFilters())
        return;
    // A missing /EncryptMetadata means true, which is why FillEncryptDict writes the entry just
    // for false.
    m_encrypt_metadata = true;
    if (m_rev_num >= 4)
        if (Obj* em = E->FindObj(Names::e_EncryptMetadata))
            m_encrypt_metadata = em->GetDirectObj()->GetBool();
    // The sizes are checked before copying because CopyStringEntry would cut or zero-fill a string
    // of the wrong length without a word.
    if (m_rev_num >= 5) {
        Obj* str = E->Get(Names::e_OE)->second->GetDirectObj();
        VQZ_CHECK(str->Size()==32, "Invalid OE size");
        CopyStringEntry(E, Names::e_OE, m_owner_key_entry);
        str = E->Get(Names::e_UE)->second->GetDirectObj();
        VQZ_CHECK(str->Size()==32, "Invalid UE size");
        CopyStringEntry(E, Names::e_UE, m_user_key_entry);
        str = E->Get(Names::e_Perms)->second->GetDirectObj();
        VQZ_CHECK(str->Size()==16, "Invalid Perms size");
        CopyStringEntry(E, Names::e_Perms, m_perms_entry);
    }

    // Both pointers refer to handlers owned by the map, so they have to be reset whenever it is
    // cleared.
    m_crypt_filters.clear();
    m_str_crypt = m_stm_crypt = nullptr;
    Obj* cf = E->FindObj(Names::e_CF);
    if (!cf)
        return;
    cf = cf->GetDirectObj();
    std::string strf, stmf;
    if (Obj* n = E->FindObj(Names::e_StrF); n && n->GetDirectObj()->IsName())
        strf = n->GetDirectObj()->GetName();
    if (Obj* n = E->FindObj(Names::e_StmF); n && n->GetDirectObj()->IsName())
        stmf = n->GetDirectObj()->GetName();
    if (!cf->IsDict())
        return;
    for (auto it = cf->DictBegin(); it != cf->DictEnd(); ++it) {
        const std::string key = it->first->GetName();
        // Identity gets no handler. A /StrF or /StmF that names it leaves the matching pointer
        // null, and strings or streams then pass through unchanged.
        if (key == "Identity")
            continue;
        std::string method;
        if (Obj* filter = it->second->GetDirectObj(); filter && filter->IsDict())
            if (Obj* cfm = filter->FindObj(Names::e_CFM); cfm && cfm->GetDirectObj()->IsName())
                method = cfm->GetDirectObj()->GetName();
        // A missing or unknown /CFM ends in NoneCryptHandler, so the filter still has an entry in
        // the map.
        std::unique_ptr<CryptHandler> handler;
        if (method == "V2")
            handler = std::make_unique<V2CryptHandler>();
        else if (method == "AESV2")
            handler = std::make_unique<AESV2CryptHandler>();
        else if (method == "AESV3")
            handler = std::make_unique<AESV3CryptHandler>(m_rev_num);
        else
            handler = std::make_unique<NoneCryptHandler>();
        handler->Initialize(doc, E, this);
        // One filter may serve strings and streams alike, hence two separate tests. The raw
        // pointers stay valid after the move below, which transfers ownership without moving the
        // handler itself.
        if (key == strf)
            m_str_crypt = handler.get();
        if (key == stmf)
            m_stm_crypt = handler.get();
        m_crypt_filters[key] = std::move(handler);
    }
}

bool StdSecurityHandler::Authorize(Permission p) {
    if (p == e_owner_access)
        return m_is_owner;
    if (p == e_doc_open)
        return OpenCheck();
    // The permission's distance from e_modify_contents picks its mask. e_print is 4, so index 1
    // and mask 4: permissions of 4 allow printing, while e_modify_contents, index 0 and mask 8, is
    // denied. m_is_owner does not override these bits; owner access is asked for separately.
    if (p >= e_modify_contents && p <= e_assemble)
        return (m_permissions & kPermissionBits[p - e_modify_contents]) != 0;
    return false;
}

bool StdSecurityHandler::CryptFiltersOpenCheck() {
    for (auto& [name, handler] : m_crypt_filters) {
        // The filters of the document's streams and strings are always
        // checked, whatever their /AuthEvent; the others when the event is
        // the opening of the document (the default).
        const bool serves_document = handler.get() == m_stm_crypt || handler.get() == m_str_crypt;
        // The lookups by name rely on the map matching this dictionary's /CF. Initialize fills the
        // map from it, and FillEncryptDict replaces both together.
        Obj* cf = m_encrypt_dict->Get(Names::e_CF)->second->GetDirectObj();
        Obj* filter = cf->Get(name.c_str())->second->GetDirectObj();
        Obj* event = filter->FindObj(Names::e_AuthEvent);
        if (event)
            event = event->GetDirectObj();
        const bool doc_open =
            !event || (event->IsName() && std::strcmp(event->GetName(), "DocOpen") == 0);
        // Authorize comes first in the condition below, so a filter that gets past this line has
        // its try even when the result cannot keep the document closed.
        if (!serves_document && !doc_open)
            continue;
        // A filter that only some streams name (embedded files, say) guards
        // nothing the document needs: without its key the document opens,
        // and those streams stay unreadable.
        if (!handler->Authorize(e_doc_open) && serves_document)
            return false;
    }
    return true;
}

bool StdSecurityHandler::OpenCheck() {
    if (UsesCryptFilters())
        return CryptFiltersOpenCheck();
    VQZ_CHECK(m_key_len > 0, "Invalid key length");
    // The span is writable: the password checks get the handler's own key buffer, from which
    // ObjectKey later reads.
    const std::span<uint8_t> key(m_file_key.data(), m_file_key.size());
    if (CheckOwnerPassword(m_owner_password, m_id, m_owner_entry, m_user_entry, m_owner_key_entry,
                           m_user_key_entry, m_permissions, m_rev_num, m_key_len,
                           m_encrypt_metadata, key)) {
        m_is_owner = true;
        return true;
    }
    // Set before the user check and kept whatever its result, so after a failed open IsOwner
    // answers false as well.
    m_is_owner = false;
    return CheckUserPassword(m_user_password, m_id, m_owner_entry, m_user_entry, m_owner_key_entry,
                             m_user_key_entry, m_permissions, m_rev_num, m_key_len,
                             m_encrypt_metadata, key);
}

// Hashes the file key, the low three bytes of the object number and the two of the generation, low
// byte first, with MD5. Object 300 (0x12C) adds 2C 01 00. The result is the number of bytes of
// `key` to use, five more than the file key but at most 16: a 5-byte file key gives 10, a 16-byte
// one gives 16. Limiting the copy to 32 bytes keeps it and the five extra bytes within `data`.
uint32_t StdSecurityHandler::ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[16]) const {
    uint8_t data[32 + 5];
    const auto n = static_cast<size_t>(std::clamp(m_key_len, 0, 32));
    std::memcpy(data, m_file_key.data(), n);
    data[n] = static_cast<uint8_t>(obj_num);
    data[n + 1] = static_cast<uint8_t>(obj_num >> 8);
    data[n + 2] = static_cast<uint8_t>(obj_num >> 16);
    data[n + 3] = static_cast<uint8_t>(gen_num);
    data[n + 4] = static_cast<uint8_t>(gen_num >> 8);
    Common::MD5Digest(data, static_cast<int32_t>(n + 5), key);
    return static_cast<uint32_t>(std::clamp(m_key_len + 5, 1, 16));
}

std::unique_ptr<Filters::Filter> StdSecurityHandler::CreateCryptFilter(
    std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num, bool encrypt) {
    if (UsesCryptFilters()) {
        // No stream filter means the streams are not encrypted, so the caller gets its source
        // back.
        if (!m_stm_crypt)
            return source;
        return encrypt ? m_stm_crypt->CreateEncryptFilter(std::move(source), obj_num, gen_num)
                       : m_stm_crypt->CreateDecryptFilter(std::move(source), obj_num, gen_num);
    }
    // RC4 is its own inverse: one filter serves both directions.
    uint8_t key[16];
    const uint32_t len = ObjectKey(obj_num, gen_num, key);
    return std::make_unique<Filters::CryptoFilter>(std::move(source), key, len);
}

std::unique_ptr<Filters::Filter> StdSecurityHandler::CreateDecryptFilter(
    std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num) {
    return CreateCryptFilter(std::move(source), obj_num, gen_num, false);
}

std::unique_ptr<Filters::Filter> StdSecurityHandler::CreateEncryptFilter(
    std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num) {
    return CreateCryptFilter(std::move(source), obj_num, gen_num, true);
}

void StdSecurityHandler::DecryptString(std::vector<uint8_t>& bytes, uint32_t obj_num,
                                       uint16_t gen_num) {
    if (UsesCryptFilters()) {
        if (m_str_crypt)
            m_str_crypt->DecryptString(bytes, obj_num, gen_num);
        return;
    }
    // For non-empty input RC4 works in place and keeps the length.
    if (bytes.empty())
        return;
    uint8_t key[16];
    const uint32_t len = ObjectKey(obj_num, gen_num, key);
    // Every string starts from a fresh state, so it can be decrypted without the ones before it.
    Common::RC4State state;
    state.m_i = state.m_j = 0;
    Common::RC4SetKey(state, key, len);
    Common::RC4Crypt(state, bytes.data(), bytes.data(), bytes.size());
}

void StdSecurityHandler::EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num,
                                       uint16_t gen_num) {
    if (UsesCryptFilters()) {
        if (m_str_crypt)
            m_str_crypt->EncryptString(bytes, obj_num, gen_num);
        return;
    }
    // Only the RC4 case gets here, and there the same operation encrypts and decrypts.
    DecryptString(bytes, obj_num, gen_num);
}

// Also false when streams have no crypt filter or the handler works without crypt filters.
bool StdSecurityHandler::IsStreamAES() const {
    return UsesCryptFilters() && m_stm_crypt && m_stm_crypt->IsAES();
}

// The handler stays owned by the map; the pointer is dead once Initialize or FillEncryptDict
// clears it.
CryptHandler* StdSecurityHandler::GetCryptFilter(const std::string& name) const {
    auto it = m_crypt_filters.find(name);
    return it == m_crypt_filters.end() ? nullptr : it->second.get();
}

// Like the other Change methods, this just records the setting. The file key and the /O and /U
// values stay the old ones until FillEncryptDict runs, so that has to happen before data is
// encrypted for the new settings.
void StdSecurityHandler::ChangeUserPassword(const std::vector<uint8_t>& password) {
    m_user_password = password;
    m_modified = true;
}

void StdSecurityHandler::ChangeOwnerPassword(const std::vector<uint8_t>& password) {
    m_owner_password = password;
    m_modified = true;
}

void StdSecurityHandler::ChangeRevisionNumber(int32_t rev) {
    m_rev_num = rev;
    m_modified = true;
}

void StdSecurityHandler::ChangePermissions(int32_t p) {
    m_permissions = p;
    m_modified = true;
}

void StdSecurityHandler::ChangeEncryptMetadata(bool encrypt) {
    m_encrypt_metadata = encrypt;
    m_modified = true;
}

// The steps depend on each other: the new ID and the owner entry are inputs of the user entry,
// whose computation also gets the file key buffer, and the crypt filter is built from that key.
// m_modified stays set, so another call makes another dictionary and ID until SetModified(false).
Obj* StdSecurityHandler::FillEncryptDict(SDFDoc* doc) {
    if (!m_modified)
        return m_encrypt_dict;
    // Only revisions 2 to 4 derive their entries here; writing anything else
    // would make a file no password opens.
    VQZ_CHECK(m_rev_num >= 2 && m_rev_num <= 4,
              "Saving with changed encryption settings is supported for revisions 2 to 4 only "
              "(revision %d was asked for).",
              m_rev_num);
    // Tested apart from the revision, because ChangeRevisionNumber can alter that while m_version
    // keeps its value.
    VQZ_CHECK(m_version != 5, "Saving with changed AES-256 encryption settings is not supported.");
    VQZ_CHECK(doc, "A document is needed to write the encryption dictionary");
    DocImpl& impl = doc->GetImpl();
    Obj* trailer = impl.GetTrailer();
    VQZ_CHECK(trailer, "The document has no trailer");

    Indirect* dict = CreateIndirectDict(impl);
    m_encrypt_dict = dict;
    trailer->Put(Names::e_Encrypt, dict);
    dict->PutNumber(Names::e_P, m_permissions);

    uint8_t id[16];
    doc->GenerateID(id);
    Obj* ids = trailer->PutArray(Names::e_ID);
    ids->PushBack(new Str(id, 16));
    ids->PushBack(new Str(id, 16));
    // Keeps the bytes just written as the first /ID string, the one Initialize reads back when the
    // file is opened.
    m_id.assign(id, id + 16);

    uint8_t padded_user[kPaddedPasswordSize];
    PadPassword(m_user_password, std::span<uint8_t, kPaddedPasswordSize>(padded_user, kPaddedPasswordSize));
    // Without an owner password the user password takes its place. If both are empty, the owner
    // entry is made from the empty password.
    const std::vector<uint8_t>& owner =
        m_owner_password.empty() ? m_user_password : m_owner_password;
    // Cleared first because just the first kPaddedPasswordSize bytes are written, and nothing of
    // an earlier entry may remain behind them.
    m_owner_entry.fill(0);
    TransformWithOwnerKey(owner, m_rev_num, m_key_len, ByteView(padded_user, kPaddedPasswordSize),
                          std::span<uint8_t>(m_owner_entry.data(), kPaddedPasswordSize));
    std::fill(padded_user, padded_user + kPaddedPasswordSize, uint8_t(0));
    dict->Put(Names::e_O, new Str(m_owner_entry.data(), kPaddedPasswordSize));
    if (m_rev_num >= 4 && !m_encrypt_metadata)
        dict->PutBool(Names::e_EncryptMetadata, false);

    m_user_entry.fill(0);
    // Has to follow the new ID and owner entry, since both go into the computation.
    ComputeUserEntry(m_user_password, m_id, ByteView(m_owner_entry.data(), kPaddedPasswordSize),
                     m_permissions, m_rev_num, m_key_len, m_encrypt_metadata,
                     std::span<uint8_t>(m_file_key.data(), m_file_key.size()),
                     std::span<uint8_t>(m_user_entry.data(), kPaddedPasswordSize));
    dict->Put(Names::e_U, new Str(m_user_entry.data(), kPaddedPasswordSize));

    dict->PutName(Names::e_Filter, "Standard");
    dict->PutNumber(Names::e_R, m_rev_num);
    dict->PutNumber(Names::e_V, m_version);
    // This /Length counts bits, so a 16-byte key is written as 128, while the one in the StdCF
    // dictionary below counts bytes. Version 1 needs no entry, as its keys have 40 bits.
    if (m_version >= 2 && m_version <= 4)
        dict->PutNumber(Names::e_Length, m_key_len * 8);

    if (UsesCryptFilters()) {
        // These are the names Initialize looks for: /StmF and /StrF lead to StdCF, and its /CFM
        // selects AESV2CryptHandler again when the file is read.
        Obj* cf = dict->PutDict(Names::e_CF);
        Obj* std_cf = cf->PutDict("StdCF");
        std_cf->PutName(Names::e_AuthEvent, "DocOpen");
        std_cf->PutName(Names::e_CFM, "AESV2");
        std_cf->PutNumber(Names::e_Length, 16);
        dict->PutName(Names::e_StmF, "StdCF");
        dict->PutName(Names::e_StrF, "StdCF");
        // Clearing destroys the handlers that m_str_crypt and m_stm_crypt point to, so both are
        // set anew right after.
        m_crypt_filters.clear();
        auto handler = std::make_unique<AESV2CryptHandler>(m_file_key.data());
        m_str_crypt = m_stm_crypt = handler.get();
        handler->Initialize(&impl, dict, this);
        m_crypt_filters["StdCF"] = std::move(handler);
    }
    return dict;
}

} // namespace SDF
} // namespace vqz
