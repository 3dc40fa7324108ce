// A PDF date value (D:YYYYMMDDHHmmSSOHH'mm'): calendar fields, the offset from
// universal time and the string object it is written into.
#pragma once

#include <cstdint>
#include <string>

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class Date {
public:
    // All fields 0, no UT mark, no target.
    Date() = default;
    // Read from a PDF date string object (fields left 0 when it does not
    // parse); the object becomes the target.
    explicit Date(SDF::Obj* string_obj);

    // The current UTC time, UT mark 'Z', offsets 0. Throws std::runtime_error
    // "could not convert calendar time to UTC time" when the clock cannot be
    // converted.
    void SetCurrentTime();
    // Writes the date into the target (first replaced by `target` when given).
    // False when there is no target.
    bool Update(SDF::Obj* target = nullptr);
    // The text Update writes.
    std::string Format() const;
    // Reads a PDF date: "D:" (optional) and the year are required; the later
    // fields are optional, each in its place. False (fields unchanged) when
    // the text is not a date or a field is out of range.
    bool Parse(const std::string& text);

    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    // '+', '-', 'Z', or 0 for none.
    char ut = 0;
    uint8_t ut_hour = 0;
    uint8_t ut_minutes = 0;

private:
    SDF::Obj* mp_target = nullptr;
};

} // namespace PDF
} // namespace vqz
