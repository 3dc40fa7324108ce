// The shared font object of a PDF font dictionary. The font handle
// (PDF/Font/Font.h) forwards its operations to the virtual operations here.
//
// The base class holds what every font kind shares: the font dictionary and
// its descriptor (flags, ascent, descent, bounding box, missing width), the
// names, and the embedded font program with its FreeType face, from which
// glyph outlines and metrics come. The kinds (simple, Type 1, TrueType,
// Type 3, composite and CID fonts) derive from it and answer the operations
// that depend on their kind; the base's versions of those report that the
// operation is not available for this kind of font.
//
// Locks: the font mutex guards every lazily computed member; FreeType calls
// run under the process-wide FreeType lock, which is always taken after the
// font mutex and never held while a font operation is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Font/CharCodeIterator.h"
#include "SDF/SharedResource.h"

namespace vqz {
class UString;
namespace FT {
class FaceHandle;
}
namespace FontSupport {
class SystemFont;
struct LogicalFont;
}
namespace SDF {
class SDFDoc;
}
namespace PDF {
namespace Fnt {
class CMap;
}

class FontImpl : public SDF::SharedResource {
public:
    enum Type {
        e_Type1 = 0,
        e_TrueType = 1,
        e_MMType1 = 2,
        e_Type3 = 3,
        e_Type0 = 4,
        e_CIDType0 = 5,
        e_CIDType2 = 6,
    };

    // Number of standard-14 fonts (0 to 13); the number 14 names none.
    static constexpr int kStandardFontCount = 14;
    // Issues recorded in the document's issue log: the embedded program could
    // not be loaded; the embedded program does not fit the font type.
    static constexpr int32_t kProgramNotLoadedIssue = 321;
    static constexpr int32_t kProgramMismatchIssue = 341;

    // The font of the dictionary, of the class its Subtype selects; owned by
    // the caller. Throws on a malformed font.
    static FontImpl* CreateFromSDFObj(SDF::Obj* font_dict);
    // Writes a new standard-14 Type1 font dictionary into `doc` and returns
    // its font; "Not a base14 font" for numbers outside 0 to 13.
    static FontImpl* Create(SDF::SDFDoc& doc, int standard_font);
    // The BaseFont name of standard-14 font `standard_font` (0 to 13).
    static const char* StandardFontName(int standard_font);

    ~FontImpl() override;

    // The font dictionary.
    SDF::Obj* GetSDFObj() const override { return mp_font_dict; }

