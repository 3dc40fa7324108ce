// The operations of FontImpl that work on the embedded font program: finding
// the program stream that fits the font type, loading it into a FreeType face
// once per font, and turning glyphs into outlines and metrics.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeWhiteSpace.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "FontSupport/GlyphOutlineSink.h"
#include "PDF/Font/CFFFontMatrices.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/SubstCharacter.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

using FT::FaceHandle;
using FontSupport::GlyphOutlineSink;

// Largest decoded program read into memory: far above real programs (large
// CJK fonts run to some tens of MB), low enough that a hostile stream cannot
// exhaust memory.
constexpr uint64_t kMaxProgramBytes = uint64_t{128} << 20;
// Read chunks: at least the size hint plus some slack, at most this.
constexpr size_t kMaxReadChunk = size_t{1} << 20;
// The slack makes a correct size hint end in one read: ReadProgram stops at the first read that
// comes back shorter than the chunk, and a chunk of exactly the program's size would need a
// second, empty read to find the end.
constexpr size_t kReadSlack = 2000;
// A scaled face puts one em at 4 x em pixels; FreeType keeps pixels per em
// in 16 bits, so larger ems stay unscaled.
constexpr uint32_t kMaxScaledEm = 0xFFFF / 4;
// Outlines of a scaled face come in font units x 256.
constexpr double kScaledUnit = 1.0 / 256.0;

// Scaled loads leave hinting on, which is why they can fail with a bytecode error; the unscaled
// flags turn it off and give whole font units.
constexpr int32_t kScaledLoad = FT::e_load_no_bitmap;
constexpr int32_t kUnscaledLoad = FT::e_load_no_scale | FT::e_load_no_hinting | FT::e_load_no_bitmap;
constexpr int32_t kMetricsLoad = kUnscaledLoad | FT::e_load_ignore_global_advance_width;

// The values index kFunctions in GIDMetric, so the order here and there must stay the same.
enum Metric { e_horz_advance, e_vert_advance, e_descender };

// The sfnt table of a CFF program: 'CFF '.
constexpr uint32_t kCFFTableTag = 0x43464620;
// FontMatrix scales this close are the same.
constexpr double kScaleTolerance = 1e-9;
// Ratios of the ems of a CFF program that are put right; beyond them the
// matrices are taken to be broken.
constexpr double kMinEmRatio = 1e-4;
constexpr double kMaxEmRatio = 1e5;
// Scaled faces load with this 16.16 factor from font units to 26.6 pixels:
// font units x 256.
constexpr double kScaledFactor = 256.0 * 65536.0;

// GetGlyphPath uses this range to tell a failing hinting program, where an unhinted load is worth
// trying, from errors that end the request.
bool IsBytecodeError(int error) {
    return error >= FT::e_err_first_bytecode && error <= FT::e_err_last_bytecode;
}

// Whether a program entry fits the font type.
bool ProgramFits(const char* entry, const char* subtype, int type) {
    const bool type1 = type == FontImpl::e_Type1 || type == FontImpl::e_MMType1;
    const bool truetype = type == FontImpl::e_TrueType || type == FontImpl::e_CIDType2;
    // FontFile and FontFile2 settle the matter by themselves; the subtype counts only for
    // FontFile3, and a missing one fits no font type.
    if (std::strcmp(entry, "FontFile") == 0)
        return type1;
    if (std::strcmp(entry, "FontFile2") == 0)
        return truetype;
    if (subtype == nullptr)
        return false;
    if (std::strcmp(subtype, "Type1") == 0 || std::strcmp(subtype, "Type1C") == 0)
        return type1;
    if (std::strcmp(subtype, "TrueType") == 0)
        return truetype;
    // OpenType can wrap either TrueType or CFF outlines, so it is accepted for simple and CID
    // fonts alike and ruled out only for the three types named here.
    if (std::strcmp(subtype, "OpenType") == 0)
        return type != FontImpl::e_MMType1 && type != FontImpl::e_Type3 &&
               type != FontImpl::e_Type0;
    if (std::strcmp(subtype, "CIDFontType0C") == 0)
        return type == FontImpl::e_CIDType0;
    return false;
}

