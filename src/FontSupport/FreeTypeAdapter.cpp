// The only file of the SDK that includes FreeType's headers (see
// FreeTypeAdapter.h). FreeType reports errors by return codes, so nothing
// crosses its frames; every entry takes the process-wide FreeType lock.
// FreeType is opened, and its library made, when the first face is opened, so
// that runs which draw no text need not load it.
#include "FontSupport/FreeTypeAdapter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_DRIVER_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

#include "Common/Allocator.h"
#include "Common/LibraryRoutines.h"
#include "FontSupport/FreeTypeLock.h"
#include "FontSupport/GlyphOutlineSink.h"

namespace vqz {
namespace FT {

// LoadGlyph passes its flags to FreeType unchanged, so a value that differs has to stop the build
// rather than load glyphs in another mode.
static_assert(e_load_default == FT_LOAD_DEFAULT && e_load_no_scale == FT_LOAD_NO_SCALE &&
              e_load_no_hinting == FT_LOAD_NO_HINTING && e_load_no_bitmap == FT_LOAD_NO_BITMAP &&
              e_load_ignore_global_advance_width == FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH &&
              e_load_linear_design == FT_LOAD_LINEAR_DESIGN);
// GetCharmap hands these tags out and SelectEncoding casts them back to FT_Encoding, with no
// translation table between the two sets.
static_assert(e_enc_unicode == uint32_t{FT_ENCODING_UNICODE} &&
              e_enc_ms_symbol == uint32_t{FT_ENCODING_MS_SYMBOL} &&
              e_enc_adobe_standard == uint32_t{FT_ENCODING_ADOBE_STANDARD} &&
              e_enc_adobe_expert == uint32_t{FT_ENCODING_ADOBE_EXPERT} &&
              e_enc_adobe_custom == uint32_t{FT_ENCODING_ADOBE_CUSTOM} &&
              e_enc_adobe_latin_1 == uint32_t{FT_ENCODING_ADOBE_LATIN_1} &&
              e_enc_apple_roman == uint32_t{FT_ENCODING_APPLE_ROMAN});
// Error codes leave this adapter as plain ints, so the constants callers compare them with must
// equal FreeType's own.
static_assert(e_err_invalid_argument == int{FT_Err_Invalid_Argument} &&
              e_err_invalid_face_handle == int{FT_Err_Invalid_Face_Handle} &&
              e_err_first_bytecode == int{FT_Err_Invalid_Opcode} &&
              e_err_last_bytecode == int{FT_Err_Too_Many_Instruction_Defs});

namespace {

// The functions below reach FreeType as members of Ft(), under the names in this list. A FreeType
// function that is newly called has to be added here as well.
#define FOLIAN_FREETYPE_ROUTINES(X) \
    X(FT_Add_Default_Modules) \
    X(FT_Done_Face) \
    X(FT_Done_Library) \
    X(FT_Get_CID_From_Glyph_Index) \
    X(FT_Get_CID_Is_Internally_CID_Keyed) \
    X(FT_Get_Char_Index) \
    X(FT_Get_CMap_Format) \
    X(FT_Get_Charmap_Index) \
    X(FT_Get_First_Char) \
    X(FT_Get_Font_Format) \
    X(FT_Get_Glyph_Name) \
    X(FT_Get_Name_Index) \
    X(FT_Get_Next_Char) \
    X(FT_Get_Sfnt_Name) \
    X(FT_Get_Sfnt_Name_Count) \
    X(FT_Get_Sfnt_Table) \
    X(FT_Load_Glyph) \
    X(FT_Load_Sfnt_Table) \
    X(FT_New_Face) \
    X(FT_New_Library) \
    X(FT_Open_Face) \
    X(FT_Outline_Decompose) \
    X(FT_Property_Set) \
    X(FT_Request_Size) \
    X(FT_Select_Charmap) \
    X(FT_Set_Char_Size) \
    X(FT_Set_Charmap)

FOLIAN_LIBRARY_ROUTINES(FreeTypeRoutines, Ft, FOLIAN_FREETYPE_ROUTINES, FOLIAN_FREETYPE_SONAME, "FreeType")

// Longest glyph name read from a program.
constexpr FT_UInt kMaxGlyphNameBytes = 2048;

// FreeType calls this and the next two functions through the FT_Memory record filled in
// LibraryHandle::Create, whose user field leads to the allocator kept in LibraryHandle::Impl.
void* Alloc(FT_Memory memory, long size) {
    return static_cast<BasicAllocator*>(memory->user)->Allocate(static_cast<uint64_t>(size));
}

void Free(FT_Memory memory, void* block) {
    static_cast<BasicAllocator*>(memory->user)->Deallocate(block);
}

// FreeType passes the old size, the new size and then the block, while the allocator takes the
// block first.
void* Realloc(FT_Memory memory, long cur_size, long new_size, void* block) {
    return static_cast<BasicAllocator*>(memory->user)
        ->Reallocate(block, static_cast<uint64_t>(cur_size), static_cast<uint64_t>(new_size));
}

// The user pointer is the address of the sink that DecomposeSlot gives to FT_Outline_Decompose.
FontSupport::GlyphOutlineSink& SinkOf(void* user) {
    return *static_cast<FontSupport::GlyphOutlineSink*>(user);
}

// Returning 0 here and in the next three callbacks tells FreeType to go on; any other value would
// end the walk and become its result.
int OutlineMoveTo(const FT_Vector* to, void* user) {
    SinkOf(user).MoveTo(static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
}

int OutlineLineTo(const FT_Vector* to, void* user) {
    SinkOf(user).LineTo(static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
}

int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    SinkOf(user).ConicTo(static_cast<double>(control->x), static_cast<double>(control->y),
                         static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
}

int OutlineCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    SinkOf(user).CubicTo(static_cast<double>(c1->x), static_cast<double>(c1->y),
                         static_cast<double>(c2->x), static_cast<double>(c2->y),
                         static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
}

// The two zeros are the shift and the offset, so the sink receives the coordinates just as the
// outline stores them.
constexpr FT_Outline_Funcs kOutlineFuncs = {OutlineMoveTo, OutlineLineTo, OutlineConicTo,
                                            OutlineCubicTo, 0, 0};

// FreeType's descriptions of its error codes, made from its error list the
// way its error header offers: included once more with the list macros
// defined to write table rows.
struct ErrorDescription {
    int code;
    const char* text;
};
#undef FTERRORS_H_
// Keeps the value and the text of each list entry and drops the symbolic name.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST };
// The include on the next line supplies the initializer: the start macro opens the brace, each
// entry adds a row, and the end macro closes it with the semicolon. That is why none is written
// here.
constexpr ErrorDescription kErrorDescriptions[] =
#include FT_ERRORS_H

} // namespace

// Codes that are not in FreeType's list come out as hexadecimal. The longest such text is 17
// characters plus 8 digits and the terminator, 26 bytes, which fits the buffer.
std::string ErrorText(int error) {
    for (const ErrorDescription& d : kErrorDescriptions)
        if (d.code == error && d.text != nullptr)
            return d.text;
    char text[32];
    std::snprintf(text, sizeof text, "FreeType error 0x%02X", static_cast<unsigned>(error));
    return text;
}

// --- Library ------------------------------------------------------------------

struct LibraryHandle::Impl {
    // The FT_Memory record is allocated from this member and also points at it, so the Impl must
    // stay at one address and the allocator must outlast the library.
    Mallocator allocator;
    FT_Memory memory = nullptr;
    FT_Library library = nullptr;
    int error = 0;  // of the library's creation; it is not tried again

    // Makes FreeType's library on the first call (the caller holds the
    // FreeType lock); 0, or FreeType's error code.
    int Open() {
        // A library that is already open returns 0 here, and a failed first attempt returns its
        // stored code again.
        if (library != nullptr || error != 0)
            return error;
        // FT_New_Library makes a library without any font drivers. Until FT_Add_Default_Modules
        // has run, no font format could be opened.
        error = Ft().FT_New_Library(memory, &library);
        if (error != 0) {
            // Keeps the destructor from closing a library that was never made.
            library = nullptr;
            return error;
        }
        Ft().FT_Add_Default_Modules(library);
        // The CFF driver draws with the Adobe engine, which FreeType also uses
        // by default; setting it keeps the choice independent of the build.
        FT_UInt engine = FT_HINTING_ADOBE;
        Ft().FT_Property_Set(library, "cff", "hinting-engine", &engine);
        return 0;
    }

    // Runs when the last owner lets go, which may be a face that outlived its LibraryHandle. The
    // library is closed before its memory record is given back, because FreeType frees its own
    // blocks through that record.
    ~Impl() {
        FreeTypeLockGuard lock(GetFreeTypeLock());
        if (library != nullptr)
            Ft().FT_Done_Library(library);
        if (memory != nullptr)
            allocator.Deallocate(memory);
    }
};

LibraryHandle::LibraryHandle(std::shared_ptr<Impl> impl) : mp_impl(std::move(impl)) {}

LibraryHandle::~LibraryHandle() = default;

// Prepares only the memory record and makes no FreeType call. Success here therefore does not show
// that FreeType can be used; that error first appears when a face is opened.
std::unique_ptr<LibraryHandle> LibraryHandle::Create(int& error) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    auto impl = std::make_shared<Impl>();
    impl->memory = static_cast<FT_Memory>(impl->allocator.Allocate(sizeof(FT_MemoryRec_)));
    if (impl->memory == nullptr) {
        error = FT_Err_Out_Of_Memory;
        return nullptr;
    }
    // All four fields of the record are set by hand, since the allocation is raw storage that no
    // constructor has filled.
    impl->memory->user = &impl->allocator;
    impl->memory->alloc = Alloc;
    impl->memory->free = Free;
    impl->memory->realloc = Realloc;
    error = 0;
    return std::unique_ptr<LibraryHandle>(new LibraryHandle(std::move(impl)));
}

// --- Face ---------------------------------------------------------------------

struct FaceHandle::Impl {
    // Released after the face: FreeType's library must outlive its faces.
    std::shared_ptr<LibraryHandle::Impl> library;
    // Stays null until a face has opened, which is how the destructor knows whether there is one
    // to close.
    FT_Face face = nullptr;

