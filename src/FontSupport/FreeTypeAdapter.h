// The one door to FreeType: a library handle and a face handle over
// FreeType's objects, so that no other file needs FreeType's headers.
//
// Every operation takes the process-wide FreeType lock (FreeTypeLock.h)
// itself; a caller that needs several calls to see one state (load a glyph,
// then read its metrics or outline) holds the lock around them. Failures are
// returned as FreeType's error codes (0 for success); the classes above this
// one turn them into FreeTypeException where a failure is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vqz {
namespace FontSupport {
class GlyphOutlineSink;
}
namespace FT {

// FreeType load flags the font code uses (FreeType's own values).
enum LoadFlag : int32_t {
    e_load_default = 0,
    e_load_no_scale = 1,
    e_load_no_hinting = 2,
    e_load_no_bitmap = 8,
    e_load_ignore_global_advance_width = 512,
    e_load_linear_design = 8192,
};

// FreeType error codes the font code tells apart.
enum ErrorCode : int {
    e_err_ok = 0,
    e_err_invalid_argument = 0x06,
    e_err_invalid_face_handle = 0x23,
    // TrueType bytecode interpreter errors span these two codes.
    e_err_first_bytecode = 0x80,
    e_err_last_bytecode = 0x8D,
};

// FreeType's four-letter encoding tags of the charmaps.
enum EncodingTag : uint32_t {
    e_enc_none = 0,
    e_enc_unicode = 0x756E6963,         // 'unic'
    e_enc_ms_symbol = 0x73796D62,       // 'symb'
    e_enc_adobe_standard = 0x41444F42,  // 'ADOB'
    e_enc_adobe_expert = 0x41444245,    // 'ADBE'
    e_enc_adobe_custom = 0x41444243,    // 'ADBC'
    e_enc_adobe_latin_1 = 0x6C617431,   // 'lat1'
    e_enc_apple_roman = 0x61726D6E,     // 'armn'
};

// FreeType's description of error code `error` ("unknown file format");
// "FreeType error 0x.." for a code it does not describe.
std::string ErrorText(int error);

// A FreeType library whose memory comes from the SDK heap, with the default
// modules and the CFF driver set to the Adobe hinting engine. Faces opened on
// it keep FreeType's library alive until the last of them is closed.
// FreeType's library is made when the first face is opened on the handle
// (a failure then is that open's error code).
class LibraryHandle {
public:
    // The new handle, or null with FreeType's error code in `error`.
    static std::unique_ptr<LibraryHandle> Create(int& error);
    ~LibraryHandle();
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;

    struct Impl;
    const std::shared_ptr<Impl>& GetImpl() const { return mp_impl; }

private:
    explicit LibraryHandle(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> mp_impl;
};

// One FreeType face. Opened from memory, it reads the caller's bytes, which
// must outlive it.
class FaceHandle {
public:
    struct Charmap {
        uint16_t platform = 0;
        uint16_t encoding = 0;
        uint32_t tag = e_enc_none;  // EncodingTag
        // A subtable of the sfnt program's 'cmap' table; false for the maps
        // FreeType makes itself (the Unicode map it builds from glyph names)
        // and for every map of a program that is not sfnt.
        bool in_program = false;
    };
    struct BBox {
        long x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    };
    // Metrics of the glyph last loaded: font units when loaded unscaled,
    // 26.6 pixels otherwise; the linear advance is in 16.16 units.
    struct GlyphMetrics {
        long width = 0, height = 0;  // of the glyph's bounding box
        long hori_bearing_x = 0, hori_bearing_y = 0;
        long hori_advance = 0, vert_advance = 0;
        long linear_hori_advance = 0;
    };
    struct SfntName {
        uint16_t platform = 0, encoding = 0, language = 0, name_id = 0;
        std::string bytes;
    };
    enum class DecomposeResult { e_ok, e_no_glyph, e_not_outline, e_failed };

    // Face `index` of the `size` bytes at `data` (index -1 only counts the
    // faces); null with the error code in `error`.
    static std::unique_ptr<FaceHandle> OpenMemory(LibraryHandle& library, const uint8_t* data,
                                                  size_t size, long index, int& error);
    static std::unique_ptr<FaceHandle> OpenFile(LibraryHandle& library, const std::string& path,
                                                long index, int& error);
    ~FaceHandle();
    FaceHandle(const FaceHandle&) = delete;
    FaceHandle& operator=(const FaceHandle&) = delete;