// A stream's integer entry, 0 when absent or not a number; kept within int.
int64_t LengthEntry(SDF::Obj* stream, const char* key) {
    SDF::Obj* value = DirectEntry(stream, key);
    if (value == nullptr || !value->IsNumber())
        return 0;
    return static_cast<int64_t>(std::clamp(value->GetNumber(), 0.0, double{INT_MAX}));
}

// Reads the whole decoded program in chunks; throws past kMaxProgramBytes.
void ReadProgram(Filters::Filter& stream, size_t chunk, std::vector<uint8_t>& out) {
    Filters::FilterReader reader(stream);
    out.clear();
    for (;;) {
        const size_t have = out.size();
        // The test comes before each read, so the buffer can grow at most one chunk past the limit
        // before the next pass throws.
        VQZ_CHECK(have <= kMaxProgramBytes, "The embedded font program is too large");
        out.resize(have + chunk);
        const uint64_t got = reader.Read(out.data() + have, chunk);
        out.resize(have + static_cast<size_t>(got));
        // A short read marks the end of the stream. A program whose size is an exact multiple of
        // the chunk takes one more pass, which reads 0 bytes and stops here.
        if (got < chunk)
            return;
    }
}

// The caller passes its own line so that the exception points at the place of the failure. As the
// function never returns, the switch case that calls it needs no break.
[[noreturn]] void ThrowNotOutline(int line) {
    throw Common::Exception("glyf->format == FT_GLYPH_FORMAT_OUTLINE", line, "FontImpl",
                            "vqz::PDF::FontImpl::GetGlyphPath", "We don't have an outline at all",
                            0);
}

} // namespace

// Works on the glyph that the last LoadGlyph left in the face's slot, so the caller must keep
// holding the FreeType lock from that load until this returns. Output goes to the two vectors,
// which the callers clear beforehand. A slot that holds something other than an outline throws,
// while an empty slot or a failed decomposition returns false.
bool FontImpl::DecomposeLoadedGlyph(const FaceHandle& face, std::vector<uint8_t>& operators,
                     std::vector<double>& points, bool conics_to_cubics) {
    GlyphOutlineSink sink(operators, points, conics_to_cubics);
    int error = 0;
    switch (face.DecomposeSlot(sink, error)) {
    case FaceHandle::DecomposeResult::e_ok:
        // Closes the last contour. It is added even when the glyph has no contours, so a blank
        // glyph such as a space still yields an operator; HasGlyphOutline allows for that.
        operators.push_back(FontSupport::e_closepath);
        return true;
    case FaceHandle::DecomposeResult::e_not_outline:
        ThrowNotOutline(__LINE__);
    case FaceHandle::DecomposeResult::e_no_glyph:
    case FaceHandle::DecomposeResult::e_failed:
        break;
    }
    return false;
}

// Returns null only for a font that is not marked as embedded. An embedded font without a
// descriptor or without any program stream throws, and LoadEmbeddedFace turns that into a failed
// load.
SDF::Obj* FontImpl::GetEmbeddedFont() const {
    if (!m_embedded)
        return nullptr;
    if (mp_font_descriptor == nullptr)
        throw Common::Exception("mp_font_descriptor", __LINE__, "FontImpl",
                                "vqz::PDF::FontImpl::GetEmbeddedFont", "Missing FontDescriptor.",
                                0);
    SDF::Obj* stm = nullptr;
    const char* entry = nullptr;
    // The first key that holds a stream wins, in this order; a key with a value of another kind is
    // passed over as if absent.
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        SDF::Obj* value = mp_font_descriptor->FindObj(key);
        value = value != nullptr ? value->GetDirectObj() : nullptr;
        if (value != nullptr && value->IsStream()) {
            stm = value;
            entry = key;
            break;
        }
    }
    if (stm == nullptr) {
        LogIssue(kProgramMismatchIssue);
        throw Common::Exception("stm", __LINE__, "FontImpl", "vqz::PDF::FontImpl::GetEmbeddedFont",
                                "Embedded font not found", 0);
    }
    const char* subtype = nullptr;
    if (std::strcmp(entry, "FontFile3") == 0) {
        SDF::Obj* value = stm->Get("Subtype")->second;  // a required key
        value = value != nullptr ? value->GetDirectObj() : nullptr;
        subtype = value != nullptr && value->IsName() ? value->GetName() : nullptr;
    }
    // A mismatch is only logged. The stream is still returned, and whether it can be used is left
    // to FreeType, which recognizes the format from the bytes and not from the key.
    if (!ProgramFits(entry, subtype, GetType()))
        LogIssue(kProgramMismatchIssue);
    return stm;
}

