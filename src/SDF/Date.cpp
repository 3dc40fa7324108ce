/*
 * Converts between PDF date text and calendar fields. Parse fills the fields from text,
 * SetCurrentTime from the clock, and Format turns them back into the text that Update stores in
 * the target object. Changing a field does not touch the target until Update is called.
 */
#include "SDF/Date.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

Date::Date(SDF::Obj* string_obj) : mp_target(string_obj) {
    if (string_obj && string_obj->IsString()) {
        const uint8_t* bytes = string_obj->GetBuffer();
        // A null buffer is read as empty text, which Parse rejects, leaving the fields at 0.
        Parse(std::string(reinterpret_cast<const char*>(bytes), bytes ? string_obj->Size() : 0));
    }
}

void Date::SetCurrentTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (now == static_cast<std::time_t>(-1) || !gmtime_r(&now, &utc))
        throw std::runtime_error("could not convert calendar time to UTC time");
    // std::tm counts years from 1900 and months from 0.
    year = static_cast<uint16_t>(utc.tm_year + 1900);
    month = static_cast<uint8_t>(utc.tm_mon + 1);
    day = static_cast<uint8_t>(utc.tm_mday);
    hour = static_cast<uint8_t>(utc.tm_hour);
    minute = static_cast<uint8_t>(utc.tm_min);
    second = static_cast<uint8_t>(utc.tm_sec);
    ut = 'Z';
    ut_hour = 0;
    ut_minutes = 0;
}

std::string Date::Format() const {
    // Large enough for any field values: with each number at the maximum of its type the text has
    // 31 characters.
    char text[64];
    // An offset of +1:30 ends the text with +01'30'. Without a mark the text ends in a bare Z,
    // which Parse reads back as mark 'Z' with offsets 0.
    if (ut == '+' || ut == '-' || ut == 'Z')
        std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", year, month,
                      day, hour, minute, second, ut, ut_hour, ut_minutes);
    else
        std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ", year, month, day, hour,
                      minute, second);
    return text;
}

bool Date::Update(SDF::Obj* target) {
    if (target)
        mp_target = target;
    if (!mp_target)
        return false;
    const std::string text = Format();
    mp_target->SetString(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return true;
}

bool Date::Parse(const std::string& text) {
    size_t pos = text.compare(0, 2, "D:") == 0 ? 2 : 0;
    // Reads `n` digits at pos into `out`; false when they are not there.
    auto digits = [&](size_t n, int& out) {
        if (pos + n > text.size())
            return false;
        int value = 0;
        for (size_t i = 0; i < n; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        // Position and output change only on success, so a missing field keeps its default and the
        // next read starts at the same place.
        pos += n;
        out = value;
        return true;
    };
    int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char mark = 0;
    if (!digits(4, y))
        return false;
    // The chain stops at the first missing field: "D:202403" gives 1 March 2024, 00:00:00, without
    // a mark.
    if (digits(2, mo) && digits(2, d) && digits(2, h) && digits(2, mi) && digits(2, s) &&
        pos < text.size() && (text[pos] == '+' || text[pos] == '-' || text[pos] == 'Z')) {
        mark = text[pos++];
        if (digits(2, oh)) {
            // The apostrophe is optional, so +01'30' and +0130 give the same offset.
            if (pos < text.size() && text[pos] == '\'')
                ++pos;
            digits(2, om);
        }
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || oh > 23 ||
        om > 59)
        return false;
    // The members are written only after all checks have passed, which keeps the old date intact
    // on failure.
    year = static_cast<uint16_t>(y);
    month = static_cast<uint8_t>(mo);
    day = static_cast<uint8_t>(d);
    hour = static_cast<uint8_t>(h);
    minute = static_cast<uint8_t>(mi);
    second = static_cast<uint8_t>(s);
    ut = mark;
    ut_hour = static_cast<uint8_t>(oh);
    ut_minutes = static_cast<uint8_t>(om);
    return true;
}

} // namespace PDF
} // namespace vqz
