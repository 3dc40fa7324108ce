// A PDF name object (type code 3).
//
// The text either designates a slot of the predefined-name table (no memory
// of its own) or is a heap copy with a terminating zero byte, owned by the
// name. Which of the two follows from whether the text lies in the table.
#pragma once

#include <string>

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

class Name final : public Obj {
public:
    // Designates a predefined slot; `id` must be a valid slot.
    explicit Name(Names::NameId id);
    explicit Name(uint32_t id) = delete;
    // `len` bytes of `text`: a predefined slot when the table has the text,
    // else a heap copy.
    Name(const char* text, size_t len);
    // A zero-terminated text.
    explicit Name(const char* text);
    ~Name() override;

    Type GetType() const override { return e_name; }
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer) const override;
    uint32_t Hash() const override;

    bool IsName() const override { return true; }
    const char* GetName() const override { return mp_text; }
    void SetName(const char* text) override;

    // Whether the text is the name's own heap copy.
    bool OwnsText() const;
    // The predefined id, or -1 for a name outside the table.
    int32_t GetId() const;

private:
    void SetText(const char* text, size_t len);
    void FreeText();

    const char* mp_text = nullptr;
};

// Writes "/" and the name's bytes, every byte outside the regular characters
// of PDF syntax as "#" and two upper-case hexadecimal digits.
void WriteNameText(Filters::FilterWriter& writer, const char* text);
// The same text as a string, for messages: a name's bytes never reach them
// unescaped.
std::string NameText(const char* text);

} // namespace SDF
} // namespace vqz