    virtual int GetType() const = 0;
    virtual bool IsSimple() const { return false; }
    virtual SDF::Obj* GetDescriptor() const { return mp_font_descriptor; }
    // BaseFont as text: a name as it stands, a string in escaped ASCII; "".
    virtual std::string GetName() const;
    // GetName in double quotes for messages, without NULs and with control
    // characters as '?'.
    std::string QuotedName() const;
    // The embedded program's family name, else the descriptor's FontFamily,
    // else "unknown" without a descriptor.
    virtual std::string GetFamilyName() const;
    virtual uint16_t GetUnitsPerEm() const;
    virtual bool IsFixedWidth() const { return (m_flags & 1) != 0; }
    virtual bool IsSerif() const { return (m_flags & 2) != 0; }
    // The Symbolic flag, unless the Nonsymbolic flag is set too.
    virtual bool IsSymbolic() const { return (m_flags & 32) == 0 && (m_flags & 4) != 0; }
    virtual bool IsItalic() const { return (m_flags & 64) != 0; }
    virtual bool IsAllCap() const { return (m_flags & 0x10000) != 0; }
    virtual bool IsForceBold() const { return (m_flags & 0x40000) != 0; }
    virtual bool IsHorizontalMode() const;
    virtual void SetHMode(bool) {}
    // A name of six characters, '+' and more.
    virtual bool IsSubset() const;
    virtual double GetWidth(uint32_t char_code) const;
    virtual double GetMaxWidth() const;
    virtual double GetMissingWidth() const { return m_missing_width; }
    virtual void GetVerticalAdvance(uint32_t cid, double& advance, double& pos_x,
                                    double& pos_y) const;
    // The codes of the embedded face's current charmap.
    virtual CharCodeIterator CharCodeBegin() const;
    virtual CharCodeIterator CharCodeEnd() const;
    // The outline of the glyph named `glyph_name` in the embedded program,
    // unscaled (font units) and mapped through `matrix` when given; true when
    // the glyph is not glyph 0 (whose outline is still delivered).
    virtual bool GetGlyphPath(const char* glyph_name, std::vector<uint8_t>& operators,
                              std::vector<double>& points, bool conics_to_cubics,
                              const Common::Matrix2D* matrix = nullptr) const;
    // The outline of character code `char_code` (or of glyph `char_code`
    // with `code_is_glyph_index`) in font units with the y axis inverted,
    // mapped through `matrix` when given. Operators and points are in the
    // form of the content elements' paths. False when the program lacks the
    // glyph; a font without a usable program draws with its substitute.
    // `glyph_index` (when given) receives the glyph.
    virtual bool GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                              std::vector<double>& points, bool conics_to_cubics,
                              const Common::Matrix2D* matrix = nullptr,
                              bool code_is_glyph_index = false,
                              uint32_t* glyph_index = nullptr) const;
    virtual bool MapToUnicode(uint32_t char_code, UString& out) const;
    virtual bool MapFromUnicode(char16_t unit, uint32_t& char_code) const;
    // The 256 glyph names of a simple font's encoding (null for no name).
    virtual const char* const* GetEncoding() const;
    virtual bool IsEmbedded() const { return m_embedded; }
    // The descriptor's FontName as text, else "".
    virtual std::string GetEmbeddedFontName() const;
    // The program stream that the descriptor's FontFile, FontFile2 or
    // FontFile3 holds (null when the font is not embedded).
    virtual SDF::Obj* GetEmbeddedFont() const;
    // A size hint for the decoded program: Length1 (+ Length2 + Length3 for
    // Type 1 fonts) of the program stream.
    virtual int GetEmbeddedFontBufSize() const;
    virtual double GetAscent() const;
    virtual double GetDescent() const;
    virtual Rect GetBBox() const;
    // 0 to 13 for a standard-14 font, 14 otherwise.
    virtual int GetBase14Type() const { return kStandardFontCount; }
    virtual bool IsCFF() const { return false; }
    virtual Common::Matrix2D GetType3FontMatrix() const { return Common::Matrix2D(); }
    virtual SDF::Obj* GetType3GlyphStream(uint32_t) const { return nullptr; }
    // The descendant font dictionary of a Type0 font.
    virtual SDF::Obj* GetDescendant() const;
    virtual uint32_t MapToCID(uint32_t char_code) const;
    // Reads one character code of a composite font from the `size` bytes at
    // `bytes` (size > 0) by the font's CMap: the code (its bytes big-endian)
    // and its CID; returns the number of bytes the code took (1 to 4).
    virtual uint32_t MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                              uint32_t& cid) const;
    // The embedded program's glyph of a code; false (glyph 0) when unknown.
    virtual bool GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const;
    // The advance of the glyph named `glyph_name` in font units, 0 when none.
    virtual double GetGlyphWidthByName(const char* glyph_name) const;
    // The program's advance of a code in font units, -1 when unknown. Never
    // opens the face.
    virtual double GetBuiltInWidth(uint32_t char_code) const;
    // True when the code draws something (always for Type 3 fonts).
    virtual bool HasGlyphOutline(uint32_t char_code) const;
    // The open face's number of charmaps and a mask of those it has: 1 for
    // (3,1), 2 for (3,0), 4 for (1,0). Both 0 without an open face.
    virtual void GetCharMapInfo(int& count, int& mask) const;
    // Metrics of a glyph in 1000 units per em; -1 without a face. A glyph the
    // program does not have throws.
    virtual double GetGIDHorzAdvance(uint32_t glyph_index) const;
    virtual double GetGIDVertAdvance(uint32_t glyph_index) const;
    virtual double GetGIDDescender(uint32_t glyph_index) const;
    // Reads the font descriptor of the dictionary (see ReadFontDescriptorFrom).
    virtual void ReadFontDescriptor();
    // Loads the substitute metrics of a non-embedded font; the descriptor
    // dictionary filled, or null.
    virtual SDF::Obj* InitSubstFontDescriptor();
    virtual double GetSubstGlyphWidth(uint32_t char_code) const;
    // Opens the embedded program in FreeType once; false (and issue 321, the
    // font no longer embedded, and a drawing problem that names the reason)
    // when it cannot be loaded or its face has no glyph outlines.
    virtual bool LoadEmbeddedFace() const;