    // The body closes the face first; the library member is released only afterwards, and that may
    // close the library too. The lock makes it possible to drop a handle while another thread is
    // using FreeType.
    ~Impl() {
        FreeTypeLockGuard lock(GetFreeTypeLock());
        if (face != nullptr)
            Ft().FT_Done_Face(face);
    }
};

FaceHandle::FaceHandle(std::unique_ptr<Impl> impl) : mp_impl(std::move(impl)) {}

// Defined in this file because Impl is only complete here.
FaceHandle::~FaceHandle() = default;

// FreeType reads from `data` in place and makes no copy, so the caller must keep the buffer alive
// and unchanged until the handle is gone.
std::unique_ptr<FaceHandle> FaceHandle::OpenMemory(LibraryHandle& library, const uint8_t* data,
                                                   size_t size, long index, int& error) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    // FreeType takes the size as a signed FT_Long, so a larger one is refused before the cast
    // below. Bad arguments also return before the library is opened.
    if (data == nullptr || size == 0 || size > static_cast<size_t>(std::numeric_limits<FT_Long>::max())) {
        error = FT_Err_Invalid_Argument;
        return nullptr;
    }
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = data;
    args.memory_size = static_cast<FT_Long>(size);
    auto impl = std::make_unique<Impl>();
    impl->library = library.GetImpl();
    error = impl->library->Open();
    if (error != 0)
        return nullptr;
    error = Ft().FT_Open_Face(impl->library->library, &args, index, &impl->face);
    if (error != 0) {
        // With the pointer null, the Impl destroyed on return does not try to close a face that
        // never opened.
        impl->face = nullptr;
        return nullptr;
    }
    return std::unique_ptr<FaceHandle>(new FaceHandle(std::move(impl)));
}

// An index of -1 opens the file just far enough to learn how many faces it holds. RegisterFontFile
// asks for that first and then opens the faces one by one.
std::unique_ptr<FaceHandle> FaceHandle::OpenFile(LibraryHandle& library, const std::string& path,
                                                 long index, int& error) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    auto impl = std::make_unique<Impl>();
    impl->library = library.GetImpl();
    error = impl->library->Open();
    if (error != 0)
        return nullptr;
    error = Ft().FT_New_Face(impl->library->library, path.c_str(), index, &impl->face);
    if (error != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    return std::unique_ptr<FaceHandle>(new FaceHandle(std::move(impl)));
}

// Counts the faces in the whole file, not the position of this one, so it also works on a handle
// opened with index -1.
long FaceHandle::GetFaceCount() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->num_faces;
}

// A negative count becomes 0, so the range tests in GetCIDOfGlyph, GetGlyphName and LoadGlyph then
// refuse all glyph numbers.
uint32_t FaceHandle::GetGlyphCount() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const FT_Long n = mp_impl->face->num_glyphs;
    return n > 0 ? static_cast<uint32_t>(std::min<FT_Long>(n, std::numeric_limits<uint32_t>::max()))
                 : 0;
}

