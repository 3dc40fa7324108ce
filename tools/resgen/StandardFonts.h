// The 14 standard fonts of the resource document: their names, descriptor
// values and where their programs and metrics come from.
#pragma once

#include <array>

namespace vqz::ResGen {

struct StandardFont {
    const char* baseFont;   // the standard name (/BaseFont, /FontName, key of /F)
    const char* program;    // file name of the metric-compatible Type 1 program
    int flags;
    const char* fontBBox;   // four numbers
    int ascent;
    int descent;
    int capHeight;
    int stemV;
    const char* avgWidth;   // kept as text: some values have decimals
    int italicAngle;
};

inline constexpr int kMaxWidth = 255;  // /MaxWidth of every standard font descriptor

inline constexpr std::array<StandardFont, 14> kStandardFonts = {{
    {"Courier", "NimbusMonoPS-Regular", 5, "-6 -249 639 803", 803, -249, 572, 404, "600", 0},
    {"Courier-Bold", "NimbusMonoPS-Bold", 5, "-88 -249 697 811", 811, -249, 572, 424, "600", 0},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic", 133, "-88 -249 697 811", 811, -249, 572,
     443, "600", -11},
    {"Courier-Oblique", "NimbusMonoPS-Italic", 133, "-6 -249 639 803", 803, -249, 572, 415,
     "600", -11},
    {"Helvetica", "NimbusSans-Regular", 4, "-222 -250 1006 922", 922, -250, 717, 88, "414.637",
     0},
    {"Helvetica-Bold", "NimbusSans-Bold", 4, "-167 -250 1006 939", 939, -250, 717, 137,
     "427.645", 0},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic", 132, "-248 -250 1079 944", 944, -250,
     717, 290, "427.645", -12},
    {"Helvetica-Oblique", "NimbusSans-Italic", 132, "-261 -250 1059 936", 936, -250, 717, 238,
     "414.637", -12},
    {"Symbol", "StandardSymbolsPS", 4, "-180 -293 1090 1010", 1010, -293, 673, 524, "498.773",
     0},
    {"Times-Bold", "NimbusRoman-Bold", 4, "-180 -250 1008 889", 889, -250, 662, 246, "404.84",
     0},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic", 132, "-174 -250 1045 869", 869, -250, 662,
     301, "395.816", -17},
    {"Times-Italic", "NimbusRoman-Italic", 132, "-191 -250 1031 868", 868, -250, 662, 259,
     "390.387", -17},
    {"Times-Roman", "NimbusRoman-Regular", 4, "-167 -250 1009 878", 878, -250, 662, 226,
     "392.391", 0},
    {"ZapfDingbats", "D050000L", 4, "-1 -143 981 820", 820, -143, 706, 722, "647.301", 0},
}};

} // namespace vqz::ResGen
