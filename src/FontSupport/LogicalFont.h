// The description of a wanted system font, as the font mapper takes it:
// height, weight, slant, character set, pitch and family, and a face name.
// The character sets and pitch-and-family bits carry the values that PDF
// producers and font files use for them (the Windows numbering).
#pragma once

#include <cstdint>
#include <string>

namespace vqz {
namespace FontSupport {

enum FontCharset : uint8_t {
    e_ansi_charset = 0,
    e_default_charset = 1,  // any character set
    e_symbol_charset = 2,
    e_shiftjis_charset = 128,     // Japanese
    e_hangul_charset = 129,       // Korean
    e_johab_charset = 130,        // Korean
    e_gb2312_charset = 134,       // simplified Chinese
    e_chinesebig5_charset = 136,  // traditional Chinese
    e_greek_charset = 161,
    e_turkish_charset = 162,
    e_vietnamese_charset = 163,
    e_hebrew_charset = 177,
    e_arabic_charset = 178,
    e_baltic_charset = 186,
    e_russian_charset = 204,
    e_thai_charset = 222,
    e_easteurope_charset = 238,
};

// Pitch (low bits) and family (high nibble) of lfPitchAndFamily.
enum FontPitchAndFamily : uint8_t {
    e_default_pitch = 0,
    e_fixed_pitch = 1,
    e_variable_pitch = 2,
    e_ff_dontcare = 0x00,
    e_ff_roman = 0x10,   // proportional with serifs
    e_ff_swiss = 0x20,   // proportional without serifs
    e_ff_modern = 0x30,  // fixed pitch
    e_ff_script = 0x40,
    e_ff_decorative = 0x50,
};

// Kinds of font an enumeration reports (bit 0 marks raster fonts).
enum FontType : int {
    e_raster_fonttype = 1,
    e_device_fonttype = 2,
    e_truetype_fonttype = 4,
};

// Longest face name, terminating zero included.
constexpr size_t kFaceNameChars = 32;

struct LogicalFont {
    // Negative: the em height; positive: the cell height; 0: a default
    // height (the face's own design units).
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;  // 0 for any, else 100 to 1000
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t charset = e_ansi_charset;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    std::string face_name;  // UTF-8, at most kFaceNameChars - 1 characters
};

// One face reported by an enumeration of the installed families.
struct EnumeratedFont {
    LogicalFont logfont;    // the face name is the family's name
    std::string full_name;  // family and style
    std::string style;      // the style name ("Bold Italic")
};

} // namespace FontSupport
} // namespace vqz