// Meaningful only for scalable faces, as are the ascender, descender, maximum advance and box
// below, which are in these units.
uint16_t FaceHandle::GetUnitsPerEm() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->units_per_EM;
}

int16_t FaceHandle::GetAscender() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->ascender;
}

int16_t FaceHandle::GetDescender() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->descender;
}

int16_t FaceHandle::GetMaxAdvanceWidth() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->max_advance_width;
}

FaceHandle::BBox FaceHandle::GetBBox() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const FT_BBox& b = mp_impl->face->bbox;
    return BBox{b.xMin, b.yMin, b.xMax, b.yMax};
}

// The string belongs to the face and dies with this handle, so callers that need it longer must
// copy it. It can be null when the font names no family; RegisterFontFile treats that as an empty
// name.
const char* FaceHandle::GetFamilyName() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->family_name;
}

const char* FaceHandle::GetStyleName() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->style_name;
}

bool FaceHandle::IsFixedWidth() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_IS_FIXED_WIDTH(mp_impl->face);
}

// Reads FreeType's style flag, not the style name. RegisterFontFile files faces by this and
// IsBold.
bool FaceHandle::IsItalic() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return (mp_impl->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

bool FaceHandle::IsBold() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return (mp_impl->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool FaceHandle::IsSfnt() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_IS_SFNT(mp_impl->face);
}

bool FaceHandle::IsScalable() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_IS_SCALABLE(mp_impl->face);
}

