#include "SDF/Name.h"

#include <cstring>
#include <new>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/NameTable.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

Name::Name(Names::NameId id) : mp_text(PredefinedNameText(id)) {}

Name::Name(const char* text, size_t len) {
    SetText(text, len);
}

Name::Name(const char* text) {
    SetText(text, std::strlen(text));
}

Name::~Name() {
    FreeText();
}

void Name::SetText(const char* text, size_t len) {
    int32_t slot = FindPredefinedName(text, len);
    if (slot >= 0) {
        mp_text = PredefinedNameText(static_cast<uint32_t>(slot));
        return;
    }
    char* copy = new (std::nothrow) char[len + 1];
    if (!copy)
        VQZ_THROW_BAD_ALLOC(len + 1);
    if (len)
        std::memcpy(copy, text, len);
    copy[len] = 0;
    mp_text = copy;
}

void Name::FreeText() {
    if (OwnsText())
        delete[] mp_text;
    mp_text = nullptr;
}

bool Name::OwnsText() const {
    return mp_text && !IsPredefinedNameText(mp_text);
}

int32_t Name::GetId() const {
    if (OwnsText())
        return -1;
    return FindPredefinedName(mp_text, std::strlen(mp_text));
}

void Name::SetName(const char* text) {
    // The new text may be our own; copy it before releasing.
    const char* old = mp_text;
    bool owned = OwnsText();
    SetText(text, std::strlen(text));
    if (owned)
        delete[] old;
    SetDirty(true);
}

void Name::Accept(ObjVisitor& visitor) {
    visitor.Visit(*this);
}

Obj* Name::Clone() const {
    // A predefined text is found at its slot again; any other is copied.
    return new Name(mp_text, std::strlen(mp_text));
}

uint32_t Name::Hash() const {
    ObjHasher h(e_name);
    h.Feed(mp_text, std::strlen(mp_text));
    return h.Digest();
}

void Name::Write(Filters::FilterWriter& writer) const {
    WriteNameText(writer, mp_text);
}

// Regular characters: 0x21..0x7E except the delimiters and '#' and '%'.
static bool IsRegularNameByte(unsigned char c) {
    if (c < 0x21 || c > 0x7E)
        return false;
    switch (c) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
        return false;
    default:
        return true;
    }
}

void WriteNameText(Filters::FilterWriter& writer, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    writer.WriteUChar('/');
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char* run = p;
        while (*p && IsRegularNameByte(*p))
            ++p;
        if (p != run)
            writer.WriteBuffer(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (*p) {
            writer.WriteUChar('#');
            writer.WriteUChar(static_cast<uint8_t>(kHex[*p >> 4]));
            writer.WriteUChar(static_cast<uint8_t>(kHex[*p & 15]));
            ++p;
        }
    }
}

} // namespace SDF
} // namespace vqz
