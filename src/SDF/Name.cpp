/*
 * Keeps a name's text as a pointer into the predefined table or as a heap copy, and writes it in
 * PDF syntax. SetText makes that choice, and OwnsText derives it again from the address, which
 * decides what is freed, cloned or looked up. WriteNameText and NameText share one escaping
 * routine and differ only in where the bytes go.
 */
#include "SDF/Name.h"

#include <cstring>
#include <new>
#include <string>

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

// Overwrites mp_text without releasing the old text; a caller that replaces a text must free it,
// as SetName does.
void Name::SetText(const char* text, size_t len) {
    int32_t slot = FindPredefinedName(text, len);
    if (slot >= 0) {
        mp_text = PredefinedNameText(static_cast<uint32_t>(slot));
        return;
    }
    // The allocation comes before mp_text changes, so a failure leaves the previous text in place.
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
    // An owned text was already missed by the table in SetText, so no second look-up is needed.
    if (OwnsText())
        return -1;
    return FindPredefinedName(mp_text, std::strlen(mp_text));
}

void Name::SetName(const char* text) {
    // The new text may be our own; copy it before releasing.
    const char* old = mp_text;
    // Ownership must be read before SetText, which replaces the pointer it is derived from.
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
    // A predefined text is shared as it is; any other is copied.
    if (!OwnsText()) {
        // The id is a placeholder; the text pointer is replaced at once, which saves hashing the
        // text again.
        auto* copy = new Name(Names::NameId{});
        copy->mp_text = mp_text;
        return copy;
    }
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
    // Space (0x20), control bytes, 0x7F and everything above are therefore escaped.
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

// Hands the name's text on as written: runs of regular bytes to `run`, and
// every other byte to `escaped` as "#" and two upper-case hexadecimal digits.
template <class Run, class Escaped>
static void EscapeNameText(const char* text, Run run, Escaped escaped) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char* start = p;
        while (*p && IsRegularNameByte(*p))
            ++p;
        if (p != start)
            run(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        if (*p) {
            // The high four bits give the first digit: a space, 0x20, becomes "#20", so "A B" is
            // written as "A#20B".
            const char hash[3] = {'#', kHex[*p >> 4], kHex[*p & 15]};
            escaped(hash);
            ++p;
        }
    }
}

void WriteNameText(Filters::FilterWriter& writer, const char* text) {
    writer.WriteUChar('/');
    EscapeNameText(
        text, [&](const char* bytes, size_t n) { writer.WriteBuffer(bytes, n); },
        [&](const char (&hash)[3]) {
            for (char c : hash)
                writer.WriteUChar(static_cast<uint8_t>(c));
        });
}

std::string NameText(const char* text) {
    std::string out = "/";
    EscapeNameText(
        text, [&](const char* bytes, size_t n) { out.append(bytes, n); },
        [&](const char (&hash)[3]) { out.append(hash, 3); });
    return out;
}

} // namespace SDF
} // namespace vqz