bool FaceHandle::IsCIDKeyed() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_IS_CID_KEYED(mp_impl->face);
}

// Unlike IsCIDKeyed, this also recognises a CID-keyed program wrapped in an OpenType file. An
// error from FreeType counts as no.
bool FaceHandle::HasCIDKeyedProgram() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_Bool cid_keyed = 0;
    return Ft().FT_Get_CID_Is_Internally_CID_Keyed(mp_impl->face, &cid_keyed) == 0 &&
           cid_keyed != 0;
}

bool FaceHandle::GetCIDOfGlyph(uint32_t glyph, uint32_t& cid) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_UInt value = 0;
    // GetGlyphCount takes the FreeType lock a second time on this thread, which the lock has to
    // allow. On failure `cid` keeps its old value.
    if (glyph >= GetGlyphCount() ||
        Ft().FT_Get_CID_From_Glyph_Index(mp_impl->face, glyph, &value) != 0)
        return false;
    cid = value;
    return true;
}

bool FaceHandle::HasVerticalMetrics() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_HAS_VERTICAL(mp_impl->face);
}

bool FaceHandle::HasGlyphNames() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_HAS_GLYPH_NAMES(mp_impl->face);
}

const char* FaceHandle::GetFormat() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    // A missing format name becomes an empty string, so callers can compare the result without a
    // null test.
    const char* format = Ft().FT_Get_Font_Format(mp_impl->face);
    return format != nullptr ? format : "";
}