// The result is only a hint for the read chunk, taken from what the stream dictionary declares.
// Type 1 programs are declared in three parts: lengths of 1200, 30000 and 532 give 31732. Other
// programs use Length1 alone, and 0 means that no size is known.
int FontImpl::GetEmbeddedFontBufSize() const {
    SDF::Obj* stm = GetEmbeddedFont();
    if (stm == nullptr)
        return 0;
    int64_t size = LengthEntry(stm, "Length1");
    if (GetType() == e_Type1 || GetType() == e_MMType1)
        size += LengthEntry(stm, "Length2") + LengthEntry(stm, "Length3");
    // Each entry is at most INT_MAX, so the 64-bit sum of three cannot overflow; it is cut back to
    // int only here.
    return static_cast<int>(std::min<int64_t>(size, INT_MAX));
}

// size_request goes both ways: the caller sets it to ask for a scaled face, and it comes back
// false when the em is too large for one. Empty input returns false without an exception, while
// FreeType errors throw. The bytes must outlive the face, because FreeType reads a memory font in
// place.
bool FontImpl::OpenFTFace(const uint8_t* bytes, size_t size, long face_index,
                          std::unique_ptr<FT::FaceHandle>& face, bool& size_request) {
    face.reset();
    if (bytes == nullptr || size == 0)
        return false;
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    if (!library)
        throw FT::FreeTypeException("FT::gl_ft_lib", __LINE__, "FontImpl",
                                    "vqz::PDF::FontImpl::OpenFTFace",
                                    "The FreeType library is not initialized", 0);
    FT::FreeTypeLockGuard lock(FT::GetFreeTypeLock());
    int error = 0;
    face = FaceHandle::OpenMemory(library->GetHandle(), bytes, size, face_index, error);
    if (!face)
        throw FT::FreeTypeException("FT_Open_Face( FT::gl_ft_lib->get(), &args, face_index, aface)",
                                    __LINE__, "FontImpl", "vqz::PDF::FontImpl::OpenFTFace",
                                    "FreeType error", error);
    if (!size_request)
        return true;
    // A face that states no em gets the height from descender to ascender instead, and 1000 if
    // that is not positive either, so the resolution below is never 0.
    int64_t em = face->GetUnitsPerEm();
    if (em == 0)
        em = int64_t{face->GetAscender()} - face->GetDescender();
    if (em <= 0)
        em = 1000;
    if (em > kMaxScaledEm) {
        size_request = false;
        return true;
    }
    // The nominal size is in 1/64 points and there are 72 points to the inch, so a size of 72 at
    // this resolution comes to em x 256 units of 1/64 pixel. For an em of 1000 that is 256000, or
    // 4000 pixels, which makes one font unit 256 outline units.
    const uint32_t resolution = static_cast<uint32_t>(em) * 256;
    error = face->RequestNominalSize(72, 72, resolution, resolution);
    if (error != 0) {
        // The face is dropped before the throw so that the caller is not left holding one without
        // the size it asked for.
        face.reset();
        throw FT::FreeTypeException("FT_Request_Size(*aface, &req)", __LINE__, "FontImpl",
                                    "vqz::PDF::FontImpl::OpenFTFace", "FreeType error", error);
    }
    return true;
}

