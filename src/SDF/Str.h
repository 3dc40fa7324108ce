// The PDF string object (type code 4): any bytes, zeros included.
#pragma once

#include <vector>

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

class Str final : public Obj {
public:
    Str() = default;
    Str(const uint8_t* bytes, uint32_t length);
    // A zero-terminated text (without its zero byte).
    explicit Str(const char* text);
    explicit Str(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    Type GetType() const override { return e_string; }
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override { return new Str(m_bytes); }
    // Encrypted or hexadecimal when the document asks for it, else literal.
    void Write(Filters::FilterWriter& writer) const override;
    // All strings hash alike (type code only).
    uint32_t Hash() const override;

    bool IsString() const override { return true; }
    size_t Size() const override { return m_bytes.size(); }
    const uint8_t* GetBuffer() const override;
    // Decodes the bytes as a PDF text string (byte-order mark or PDFDocEncoding).
    void GetAsPDFText(UString& out) const override;
    // Stores the text as PDFDocEncoding when every unit has a byte there,
    // else as FE FF and UTF-16BE.
    void SetString(const UString& text) override;
    void SetString(const uint8_t* bytes, size_t length) override;

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Writes bytes as a literal string: "(", the bytes with escapes, ")".
void WriteLiteralString(Filters::FilterWriter& writer, const uint8_t* bytes, size_t length);

} // namespace SDF
} // namespace vqz