bool FaceHandle::GetOS2TypoMetrics(int16_t& ascender, int16_t& descender) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const auto* os2 = static_cast<const TT_OS2*>(Ft().FT_Get_Sfnt_Table(mp_impl->face, FT_SFNT_OS2));
    // FreeType sets the version to 0xFFFF when the font has no OS/2 table, so a non-null pointer
    // alone does not prove that the values are real.
    if (os2 == nullptr || os2->version == 0xFFFF)
        return false;
    ascender = os2->sTypoAscender;
    descender = os2->sTypoDescender;
    return true;
}

bool FaceHandle::GetHheaMetrics(int16_t& ascender, int16_t& descender) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const auto* hhea =
        static_cast<const TT_HoriHeader*>(Ft().FT_Get_Sfnt_Table(mp_impl->face, FT_SFNT_HHEA));
    // Null for faces that are not sfnt or lack the table; the outputs are then left as they were.
    if (hhea == nullptr)
        return false;
    ascender = hhea->Ascender;
    descender = hhea->Descender;
    return true;
}

bool FaceHandle::GetOS2Table(OS2Table& table) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const auto* os2 = static_cast<const TT_OS2*>(Ft().FT_Get_Sfnt_Table(mp_impl->face, FT_SFNT_OS2));
    if (os2 == nullptr || os2->version == 0xFFFF)
        return false;
    table.x_avg_char_width = os2->xAvgCharWidth;
    table.weight_class = os2->usWeightClass;
    table.family_class = os2->sFamilyClass;
    // Copies ten bytes, so the destination array must have room for at least that many.
    std::copy(std::begin(os2->panose), std::end(os2->panose), std::begin(table.panose));
    table.fs_selection = os2->fsSelection;
    table.first_char_index = os2->usFirstCharIndex;
    table.last_char_index = os2->usLastCharIndex;
    table.typo_ascender = os2->sTypoAscender;
    table.typo_descender = os2->sTypoDescender;
    table.typo_line_gap = os2->sTypoLineGap;
    table.win_ascent = os2->usWinAscent;
    table.win_descent = os2->usWinDescent;
    // The x-height and cap height exist only from version 2 of the table on. A 0 here can
    // therefore mean that they are not recorded.
    table.x_height = os2->version >= 2 ? os2->sxHeight : 0;
    table.cap_height = os2->version >= 2 ? os2->sCapHeight : 0;
    return true;
}

bool FaceHandle::GetPostTable(PostTable& table) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const auto* post =
        static_cast<const TT_Postscript*>(Ft().FT_Get_Sfnt_Table(mp_impl->face, FT_SFNT_POST));
    if (post == nullptr)
        return false;
    // The angle stays in 16.16 fixed point: a slant of -12 degrees is stored as -786432.
    table.italic_angle = static_cast<int32_t>(post->italicAngle);
    table.underline_position = post->underlinePosition;
    table.underline_thickness = post->underlineThickness;
    table.is_fixed_pitch = post->isFixedPitch != 0;
    return true;
}