// Does the work once, on first use. Success leaves m_font_face set and later calls return at once;
// failure clears m_embedded, so it is final and the font goes on with its substitute. Errors
// derived from std::exception are caught here and end up as the text of one note. The mutex is
// recursive because the callers already hold it.
bool FontImpl::LoadEmbeddedFace() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_font_face)
        return true;
    if (!m_embedded)
        return false;
    bool loaded = false;
    std::string reason;
    try {
        SDF::Obj* stm = nullptr;
        // The inner try only words the reason for a missing stream and rethrows; the last handler
        // below keeps a reason that is already set.
        try {
            stm = GetEmbeddedFont();
        } catch (const std::exception& e) {
            reason = std::string("its descriptor holds no usable program stream (") + e.what() + ")";
            throw;
        }
        int64_t hint = GetEmbeddedFontBufSize();
        // With no declared size, twice the encoded length is the guess for the decoded one: 30000
        // raw bytes give a hint of 60000. The cap comes before the doubling so that a huge length
        // cannot overflow.
        if (hint == 0)
            hint = static_cast<int64_t>(std::min<uint64_t>(stm->GetRawStreamLength(), kMaxProgramBytes)) * 2;
        // A hint of 50000 gives a chunk of 52000, so a program of that size is read in one pass.
        // Larger programs are read in steps of kMaxReadChunk.
        const size_t chunk = static_cast<size_t>(
            std::clamp<int64_t>(hint + static_cast<int64_t>(kReadSlack), 128, kMaxReadChunk));
        std::unique_ptr<Filters::Filter> data = stm->GetDecodedStream();
        ReadProgram(*data, chunk, m_program);
        m_scaled_face = true;
        if (m_program.empty()) {
            reason = "it is empty";
        } else {
            bool scaled = true;
            loaded = OpenFTFace(m_program.data(), m_program.size(), 0, m_font_face, scaled);
            // OpenFTFace may have turned scaling down, and the flag has to be stored before
            // SettleFontDictScales, which reads it.
            m_scaled_face = scaled;
            // A face without glyph outlines draws nothing.
            if (loaded && m_font_face->GetGlyphCount() == 0) {
                reason = "it has no glyphs";
                loaded = false;
            } else if (loaded && !m_font_face->IsScalable()) {
                reason = "it has no glyph outlines";
                loaded = false;
            }
            // Runs after OpenFTFace has returned and released the FreeType lock, since
            // SettleFontDictScales takes that lock itself.
            if (loaded)
                SettleFontDictScales();
        }
    } catch (const FT::FreeTypeException& e) {
        // A code of 0 means that the error did not come from a FreeType call, as when the library
        // is not initialized, so the exception's own message is used.
        reason = e.GetErrorCode() != 0 ? FT::ErrorText(e.GetErrorCode()) : e.GetMessage();
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
    } catch (const std::exception& e) {
        // SDK errors (the stream's filters, its size): the program is not
        // used.
        if (reason.empty())
            reason = e.what();
    }
    if (!loaded) {
        // The face goes before the bytes it reads from. A face that opened but has no glyphs or no
        // outlines is dropped here as well.
        m_font_face.reset();
        m_face_units_per_em.store(0, std::memory_order_release);
        // From here on GetEmbeddedFont returns null and LoadEmbeddedFace returns false at once, so
        // the stream is not read again and the note is not repeated.
        m_embedded = false;
        m_program.clear();
        m_program.shrink_to_fit();
        LogIssue(kProgramNotLoadedIssue);
        NoteUnreadableProgram(reason.empty() ? "FreeType cannot open it" : reason);
    }
    return loaded;
}