    long GetFaceCount() const;
    // The number of glyphs (never negative); indices at or above it are not
    // handed to FreeType.
    uint32_t GetGlyphCount() const;
    uint16_t GetUnitsPerEm() const;
    int16_t GetAscender() const;
    int16_t GetDescender() const;
    int16_t GetMaxAdvanceWidth() const;
    BBox GetBBox() const;
    // Null when the face has none.
    const char* GetFamilyName() const;
    const char* GetStyleName() const;
    bool IsFixedWidth() const;
    bool IsItalic() const;
    bool IsBold() const;
    bool IsSfnt() const;
    // Whether the face has glyph outlines (a face of bitmaps only has none).
    bool IsScalable() const;
    bool IsCIDKeyed() const;
    // Whether the program itself is CID-keyed (a CID-keyed CFF table, bare
    // or inside an OpenType font; IsCIDKeyed answers for bare ones only).
    bool HasCIDKeyedProgram() const;
    // The CID that the program's charset gives glyph `glyph`; false for a
    // program that is not CID-keyed or a glyph beyond its end.
    bool GetCIDOfGlyph(uint32_t glyph, uint32_t& cid) const;
    bool HasVerticalMetrics() const;
    bool HasGlyphNames() const;
    // FreeType's name of the program's format: "TrueType", "Type 1", "CFF",
    // "CID Type 1", ...; "" when unknown.
    const char* GetFormat() const;

    // Typographic ascender and descender of the OS/2 table; false without one.
    bool GetOS2TypoMetrics(int16_t& ascender, int16_t& descender) const;
    // Ascender and descender of the horizontal header; false without one.
    bool GetHheaMetrics(int16_t& ascender, int16_t& descender) const;

    // The fields of the sfnt tables that the system-font metrics read.
    struct OS2Table {
        int16_t x_avg_char_width = 0;
        uint16_t weight_class = 0;
        int16_t family_class = 0;
        uint8_t panose[10] = {};
        uint16_t fs_selection = 0;
        uint16_t first_char_index = 0;
        uint16_t last_char_index = 0;
        int16_t typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
        uint16_t win_ascent = 0, win_descent = 0;
        int16_t x_height = 0, cap_height = 0;  // 0 before table version 2
    };
    struct PostTable {
        int32_t italic_angle = 0;  // 16.16 degrees, counter-clockwise
        int16_t underline_position = 0, underline_thickness = 0;
        bool is_fixed_pitch = false;
    };
    struct HheaTable {
        int16_t ascender = 0, descender = 0, line_gap = 0;
        uint16_t advance_width_max = 0;
    };
    // False when the face has no such table (or an unusable OS/2 version).
    bool GetOS2Table(OS2Table& table) const;
    bool GetPostTable(PostTable& table) const;
    bool GetHheaTable(HheaTable& table) const;

    int GetCharmapCount() const;
    Charmap GetCharmap(int index) const;
    // Index of the selected charmap, -1 when none is.
    int GetCurrentCharmap() const;
    int SelectCharmap(int index);
    int SelectEncoding(uint32_t tag);
    // The glyph of `code` in the selected charmap, 0 when none (or no charmap).
    uint32_t GetCharIndex(uint32_t code) const;
    // The first, and the next, code of the selected charmap that maps to a
    // glyph; false when there is none.
    bool GetFirstChar(uint32_t& code, uint32_t& glyph) const;
    bool GetNextChar(uint32_t& code, uint32_t& glyph) const;
    // The glyph named `name`, 0 when none.
    uint32_t GetNameIndex(const char* name) const;
    // The program's name of glyph `glyph` (up to 2048 bytes); false when it
    // has none.
    bool GetGlyphName(uint32_t glyph, std::string& name) const;

    // Sizes in 26.6 units at the given resolutions.
    int RequestNominalSize(long width, long height, uint32_t hres, uint32_t vres);
    int SetCharSize(long width, long height, uint32_t hres, uint32_t vres);
    // Sizes by the scales themselves: 16.16 factors from font units to 26.6
    // pixels.
    int RequestScales(long x_scale, long y_scale);

    // Loads glyph `glyph` (below GetGlyphCount) into the face's slot.
    int LoadGlyph(uint32_t glyph, int32_t flags);
    GlyphMetrics GetSlotMetrics() const;
    // Writes the outline of the glyph in the slot into `sink`. e_no_glyph:
    // the face has no slot; e_not_outline: the glyph is a bitmap or
    // composite; e_failed: the decomposition failed (its error in `error`).
    DecomposeResult DecomposeSlot(FontSupport::GlyphOutlineSink& sink, int& error) const;

    // The points of the slot's outline as stored: each point with its tag
    // (on the curve, a quadratic control point, or a cubic control point),
    // and the index of the last point of each contour. False when the slot
    // holds no outline (a bitmap glyph) or the outline is inconsistent.
    enum PointTag : uint8_t { e_on_curve = 1, e_conic_control = 0, e_cubic_control = 2 };
    struct SlotOutline {
        struct Point {
            long x = 0, y = 0;
            uint8_t tag = e_on_curve;
        };
        std::vector<Point> points;
        std::vector<uint32_t> contour_ends;
    };
    bool GetSlotOutline(SlotOutline& outline) const;

    // The bytes of the sfnt program's table `tag` (four letters, first in
    // the high byte); false when the face has no such table.
    bool GetSfntTable(uint32_t tag, std::vector<uint8_t>& bytes) const;

    uint32_t GetSfntNameCount() const;
    bool GetSfntName(uint32_t index, SfntName& name) const;

    struct Impl;

private:
    explicit FaceHandle(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mp_impl;
};

} // namespace FT
} // namespace vqz