bool FaceHandle::GetHheaTable(HheaTable& table) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const auto* hhea =
        static_cast<const TT_HoriHeader*>(Ft().FT_Get_Sfnt_Table(mp_impl->face, FT_SFNT_HHEA));
    if (hhea == nullptr)
        return false;
    table.ascender = hhea->Ascender;
    table.descender = hhea->Descender;
    table.line_gap = hhea->Line_Gap;
    table.advance_width_max = hhea->advance_Width_Max;
    return true;
}

int FaceHandle::GetCharmapCount() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return mp_impl->face->num_charmaps > 0 ? mp_impl->face->num_charmaps : 0;
}

// An index outside the list yields a default Charmap instead of an error, so callers should stay
// below GetCharmapCount.
FaceHandle::Charmap FaceHandle::GetCharmap(int index) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    Charmap out;
    if (index < 0 || index >= GetCharmapCount())
        return out;
    const FT_CharMap map = mp_impl->face->charmaps[index];
    out.platform = map->platform_id;
    out.encoding = map->encoding_id;
    out.tag = static_cast<uint32_t>(map->encoding);
    // FreeType can build a Unicode map of its own from glyph names. Such a map has no cmap format
    // and gives -1, so this is true only for maps that the font file itself contains.
    out.in_program = FT_IS_SFNT(mp_impl->face) && Ft().FT_Get_CMap_Format(map) >= 0;
    return out;
}

// The result can be given to SelectCharmap later to restore the selection, except for -1, which
// means that none is selected and which SelectCharmap refuses.
int FaceHandle::GetCurrentCharmap() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const FT_CharMap current = mp_impl->face->charmap;
    return current != nullptr ? Ft().FT_Get_Charmap_Index(current) : -1;
}

// The selection is state of the face: it decides what GetCharIndex, GetFirstChar and GetNextChar
// see until it is changed again. FreeType refuses maps of format 14, which hold only variation
// sequences.
int FaceHandle::SelectCharmap(int index) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    if (index < 0 || index >= GetCharmapCount())
        return FT_Err_Invalid_Argument;
    return Ft().FT_Set_Charmap(mp_impl->face, mp_impl->face->charmaps[index]);
}

int FaceHandle::SelectEncoding(uint32_t tag) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return Ft().FT_Select_Charmap(mp_impl->face, static_cast<FT_Encoding>(tag));
}

// Returns 0, the missing glyph, both for a code that is not mapped and when no charmap is
// selected.
uint32_t FaceHandle::GetCharIndex(uint32_t code) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return Ft().FT_Get_Char_Index(mp_impl->face, code);
}

// Starts a walk over the selected charmap. False means that the map is empty, and `glyph` is then
// 0.
bool FaceHandle::GetFirstChar(uint32_t& code, uint32_t& glyph) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_UInt index = 0;
    const FT_ULong c = Ft().FT_Get_First_Char(mp_impl->face, &index);
    code = static_cast<uint32_t>(c);
    glyph = index;
    return index != 0;
}

// `code` is both input and output, so the value from the last call is passed straight back. A map
// with codes 0x41 and 0x43 gives 0x41 from GetFirstChar, 0x43 from the next call, and then false
// with both outputs 0. The charmap must not be switched during the walk.
bool FaceHandle::GetNextChar(uint32_t& code, uint32_t& glyph) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_UInt index = 0;
    const FT_ULong c = Ft().FT_Get_Next_Char(mp_impl->face, code, &index);
    code = static_cast<uint32_t>(c);
    glyph = index;
    return index != 0;
}

// A result of 0 is ambiguous: it stands for a null or unknown name, but also for ".notdef" when
// that is glyph 0.
uint32_t FaceHandle::GetNameIndex(const char* name) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    if (name == nullptr)
        return 0;
    return Ft().FT_Get_Name_Index(mp_impl->face, name);
}