// Turns a code, or a glyph index if code_is_glyph_index is set, into an outline in font units,
// passed through the matrix if there is one. Without a usable program the substitute font answers,
// and glyph_index then stays 0. The mutex is held throughout because the face has a single glyph
// slot and m_scaled_face can change on the way.
bool FontImpl::GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                            std::vector<double>& points, bool conics_to_cubics,
                            const Common::Matrix2D* matrix, bool code_is_glyph_index,
                            uint32_t* glyph_index) const {
    if (glyph_index != nullptr)
        *glyph_index = 0;
    operators.clear();
    points.clear();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return GetSubstGlyphPath(char_code, operators, points, conics_to_cubics, matrix);

    uint32_t glyph = char_code;
    if (!code_is_glyph_index && !GetGlyphIndex(char_code, glyph))
        return false;
    // Glyph 0 is still drawn; the note only reports it. An index passed in directly may be 0 on
    // purpose and is not reported.
    if (glyph == 0 && !code_is_glyph_index && IsSimple())
        NoteMissingGlyph(char_code);
    FaceHandle& face = *m_font_face;
    // Rejects an index beyond the program's glyphs before FreeType sees it, and before glyph_index
    // is set.
    if (glyph >= face.GetGlyphCount())
        return false;
    if (glyph_index != nullptr)
        *glyph_index = glyph;
    // A glyph that FreeType scales at another em than the face's own is not
    // hinted: the hints would be fitted at that em's size.
    const double factor = FontDictFactor(glyph, false);
    const int32_t hinting = factor != 1 ? FT::e_load_no_hinting : 0;
    {
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        int error = face.LoadGlyph(glyph, (m_scaled_face ? kScaledLoad : kUnscaledLoad) | hinting);
        if (error != 0 && m_scaled_face && IsBytecodeError(error)) {
            // The hinting program fails: this font's outlines come unhinted,
            // in font units, from now on.
            m_scaled_face = false;
            error = face.LoadGlyph(glyph, kUnscaledLoad);
        }
        if (error != 0 || !DecomposeLoadedGlyph(face, operators, points, conics_to_cubics))
            return false;
    }
    // A point 500 font units out comes from a scaled face as 128000, and 128000 / 256 is 500
    // again. Points from an unscaled face with no matrix and a factor of 1 are already final and
    // skip the pass.
    if (m_scaled_face || matrix != nullptr || factor != 1)
        FontSupport::TransformGlyphPoints(points, (m_scaled_face ? kScaledUnit : 1.0) * factor,
                                          matrix);
    return true;
}

// Needs an open face and a settled m_scaled_face, with m_mutex held by the caller. The tables are
// cleared first, so each early return leaves them empty and FontDictFactor answers 1 for every
// glyph.
void FontImpl::SettleFontDictScales() const {
    m_font_dict_of_glyph.clear();
    m_font_dict_outline_factor.clear();
    m_font_dict_metric_factor.clear();
    FaceHandle& face = *m_font_face;
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
    if (!face.IsSfnt() || !face.HasCIDKeyedProgram())
        return;
    std::vector<uint8_t> table;
    Fnt::CFFFontMatrices matrices;
    if (!face.GetSfntTable(kCFFTableTag, table) ||
        !Fnt::ReadCFFFontMatrices(table.data(), table.size(), matrices))
        return;
    // FreeType scales the glyphs of a font dictionary whose own FontMatrix
    // changes the scale as if the face's em were the one of the Top DICT's
    // matrix, so that they come out `ratio` times too small.
    const double ratio = face.GetUnitsPerEm() * matrices.top_scale;
    // The range is tested as a negated condition so that a ratio that is not a number is turned
    // down too.
    if (std::fabs(ratio - 1) < kScaleTolerance || !(ratio > kMinEmRatio && ratio < kMaxEmRatio))
        return;
    const size_t dicts = matrices.font_dict_scales.size();
    std::vector<bool> rescaled(dicts, false), used(dicts, false);
    for (size_t i = 0; i < dicts; ++i) {
        const double scale = matrices.font_dict_scales[i];
        // A dictionary with a scale of 1 adds nothing to the top matrix, and one with a scale of 0
        // or less has nothing usable; both keep a factor of 1.
        rescaled[i] = scale > 0 && std::fabs(scale - 1) > kScaleTolerance;
    }
    // Both answers are taken over the glyphs and not over the dictionaries, so a dictionary that
    // no glyph uses cannot prevent the resizing below. The dictionary numbers serve as indexes
    // without a check, here and in FontDictFactor, and must be below dicts.
    bool any = false, all = true;
    for (const uint16_t dict : matrices.font_dict_of_glyph) {
        any = any || rescaled[dict];
        all = all && rescaled[dict];
    }
    if (!any)
        return;
    m_font_dict_of_glyph = std::move(matrices.font_dict_of_glyph);
    m_font_dict_metric_factor.assign(dicts, 1);
    for (size_t i = 0; i < dicts; ++i)
        if (rescaled[i])
            m_font_dict_metric_factor[i] = ratio;
    // When every glyph is scaled so, the face is sized up by the ratio:
    // their outlines then come in font units x 256, exact and hinted as
    // any other face's. Otherwise their outlines are multiplied by it.
    m_font_dict_outline_factor = m_font_dict_metric_factor;
    // A ratio of 2 requests 33554432, twice kScaledFactor. Once FreeType accepts it, outlines need
    // no factor and theirs go back to 1. The metric factors keep the ratio, because unscaled loads
    // ignore the face's size. If the request fails, outlines are still multiplied.
    if (all && m_scaled_face) {
        const long scale = std::lround(kScaledFactor * ratio);
        if (scale > 0 && face.RequestScales(scale, scale) == 0)
            m_font_dict_outline_factor.assign(dicts, 1);
    }
}

