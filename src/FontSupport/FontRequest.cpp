/*
 * Turns a font request into the text that identifies it. GetKey joins the family with the pieces
 * the other methods make for weight, language and character ranges, so changing the spelling of a
 * piece changes the keys that contain it. The methods only read the request.
 */
#include "FontSupport/FontRequest.h"

#include <cstdio>

namespace vqz {
namespace FontSupport {

namespace {

bool Has(uint32_t code, uint32_t bits) { return (code & bits) == bits; }

} // namespace

int FontRequest::GetWeight() const {
    const uint32_t code = style & kWeightMask;
    // The order of the tests matters because Has accepts extra bits: code 0xD contains 0x9 and
    // gives 1000, and code 6 would give 550 if 0x4 were tested before 0x6.
    if (Has(code, 0x9))
        return 1000;
    if (Has(code, 0x8))
        return 900;
    if (Has(code, 0x7))
        return 800;
    if (Has(code, 0x6))
        return 700;
    if (Has(code, 0x5))
        return 600;
    if (Has(code, 0x4))
        return 550;
    if (Has(code, 0x3))
        return 300;
    if (Has(code, 0x2))
        return 200;
    if (Has(code, 0x1))
        return 100;
    return 500;
}

const char* FontRequest::GetWeightSuffix() const {
    // Code 0 has to leave here, since its weight of 500 has no case below and would come out as "
    // UltraBlack".
    if ((style & kWeightMask) == 0)
        return "";
    switch (GetWeight()) {
    case 100: return " Thin";
    case 200: return " ExtraLight";
    case 300: return " Light";
    case 550: return " Medium";
    case 600: return " SemiBold";
    case 700: return " Bold";
    case 800: return " Heavy";
    case 900: return " Black";
    default: return " UltraBlack";
    }
}

const char* FontRequest::GetLanguageText() const {
    switch (language) {
    case e_lang_zh_cn: return "zh-cn";
    case e_lang_zh_tw: return "zh-tw";
    case e_lang_ja: return "ja";
    case e_lang_ko: return "ko";
    default: return "";
    }
}

std::string FontRequest::GetRangesText() const {
    std::string text;
    char buffer[48];
    for (size_t i = 0; i < code_points.size(); ++i) {
        const CodePointRange& range = code_points[i];
        if (range.count == 0)
            continue;
        // Every range after the first of the list is preceded by a comma,
        // also when the first was skipped.
        if (i > 0)
            text += ',';
        const unsigned first = static_cast<unsigned>(range.first);
        // The number after the dash is first plus count, one past the last character: 0x3041 with
        // count 86 gives "U+3041-3097".
        if (range.count == 1)
            std::snprintf(buffer, sizeof buffer, "U+%X", first);
        else
            std::snprintf(buffer, sizeof buffer, "U+%X-%X", first,
                          first + static_cast<unsigned>(range.count));
        text += buffer;
    }
    return text;
}

std::string FontRequest::GetKey() const {
    std::string key = family;
    key += GetWeightSuffix();
    // Family "Foo" with weight code 6, the italic bit and Japanese gives "Foo Bold Italicja". The
    // oblique flag has no effect without the italic bit.
    if ((style & kItalic) != 0)
        key += (style_flags & kObliqueFlag) != 0 ? " Oblique" : " Italic";
    key += GetLanguageText();
    key += GetRangesText();
    if ((options & kFallbackOption) != 0)
        key += "~fn~";
    return key.empty() ? "empty request" : key;
}

} // namespace FontSupport
} // namespace vqz
