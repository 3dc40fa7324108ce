// A request for a face: family, weight, slant and language, the characters
// it must cover, and options. The request key, a text made from these, names
// the request in the face cache and the face store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vqz {
namespace FontSupport {

struct FontRequest {
    // Style flag bit: an italic request is spelled " Oblique" in the key.
    static constexpr uint8_t kObliqueFlag = 0x01;
    // Style bits: 0-3 the weight code, 4 italic.
    static constexpr uint32_t kWeightMask = 0x0F;
    static constexpr uint32_t kItalic = 0x10;
    // Option bit: a fallback request.
    static constexpr uint8_t kFallbackOption = 0x01;

    // Language codes.
    enum Language : int {
        e_lang_none = 0,
        e_lang_zh_cn = 13,
        e_lang_zh_tw = 14,
        e_lang_ja = 24,
        e_lang_ko = 26,
    };

    struct CodePointRange {
        int32_t first = 0;
        int32_t count = 0;
    };

    uint8_t style_flags = 0;
    uint32_t style = 0;
    int language = e_lang_none;
    std::string family;
    std::vector<CodePointRange> code_points;
    uint8_t options = 0;

    // The weight of the weight code: 500 for code 0, 100 to 1000 otherwise.
    int GetWeight() const;
    // " Thin", " Bold", ... for the weight; "" for code 0.
    const char* GetWeightSuffix() const;
    // "zh-cn", "zh-tw", "ja", "ko", or "" for any other language.
    const char* GetLanguageText() const;
    // The ranges as "U+4E00,U+3041-3097" (see the source for the rules).
    std::string GetRangesText() const;
    // Family, weight suffix, slant, language, ranges and "~fn~" for a
    // fallback request, without separators; "empty request" when all are
    // empty.
    std::string GetKey() const;
};

} // namespace FontSupport
} // namespace vqz