    // The glyph-index-map pair the composite-font code stores.
    void SetGIDMap(int32_t first, int32_t second) {
        m_gid_map[0] = first;
        m_gid_map[1] = second;
    }
    const int32_t* GetGIDMap() const { return m_gid_map; }
    // Serialises work on this font (glyph outline extraction).
    std::recursive_mutex& GetFontMutex() const { return m_mutex; }

    // The installed system font that stands in for this font (font
    // substitution when no configured file serves it). LoadGdiFont makes it
    // from MatchGdiFont's logical font; false when no installed font can be
    // made. The other operations answer from it: a descriptor filled with its
    // metrics in 1000-unit glyph space (null without a font or a font
    // dictionary), the advance of a character (0 on failure), and the
    // outline of a character (or of a glyph in glyph-id mode) fitted to the
    // width of `width_code`, y inverted; a character the system font lacks
    // is drawn from an installed font like it that has the character
    // (GetFallbackFont). Call under the font mutex.
    bool LoadGdiFont() const;
    bool MatchGdiFont(FontSupport::LogicalFont& logfont, uint8_t& charset) const;
    SDF::Obj* GdiInitFontDescriptor();
    int32_t GetGdiGlyphWidth(uint32_t character) const;
    bool GetGdiGlyphPath(uint32_t character, int32_t width_code, std::vector<uint8_t>& operators,
                         std::vector<double>& points, bool conics_to_cubics) const;
    // The system font made by LoadGdiFont (null before or when it failed).
    const FontSupport::SystemFont* GetGdiFont() const { return m_gdi_font.get(); }
    // The system font that draws `character` for this font: the one made by
    // LoadGdiFont when it has the character, else an installed font of the
    // same kind that has it; null when no installed font has it. Call under
    // the font mutex.
    const FontSupport::SystemFont* GetFallbackFont(uint32_t character) const;
    void ReleaseGdiFont() const;

    // What kept this font's text from being drawn as the document means it,
    // each told once for the font: true and the next text not told yet
    // ("font ... is drawn with a substitute ...", "no font can draw ..."),
    // false when every one was told. `about` names the kind of problem and
    // the font's name, for callers that tell a problem once for all fonts of
    // one name (a document may make a new font object for each page).
    virtual bool TakeDrawingProblem(std::string& text, std::string& about) const;
    bool TakeDrawingProblem(std::string& text) const {
        std::string about;
        return TakeDrawingProblem(text, about);
    }

    // Opens face `face_index` of the `size` bytes at `bytes` into `face`.
    // With `size_request` the face is sized so that outlines come in font
    // units x 256; the flag is cleared when the face's em is too large for
    // that. False for no bytes; FreeType errors throw FreeTypeException.
    static bool OpenFTFace(const uint8_t* bytes, size_t size, long face_index,
                           std::unique_ptr<FT::FaceHandle>& face, bool& size_request);

protected:
    // A font with no dictionary (for fonts made in memory).
    FontImpl();
    // Stores the dictionary and reads its descriptor.
    explicit FontImpl(SDF::Obj* font_dict);

    // Reads the FontDescriptor entry of `dict`: flags, missing width, ascent
    // (0 keeps 950), descent (0 keeps -350, a positive one is negated), the
    // normalised FontBBox, and whether a program is embedded.
    void ReadFontDescriptorFrom(SDF::Obj* dict);
    // Records `code` with the font dictionary in its document's issue log.
    void LogIssue(int32_t code) const;
    // The descriptor's FontFile3 is a bare CFF program (Type1C or
    // CIDFontType0C).
    bool HasCFFProgram() const;
    // The open face (null when none); call under the font mutex.
    FT::FaceHandle* GetFace() const { return m_font_face.get(); }