// The size test covers both an empty table, meaning a font that needs no correction, and a glyph
// beyond the table. Outlines and metrics have separate factors because resizing the face corrects
// only scaled loads.
double FontImpl::FontDictFactor(uint32_t glyph, bool metrics) const {
    if (glyph >= m_font_dict_of_glyph.size())
        return 1;
    const uint16_t dict = m_font_dict_of_glyph[glyph];
    return metrics ? m_font_dict_metric_factor[dict] : m_font_dict_outline_factor[dict];
}

void FontImpl::NoteMissingGlyph(uint32_t char_code) const {
    // A code the encoding names .notdef asked for glyph 0 and got it.
    if (m_glyph_problem_noted || Fnt::IsNotdefName(EncodingGlyphName(char_code)))
        return;
    // Spaces and control codes have nothing to draw.
    UString unicode;
    // A code with no Unicode mapping is judged by its own value, so an unmapped 0x20 still counts
    // as a space.
    const bool mapped = MapToUnicode(char_code, unicode) && unicode.GetLength() > 0;
    const uint32_t character =
        mapped ? Fnt::FirstCharacter(unicode.CStr(), static_cast<int>(unicode.GetLength()))
               : char_code;
    if (character <= 0x20 || (character >= 0x7F && character <= 0xA0) || character == 0xAD ||
        (character <= 0xFFFF && IsUnicodeWhiteSpace(static_cast<uint16_t>(character))))
        return;
    // The longest text, with eight hex digits in both places, takes 28 characters and the
    // terminator, so 32 bytes are enough.
    char code[32];
    if (mapped)
        std::snprintf(code, sizeof code, "code 0x%02X (U+%04X)", char_code, character);
    else
        std::snprintf(code, sizeof code, "code 0x%02X", char_code);
    NoteDrawingProblem("font " + QuotedName() + ": its embedded program has no glyph for " +
                       code);
}

