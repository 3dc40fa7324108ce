/*
 * Keeps the bytes of a PDF string as they are and converts them to and from text on request. Both
 * SetString forms replace the bytes and then mark the object dirty. On output, Write asks the
 * document that holds the string whether to encrypt or to use hexadecimal, and otherwise falls
 * back to WriteLiteralString, which also works without a Str.
 */
#include "SDF/Str.h"

#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "SDF/IObjDocument.h"
#include "SDF/Indirect.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

Str::Str(const uint8_t* bytes, uint32_t length) : m_bytes(bytes, bytes + length) {}

Str::Str(const char* text)
    : m_bytes(reinterpret_cast<const uint8_t*>(text),
              reinterpret_cast<const uint8_t*>(text) + std::strlen(text)) {}

void Str::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

// An empty string gives null, so callers go by Size() and not by a terminating zero.
const uint8_t* Str::GetBuffer() const {
    return m_bytes.empty() ? nullptr : m_bytes.data();
}

void Str::SetString(const uint8_t* bytes, size_t length) {
    m_bytes.assign(bytes, bytes + length);
    SetDirty(true);
}

void Str::GetAsPDFText(UString& out) const {
    if (m_bytes.empty()) {
        out = UString();
        return;
    }
    // The UString constructor takes a signed 32-bit length; a larger size would turn negative in
    // the cast below.
    VQZ_CHECK(m_bytes.size() <= 0x7fffffffu, "String too long to decode: %zu bytes", m_bytes.size());
    out = UString(reinterpret_cast<const char*>(m_bytes.data()), static_cast<int32_t>(m_bytes.size()),
                  e_pdftext);
}

void Str::SetString(const UString& text) {
    // Measure, then convert straight into our own buffer.
    size_t size = text.ToPDFText(nullptr, 0);
    std::vector<uint8_t> bytes(size);
    // The second call returns the count it wrote, and the vector is cut to that.
    if (size)
        bytes.resize(text.ToPDFText(reinterpret_cast<char*>(bytes.data()), size));
    m_bytes = std::move(bytes);
    SetDirty(true);
}

uint32_t Str::Hash() const {
    return ObjHasher(e_string).Digest();
}

void WriteLiteralString(Filters::FilterWriter& writer, const uint8_t* bytes, size_t length) {
    writer.WriteUChar('(');
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        char esc = 0;
        switch (c) {
        case '(': esc = '('; break;
        case ')': esc = ')'; break;
        case '\\': esc = '\\'; break;
        case 0x08: esc = 'b'; break;
        case 0x09: esc = 't'; break;
        case 0x0A: esc = 'n'; break;
        case 0x0C: esc = 'f'; break;
        case 0x0D: esc = 'r'; break;
        default: break;
        }
        if (esc) {
            writer.WriteUChar('\\');
            writer.WriteUChar(static_cast<uint8_t>(esc));
        } else if (c < 0x20 || c > 0x7E) {
            // Three octal digits are written even for small values, since a digit that follows
            // would otherwise be read as part of the escape. Byte 0xE9 (233) gives 3, 5, 1 and so
            // \351.
            writer.WriteUChar('\\');
            writer.WriteUChar(static_cast<uint8_t>('0' + (c >> 6)));
            writer.WriteUChar(static_cast<uint8_t>('0' + ((c >> 3) & 7)));
            writer.WriteUChar(static_cast<uint8_t>('0' + (c & 7)));
        } else {
            writer.WriteUChar(c);
        }
    }
    writer.WriteUChar(')');
}

static void WriteHexString(Filters::FilterWriter& writer, const uint8_t* bytes, size_t length) {
    writer.WriteUChar('<');
    writer.WriteHex(bytes, length);
    writer.WriteUChar('>');
}

void Str::Write(Filters::FilterWriter& writer) const {
    // A string outside any document has no one to ask and is written literally.
    IObjDocument* doc = mp_owner ? mp_owner->GetDocObjects() : nullptr;
    if (doc) {
        if (doc->EncryptsStrings()) {
            // Encryption works on a copy because m_bytes must stay plain for later reads and
            // writes. The object and generation numbers go along because the key can depend on
            // them.
            std::vector<uint8_t> copy(m_bytes);
            doc->EncryptString(copy, GetObjNum(), GetGenNum());
            WriteHexString(writer, copy.data(), copy.size());
            return;
        }
        if (doc->UsesHexStrings()) {
            WriteHexString(writer, m_bytes.data(), m_bytes.size());
            return;
        }
    }
    WriteLiteralString(writer, m_bytes.data(), m_bytes.size());
}

} // namespace SDF
} // namespace vqz
