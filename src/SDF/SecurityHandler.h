// The interface of a document's security handler: whether the document may be
// opened, the filters and string transforms that decrypt what is read and
// encrypt what is written, and the /Encrypt dictionary stored at save.
//
// Handlers are made by /Filter name through SecurityManager. Filters passed to
// CreateEncryptFilter and CreateDecryptFilter are taken over: the returned
// filter owns them (a handler that does not encrypt returns the source).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Filters/Filter.h"

namespace vqz {
namespace SDF {

class DocImpl;
class Obj;
class SDFDoc;
class StdSecurityHandler;

class SecurityHandler {
public:
    enum Permission : int32_t {
        e_owner_access = 1,
        e_doc_open = 2,
        e_modify_contents = 3,
        e_print = 4,
        e_print_high_quality = 5,
        e_extract_content = 6,
        e_modify_annotations = 7,
        e_fill_forms = 8,
        e_extract_accessibility = 9,
        e_assemble = 10,
    };

    // Authorisation retries GetPermission makes after the first try.
    static constexpr int kAuthorizationRetries = 3;

    SecurityHandler(const char* filter_name, int32_t version, int32_t key_len);
    SecurityHandler(const SecurityHandler&) = default;
    SecurityHandler& operator=(const SecurityHandler&) = delete;
    virtual ~SecurityHandler();

    // Called after each failed retry of GetPermission.
    virtual void OnAuthorizeFailed() = 0;
    // Answers one permission with the authorisation data held now.
    virtual bool Authorize(Permission p) = 0;
    // Obtains new authorisation data for another try; false when there is none.
    virtual bool RequestAuthorizationData(Permission p) = 0;
    // An extension point for embedding applications; the argument is passed
    // through unchanged.
    virtual bool CustomQuery(void* arg) = 0;
    // The /Encrypt dictionary to write, rebuilt while the settings are
    // modified.
    virtual Obj* FillEncryptDict(SDFDoc* doc) = 0;
    // Reads the /Encrypt dictionary. `owner` is the standard handler when a
    // crypt handler is initialised, else null.
    virtual void Initialize(DocImpl* doc, Obj* encrypt_dict, StdSecurityHandler* owner) = 0;
    // Authorize, then up to three rounds of RequestAuthorizationData and
    // Authorize, with OnAuthorizeFailed after each failed retry.
    virtual bool GetPermission(Permission p);
    virtual std::unique_ptr<Filters::Filter> CreateEncryptFilter(
        std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num) = 0;
    virtual std::unique_ptr<Filters::Filter> CreateDecryptFilter(
        std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num) = 0;
    // Strings are changed in place and may change length.
    virtual void EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) = 0;
    virtual void DecryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) = 0;
    // A new handler owned by the caller.
    virtual SecurityHandler* Clone() const = 0;

    // Length of the file encryption key in bytes.
    virtual int32_t GetKeyLength() const { return m_key_len; }
    // The algorithm version, /V.
    virtual int32_t GetAlgorithmVersion() const { return m_version; }
    virtual const char* GetFilterName() const { return m_filter_name.c_str(); }
    virtual bool IsModified() const { return m_modified; }
    virtual void SetModified(bool modified) { m_modified = modified; }

    // True when the last document-open check succeeded with the owner
    // password (true until a check ran).
    bool IsOwner() const { return m_is_owner; }
    void SetOwner(bool owner) { m_is_owner = owner; }

protected:
    bool m_modified = false;
    std::string m_filter_name;
    int32_t m_version;
    int32_t m_key_len;
    bool m_is_owner = true;
};

} // namespace SDF
} // namespace vqz