// Looks a glyph up by its name in the program and loads it unscaled and unhinted, whatever
// m_scaled_face says, so the points are in font units at once. Unlike the overload for codes, it
// does not turn to the substitute font, and a glyph that fails to load throws.
bool FontImpl::GetGlyphPath(const char* glyph_name, std::vector<uint8_t>& operators,
                            std::vector<double>& points, bool conics_to_cubics,
                            const Common::Matrix2D* matrix) const {
    operators.clear();
    points.clear();
    if (glyph_name == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return false;
    FaceHandle& face = *m_font_face;
    const uint32_t glyph = face.GetNameIndex(glyph_name);
    if (glyph >= face.GetGlyphCount())
        return false;
    {
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        if (face.LoadGlyph(glyph, kUnscaledLoad) != 0)
            throw Common::Exception("false", __LINE__, "FontImpl",
                                    "vqz::PDF::FontImpl::GetGlyphPath", "Failed to load the glyph",
                                    0);
        if (!DecomposeLoadedGlyph(face, operators, points, conics_to_cubics))
            return false;
    }
    if (matrix != nullptr)
        FontSupport::TransformGlyphPoints(points, 1.0, matrix);
    // FreeType answers 0 for a name it does not know, so glyph 0 means not found. The vectors hold
    // that glyph's outline even then, and callers must go by the return value.
    return glyph != 0;
}

// The em is cached as em + 1, which leaves 0 to mean not known yet: 2048 is stored as 2049, and an
// em of 0 as 1. The atomic lets later calls answer without taking the mutex. The substitute's
// value is not cached here.
uint16_t FontImpl::GetUnitsPerEm() const {
    if (const uint32_t known = m_face_units_per_em.load(std::memory_order_acquire))
        return static_cast<uint16_t>(known - 1);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (LoadEmbeddedFace()) {
        if (!m_font_face)
            throw Common::Exception("m_font_face", __LINE__, "FontImpl",
                                    "vqz::PDF::FontImpl::GetUnitsPerEm",
                                    "getting units per em on an invalid face", 0);
        const uint16_t em = m_font_face->GetUnitsPerEm();
        m_face_units_per_em.store(uint32_t{em} + 1, std::memory_order_release);
        return em;
    }
    return GetSubstituteUnitsPerEm();
}

// Gives the metric in thousandths of the em: an advance of 1229 in an em of 2048 comes to about
// 600. Without an embedded face it returns -1, but a glyph index that the face lacks throws, so
// callers have to handle both.
double FontImpl::GIDMetric(uint32_t glyph_index, int which) const {
    static const char* const kFunctions[] = {"vqz::PDF::FontImpl::GetGIDHorzAdvance",
                                             "vqz::PDF::FontImpl::GetGIDVertAdvance",
                                             "vqz::PDF::FontImpl::GetGIDDescender"};
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return -1;
    const FaceHandle& face = *m_font_face;
    double value = 0;
    // A glyph that FreeType scales at another em than the face's comes
    // unscaled in whole units of that em: it is measured on the face sized
    // for it where there is one (in font units x 256), else multiplied back.
    double factor = FontDictFactor(glyph_index, true);
    // A metric factor other than 1 beside an outline factor of 1 shows that SettleFontDictScales
    // resized the face. A scaled load then gives the advance x 256, with the fraction that whole
    // units would lose.
    const bool sized = factor != 1 && m_scaled_face && FontDictFactor(glyph_index, false) == 1;
    if (sized)
        factor = kScaledUnit;
    {
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        // An index out of range is turned into an error code without calling FreeType, so it ends
        // in the same exception as a failed load.
        const int error =
            glyph_index < face.GetGlyphCount()
                ? m_font_face->LoadGlyph(glyph_index, sized ? kScaledLoad | FT::e_load_no_hinting |
                                                                  FT::e_load_ignore_global_advance_width
                                                            : kMetricsLoad)
                : FT::e_err_invalid_argument;
        if (error != 0)
            throw Common::Exception("!error", __LINE__, "FontImpl", kFunctions[which],
                                    "Font does not contain the given glyph index.", error);
        const FaceHandle::GlyphMetrics metrics = face.GetSlotMetrics();
        int16_t ascender = face.GetAscender();
        int16_t descender = face.GetDescender();
        // Without the sfnt tables (bare Type 1 and CFF programs) the face's
        // own ascender and descender stand in.
        if (!face.GetOS2TypoMetrics(ascender, descender))
            face.GetHheaMetrics(ascender, descender);
        // Only the advances take the factor. Without vertical metrics the full height stands in
        // for the vertical advance: an ascender of 880 and a descender of -120 give 1000. The
        // descender is returned as a positive depth.
        if (which == e_horz_advance)
            value = static_cast<double>(metrics.hori_advance) * factor;
        else if (which == e_vert_advance)
            value = face.HasVerticalMetrics() ? static_cast<double>(metrics.vert_advance) * factor
                                              : static_cast<double>(ascender - descender);
        else
            value = std::abs(static_cast<double>(descender));
    }
    // Called once the FreeType lock is released, as GetUnitsPerEm may go through LoadEmbeddedFace.
    // An em of 0 counts as 1000, which avoids a division by zero.
    const uint16_t em = GetUnitsPerEm();
    return value / (em != 0 ? em : 1000) * 1000;
}

double FontImpl::GetGIDHorzAdvance(uint32_t glyph_index) const {
    return GIDMetric(glyph_index, e_horz_advance);
}

double FontImpl::GetGIDVertAdvance(uint32_t glyph_index) const {
    return GIDMetric(glyph_index, e_vert_advance);
}

double FontImpl::GetGIDDescender(uint32_t glyph_index) const {
    return GIDMetric(glyph_index, e_descender);
}

// The width is in font units, not in thousandths of the em as GIDMetric gives it. A null name, an
// unusable program or a failed load returns 0. Glyph 0 is not rejected, so an unknown name gets
// the width of that glyph.
double FontImpl::GetGlyphWidthByName(const char* glyph_name) const {
    if (glyph_name == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return 0;
    FaceHandle& face = *m_font_face;
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
    const uint32_t glyph = face.GetNameIndex(glyph_name);
    if (glyph >= face.GetGlyphCount() || face.LoadGlyph(glyph, kMetricsLoad) != 0)
        return 0;
    return static_cast<double>(face.GetSlotMetrics().hori_advance);
}

// Returns font units, or -1 when there is no answer. It does not load the program itself, so the
// result for the same code can change once another call has opened the face.
double FontImpl::GetBuiltInWidth(uint32_t char_code) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    uint32_t glyph = 0;
    // Only a face that is already open answers.
    if (!IsEmbedded() || !m_font_face || !GetGlyphIndex(char_code, glyph))
        return -1;
    FaceHandle& face = *m_font_face;
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
    if (face.LoadGlyph(glyph, kMetricsLoad) != 0)
        return -1;
    return static_cast<double>(face.GetSlotMetrics().hori_advance);
}

// Type 3 glyphs are drawn by content streams and have no font program to ask, so they count as
// having an outline. For other types the outline is built and thrown away, and more than two
// operators are required so that the lone closepath of a blank glyph does not count. A
// substitute's outline counts too.
bool FontImpl::HasGlyphOutline(uint32_t char_code) const {
    if (GetType() == e_Type3)
        return true;
    std::vector<uint8_t> operators;
    std::vector<double> points;
    GetGlyphPath(char_code, operators, points, false);
    return operators.size() > 2;
}

// Like GetBuiltInWidth, it reports only on a face that is already open. The bits stand for the
// Windows Unicode map (1), the Windows symbol map (2) and the Macintosh Roman map (4), so a font
// with the first and the last gives 5. Other maps add to count but set no bit.
void FontImpl::GetCharMapInfo(int& count, int& mask) const {
    count = 0;
    mask = 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsEmbedded() || !m_font_face)
        return;
    count = m_font_face->GetCharmapCount();
    for (int i = 0; i < count; ++i) {
        const FaceHandle::Charmap map = m_font_face->GetCharmap(i);
        if (map.platform == 3 && map.encoding == 1)
            mask |= 1;
        else if (map.platform == 3 && map.encoding == 0)
            mask |= 2;
        else if (map.platform == 1 && map.encoding == 0)
            mask |= 4;
    }
}

// The iterator gets a plain pointer to the face, and the mutex is released on return, so this
// object must outlive the iteration. Without a face the result is built just like CharCodeEnd, and
// a loop over the codes has nothing to visit.
CharCodeIterator FontImpl::CharCodeBegin() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return CharCodeIterator();
    return CharCodeIterator(m_font_face.get());
}

CharCodeIterator FontImpl::CharCodeEnd() const { return CharCodeIterator(); }

// This version maps no code. Where it is the one called, GetGlyphPath draws from the embedded
// program only by glyph index, and GetBuiltInWidth returns -1.
bool FontImpl::GetGlyphIndex(uint32_t, uint32_t& glyph_index) const {
    glyph_index = 0;
    return false;
}

} // namespace PDF
} // namespace vqz