bool FaceHandle::GetGlyphName(uint32_t glyph, std::string& name) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    name.clear();
    if (!FT_HAS_GLYPH_NAMES(mp_impl->face) || glyph >= GetGlyphCount())
        return false;
    char buffer[kMaxGlyphNameBytes + 1] = {};
    // FreeType cuts a longer name to fit and ends it with a zero byte within the size given, so at
    // most 2047 characters arrive. An empty name is reported as failure below.
    if (Ft().FT_Get_Glyph_Name(mp_impl->face, glyph, buffer, kMaxGlyphNameBytes) != 0)
        return false;
    name = buffer;
    return !name.empty();
}

// Width and height are in 1/64 point, or in 1/64 pixel where the resolution is 0. For example, 768
// at 72 dpi is 12 points and 12 pixels.
int FaceHandle::RequestNominalSize(long width, long height, uint32_t hres, uint32_t vres) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.width = width;
    req.height = height;
    req.horiResolution = hres;
    req.vertResolution = vres;
    return Ft().FT_Request_Size(mp_impl->face, &req);
}

int FaceHandle::RequestScales(long x_scale, long y_scale) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_Size_RequestRec req{};
    // With this type the width and height fields carry 16.16 scale factors from font units to 1/64
    // pixel. A scale of 65536 turns an advance of 1000 units into 1000/64, or 15.625 pixels.
    req.type = FT_SIZE_REQUEST_TYPE_SCALES;
    req.width = x_scale;
    req.height = y_scale;
    return Ft().FT_Request_Size(mp_impl->face, &req);
}

bool FaceHandle::GetSfntTable(uint32_t tag, std::vector<uint8_t>& bytes) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    bytes.clear();
    FT_ULong length = 0;
    // This first call passes no buffer and only asks for the length; the second one fills the
    // vector. An empty table is treated like a missing one, and `bytes` is empty after any
    // failure.
    if (!FT_IS_SFNT(mp_impl->face) ||
        Ft().FT_Load_Sfnt_Table(mp_impl->face, tag, 0, nullptr, &length) != 0 || length == 0)
        return false;
    bytes.resize(length);
    if (Ft().FT_Load_Sfnt_Table(mp_impl->face, tag, 0, bytes.data(), &length) != 0) {
        bytes.clear();
        return false;
    }
    return true;
}

// Sizes are in 1/64 point. A zero width or height takes the value of the other, and with both
// resolutions zero FreeType assumes 72 dpi.
int FaceHandle::SetCharSize(long width, long height, uint32_t hres, uint32_t vres) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return Ft().FT_Set_Char_Size(mp_impl->face, width, height, hres, vres);
}

// Fills the face's single glyph slot and so replaces the glyph loaded before. GetSlotMetrics,
// DecomposeSlot and GetSlotOutline read that slot, so this has to succeed first and their results
// must be taken before the next load.
int FaceHandle::LoadGlyph(uint32_t glyph, int32_t flags) {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    if (glyph >= GetGlyphCount())
        return FT_Err_Invalid_Glyph_Index;
    return Ft().FT_Load_Glyph(mp_impl->face, glyph, flags);
}

// The units follow the flags of the last load: 1/64 pixel normally, font units when scaling was
// turned off. The linear advance is normally in 16.16 pixels instead.
FaceHandle::GlyphMetrics FaceHandle::GetSlotMetrics() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    const FT_GlyphSlot slot = mp_impl->face->glyph;
    GlyphMetrics out;
    out.width = slot->metrics.width;
    out.height = slot->metrics.height;
    out.hori_bearing_x = slot->metrics.horiBearingX;
    out.hori_bearing_y = slot->metrics.horiBearingY;
    out.hori_advance = slot->metrics.horiAdvance;
    out.vert_advance = slot->metrics.vertAdvance;
    out.linear_hori_advance = slot->linearHoriAdvance;
    return out;
}