    // Font substitution for fonts without a usable program. LoadSubstFont
    // decides the substitute once (call under the font mutex), in this
    // order: a registered font file for the font's name, the configured file
    // of the font's CID ordering, the installed program of a standard font,
    // the system font, and else the standard font of StandInStandardType
    // (its installed program draws, its built-in metrics measure). A composite
    // font without /CIDSystemInfo /Ordering counts as of the identity one.
    void LoadSubstFont() const;
    // The standard font that measures and draws this font when no installed
    // font stands in: the font's own standard font, or the one its name
    // names; else Courier, Times or Helvetica as the flags say, bold and
    // italic as the flags, the descriptor's /FontWeight and the name say.
    int StandInStandardType() const;
    // State 1: opens face `face_index` of the font file `path`; false when it
    // does not open.
    bool OpenSubstFile(const UString& path, int32_t face_index) const;
    // Opens the installed program of standard type `type` into m_std_face,
    // or without one the copy in the SDK's resources; false when neither
    // can be opened.
    bool OpenStandardProgram(int type) const;
    // The outline of glyph `name` of the standard program in m_std_face, in
    // 1000 units per em, y inverted, squeezed horizontally when its advance
    // is wider than `width`. No name or "space": true, nothing drawn.
    bool GetStandardProgramGlyph(const char* name, double width, std::vector<uint8_t>& operators,
                                 std::vector<double>& points, bool conics_to_cubics) const;
    // The units the glyph names of a simple font's encoding give a code,
    // without its ToUnicode map; false (the base's answer) when none.
    virtual bool MapEncodingToUnicode(uint32_t char_code, char16_t* buffer, int size,
                                      int& count) const;
    // Writes the outline of the glyph loaded in `face`'s slot; false when
    // there is none. A glyph that is not an outline throws.
    static bool DecomposeLoadedGlyph(const FT::FaceHandle& face, std::vector<uint8_t>& operators,
                                     std::vector<double>& points, bool conics_to_cubics);
    // The descriptor that substitute metrics are written into: the font's
    // own, or a new indirect one entered in the font dictionary (null without
    // a font dictionary in a document).
    SDF::Obj* SubstDescriptorToFill();
    // The outline of a code drawn with the substitute, mapped through
    // `matrix` when given; units per em of the substitute (the configured
    // file's own, else 1000).
    bool GetSubstGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                           std::vector<double>& points, bool conics_to_cubics,
                           const Common::Matrix2D* matrix) const;
    uint16_t GetSubstituteUnitsPerEm() const;
    // Keeps the first problem that kept a glyph from being drawn, for
    // TakeDrawingProblem. Call under the font mutex.
    void NoteDrawingProblem(const std::string& text) const;
    // Notes that the embedded program has no glyph for a simple font's code
    // (one that is neither a space nor a control code, nor named .notdef).
    void NoteMissingGlyph(uint32_t char_code) const;
    // Notes that the embedded program cannot be used (`reason` says why) and
    // that a substitute draws the font. Call under the font mutex.
    void NoteUnreadableProgram(const std::string& reason) const;
    // Notes that a composite font's codes are glyph numbers of the program
    // that could not be read, so that no font can draw them: folded into the
    // note of the unreadable program while that is not told yet.
    void NoteGlyphsOfUnreadableProgram() const;
    // Notes that no installed font has `character` (not a control
    // character) of this font.
    void NoteUndrawableCharacter(uint32_t character) const;
    // Notes that the glyph name the encoding gives a simple font's code has
    // no Unicode value, so that the stand-in draws `character` (the code
    // itself) in its place. Names that say nothing (none, ".notdef") are
    // not noted.
    void NoteUnknownGlyphName(uint32_t char_code, uint32_t character) const;
    // For a CID-keyed CFF program inside OpenType whose font dictionaries
    // carry a FontMatrix that scales their glyphs: sizes the face so that
    // their outlines come in font units x 256 too, or, where other glyphs
    // keep the Top DICT's scale, records the factors that put them right.
    // Call with the face just opened.
    void SettleFontDictScales() const;
    // The factor the outline (`metrics` false) or the unscaled metrics of
    // glyph `glyph` are multiplied by; 1 for most programs.
    double FontDictFactor(uint32_t glyph, bool metrics) const;
    // The encoding's glyph name of a simple font's code, null when none.
    const char* EncodingGlyphName(uint32_t char_code) const;
    // The character a composite font's stand-in draws for `character` in
    // vertical writing: its vertical presentation form when the font that
    // draws the character has that form too, else the character.
    uint32_t VerticalSubstCharacter(uint32_t character) const;

    mutable std::recursive_mutex m_mutex;
    // The decoded program; the face reads it in place.
    mutable std::vector<uint8_t> m_program;
    mutable std::unique_ptr<FT::FaceHandle> m_font_face;
    // The units per em of m_font_face plus one once read (0 before, and
    // again when the face goes): text asks for it on every run.
    mutable std::atomic<uint32_t> m_face_units_per_em{0};
    // The face was sized so that outlines come in font units x 256.
    mutable bool m_scaled_face = false;
    // A CID-keyed CFF program inside OpenType whose font dictionaries scale
    // their glyphs with a FontMatrix of their own (SettleFontDictScales):
    // the font dictionary of each glyph, and for each dictionary the factor
    // its outlines and its unscaled metrics are multiplied by. Empty for
    // every other program.
    mutable std::vector<uint16_t> m_font_dict_of_glyph;
    mutable std::vector<double> m_font_dict_outline_factor;
    mutable std::vector<double> m_font_dict_metric_factor;
    mutable std::string m_name_text;
    mutable std::string m_family_text;
    // Substitution: 0 not decided, 1 a registered or configured font file
    // (m_subst_face), 2 system font (or, without one, the standard font
    // m_subst_std_type, 14 until chosen), 3 the installed program of a
    // standard font (m_std_face).
    static constexpr int kSubstFile = 1;
    static constexpr int kSubstSystemFont = 2;
    static constexpr int kSubstStandard = 3;
    mutable int m_subst_state = 0;
    mutable int m_subst_std_type = kStandardFontCount;
    // The font file standing in (substitution state 1), shared with other
    // fonts of the same file (FontSupport/SharedFaceFiles.h).
    mutable std::shared_ptr<FT::FaceHandle> m_subst_face;
    // The system font standing in (substitution state 2).
    mutable std::unique_ptr<FontSupport::SystemFont> m_gdi_font;
    // Installed fonts that draw the characters m_gdi_font lacks, and which
    // of them draws each character asked for so far (-1: none has it).
    mutable std::vector<std::unique_ptr<FontSupport::SystemFont>> m_fallback_fonts;
    mutable std::unordered_map<uint32_t, int> m_fallback_of;
    // The problems noted (the unreadable program, and the first glyph that
    // nothing could draw), each with what it is about, how many of them were
    // told, and whether a glyph problem is among them.
    struct DrawingProblem {
        std::string text;
        std::string about;
    };
    mutable std::vector<DrawingProblem> m_drawing_problems;
    mutable size_t m_drawing_problems_told = 0;
    // How many of them are not told yet, read without the font mutex.
    mutable std::atomic<size_t> m_drawing_problems_untold{0};
    mutable bool m_glyph_problem_noted = false;
    // The embedded program could not be used: the font's codes mean glyphs
    // of a program that is gone.
    mutable bool m_program_unreadable = false;
    // Why, and where its note stands among m_drawing_problems.
    mutable std::string m_unreadable_reason;
    mutable size_t m_unreadable_problem = SIZE_MAX;
    // The installed standard program standing in (state 3, and state 2
    // without a system font), shared like m_subst_face.
    mutable std::shared_ptr<FT::FaceHandle> m_std_face;

    SDF::Obj* mp_font_dict = nullptr;
    SDF::Obj* mp_font_descriptor = nullptr;
    // The ToUnicode CMap, read on first use by the font kinds that use it.
    mutable std::unique_ptr<Fnt::CMap> m_tounicode;
    mutable bool m_tounicode_read = false;
    int32_t m_flags = 0;
    mutable bool m_embedded = false;
    double m_missing_width = 0;
    double m_ascent = 950;
    double m_descent = -350;
    Rect m_bbox;

private:
    double GIDMetric(uint32_t glyph_index, int which) const;

    int32_t m_gid_map[2] = {0, 0};
};

} // namespace PDF
} // namespace vqz
