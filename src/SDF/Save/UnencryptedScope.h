// While it lives, the document writes without encryption: its write security
// handler is taken out and put back at the end of the scope (also when the
// writing throws). For what a file keeps in clear: the encryption
// dictionary, the trailer and the cross-reference stream.
// EncryptStringsSwitch keeps strings in clear where they sit inside a stream
// that is encrypted as a whole (object streams).
#pragma once

#include <memory>

#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

class UnencryptedScope {
public:
    explicit UnencryptedScope(DocImpl& doc) : m_doc(doc), m_handler(doc.DetachSecurityHandler()) {}
    ~UnencryptedScope() { m_doc.AttachSecurityHandler(std::move(m_handler)); }
    UnencryptedScope(const UnencryptedScope&) = delete;
    UnencryptedScope& operator=(const UnencryptedScope&) = delete;

private:
    DocImpl& m_doc;
    std::unique_ptr<SecurityHandler> m_handler;
};

// Sets the document's encrypt-strings switch for the life of the scope.
class EncryptStringsSwitch {
public:
    EncryptStringsSwitch(DocImpl& doc, bool on) : m_doc(doc), m_saved(doc.EncryptStringsFlag()) {
        doc.SetEncryptStringsFlag(on);
    }
    ~EncryptStringsSwitch() { m_doc.SetEncryptStringsFlag(m_saved); }
    EncryptStringsSwitch(const EncryptStringsSwitch&) = delete;
    EncryptStringsSwitch& operator=(const EncryptStringsSwitch&) = delete;

private:
    DocImpl& m_doc;
    bool m_saved;
};

} // namespace SDF
} // namespace vqz