FaceHandle::DecomposeResult FaceHandle::DecomposeSlot(FontSupport::GlyphOutlineSink& sink,
                                                      int& error) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    // The slot's own outline is read in place. (A copy through FT_Get_Glyph
    // refuses glyphs whose advance reaches 32768 pixels, which the large
    // sizes faces are loaded at make of any glyph a few ems wide, such as
    // a calligraphic ligature.)
    const FT_GlyphSlot slot = mp_impl->face->glyph;
    error = 0;
    if (slot == nullptr)
        return DecomposeResult::e_no_glyph;
    // A bitmap glyph ends up here, for instance. `error` remains 0, so the returned result, not
    // the code, tells the caller why nothing was drawn.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return DecomposeResult::e_not_outline;
    // FreeType supplies the points implied between two conic controls, so the sink gets complete
    // segments. If the walk fails midway, the sink has already received the part before the
    // failure.
    error = Ft().FT_Outline_Decompose(&slot->outline, &kOutlineFuncs, &sink);
    return error == 0 ? DecomposeResult::e_ok : DecomposeResult::e_failed;
}

// Gives the raw points with their tags, where DecomposeSlot gives finished segments. Implied
// points between conic controls are not added, so the reader of `out` has to work them out.
bool FaceHandle::GetSlotOutline(SlotOutline& out) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    out.points.clear();
    out.contour_ends.clear();
    const FT_GlyphSlot slot = mp_impl->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const FT_Outline& outline = slot->outline;
    const int n_points = outline.n_points > 0 ? outline.n_points : 0;
    const int n_contours = outline.n_contours > 0 ? outline.n_contours : 0;
    out.points.resize(static_cast<size_t>(n_points));
    for (int i = 0; i < n_points; ++i) {
        SlotOutline::Point& p = out.points[static_cast<size_t>(i)];
        p.x = outline.points[i].x;
        p.y = outline.points[i].y;
        // The macro keeps only the low two bits, because the other bits of a tag carry hints for
        // rasterising.
        switch (FT_CURVE_TAG(outline.tags[i])) {
        case FT_CURVE_TAG_ON: p.tag = e_on_curve; break;
        case FT_CURVE_TAG_CUBIC: p.tag = e_cubic_control; break;
        default: p.tag = e_conic_control; break;
        }
    }
    // Contour ends must rise and stay inside the points.
    long last = -1;
    for (int c = 0; c < n_contours; ++c) {
        const long end = outline.contours[c];
        // With 8 points, ends 3 and 7 describe points 0 to 3 and 4 to 7. A second end of 3 does
        // not rise and an end of 8 is past the points; either one empties `out`. Starting `last`
        // at -1 lets the first contour end at point 0.
        if (end <= last || end >= n_points) {
            out.points.clear();
            out.contour_ends.clear();
            return false;
        }
        out.contour_ends.push_back(static_cast<uint32_t>(end));
        last = end;
    }
    // A glyph without any outline, such as a space, also gets here, with both lists empty.
    return true;
}

uint32_t FaceHandle::GetSfntNameCount() const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    return FT_IS_SFNT(mp_impl->face) ? Ft().FT_Get_Sfnt_Name_Count(mp_impl->face) : 0;
}

bool FaceHandle::GetSfntName(uint32_t index, SfntName& name) const {
    FreeTypeLockGuard lock(GetFreeTypeLock());
    FT_SfntName record{};
    // The count is 0 for faces that are not sfnt, so any index is refused for them.
    if (index >= GetSfntNameCount() || Ft().FT_Get_Sfnt_Name(mp_impl->face, index, &record) != 0)
        return false;
    name.platform = record.platform_id;
    name.encoding = record.encoding_id;
    name.language = record.language_id;
    name.name_id = record.name_id;
    // Copied by length because the bytes are not zero-terminated and may contain zeros: "A" in
    // UTF-16 is 00 41. They are not converted; platform and encoding tell the caller how to read
    // them.
    name.bytes.assign(reinterpret_cast<const char*>(record.string), record.string_len);
    return true;
}

} // namespace FT
} // namespace vqz
