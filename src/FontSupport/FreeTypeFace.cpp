/*
 * Opens the first face of a font program held in memory and prepares it for character lookup. The
 * constructor opens the handle, checks for the box font, picks a charmap and sets the size;
 * failing to open or to find a charmap ends it with a FreeTypeException. The handle reads the
 * buffer's bytes in place, so the face shares ownership of the buffer and closes the handle
 * through the library first.
 */
#include "FontSupport/FreeTypeFace.h"

#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontBuffer.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace vqz {
namespace FT {

namespace {

// Platform, encoding and name id of the record that names the box font.
constexpr uint16_t kWindowsPlatform = 3;
constexpr uint16_t kDescriptionNameId = 10;
constexpr const char kBoxFontDescription[] = "veltrax box font";

bool IsUnicodeCharmap(const FaceHandle::Charmap& map) {
    return (map.platform == 0 && map.encoding == 3) || (map.platform == 3 && map.encoding == 1);
}

// Takes the caller's line so that the exception points at the selection that failed, not at this
// helper.
[[noreturn]] void ThrowSelectionError(int line, int error) {
    throw FreeTypeException("FreeType error", line, __FILE__, "",
                            "FT_Set_Charmap(mFace, mFace->charmaps[i])", error);
}

} // namespace

FreeTypeFace::FreeTypeFace(std::shared_ptr<FreeTypeLibrary> library,
                           std::shared_ptr<FontSupport::FontBuffer> buffer, long size,
                           uint32_t resolution)
    : mp_library(std::move(library)), mp_buffer(std::move(buffer)), m_resolution(resolution) {
    VQZ_CHECK(mp_library && mp_buffer, "No FreeType library or font program");
    mp_data = mp_buffer->GetData();
    m_size = mp_buffer->GetSize();
    int error = 0;
    mp_face = FaceHandle::OpenMemory(mp_library->GetHandle(), mp_data, m_size, 0, error);
    if (!mp_face)
        throw FreeTypeException("FreeType error", __LINE__, __FILE__, "",
                                "Error loading font file ", error);
    m_is_box_font = DetectBoxFont();
    SelectCharmap();
    SetCharSize(size, size);
}

// Members are destroyed in reverse order, mp_buffer before mp_face, so the handle is closed here
// while the bytes it reads still exist.
FreeTypeFace::~FreeTypeFace() {
    if (mp_library)
        mp_library->CloseFace(*this);
}

void FreeTypeFace::SetCharSize(long width, long height) {
    if (width == m_char_width && height == m_char_height)
        return;
    m_char_width = width;
    m_char_height = height;
    if (mp_face)
        mp_face->SetCharSize(width, height, m_resolution, m_resolution);
}

void FreeTypeFace::SelectCharmap() {
    const int count = mp_face->GetCharmapCount();
    // Both accepted pairs rank equally and the face's own order decides: with (3,0), (3,1), (0,3)
    // index 1 is selected.
    for (int i = 0; i < count; ++i) {
        if (!IsUnicodeCharmap(mp_face->GetCharmap(i)))
            continue;
        if (const int error = mp_face->SelectCharmap(i))
            ThrowSelectionError(__LINE__, error);
        return;
    }
    // A current map with other ids, such as (3,10), is kept when its tag is Unicode.
    const int current = mp_face->GetCurrentCharmap();
    if (current >= 0 && mp_face->GetCharmap(current).tag == e_enc_unicode)
        return;
    if (SelectSymbolCharmap())
        return;
    // The code is 0 because no FreeType call failed; the face merely has no suitable charmap.
    throw FreeTypeException("FreeType error", __LINE__, __FILE__, "",
                            "Unable to select UC2 or symbol Charmap", 0);
}

bool FreeTypeFace::SelectSymbolCharmap() {
    const int count = mp_face->GetCharmapCount();
    for (int i = 0; i < count; ++i) {
        const FaceHandle::Charmap map = mp_face->GetCharmap(i);
        if (map.platform != 3 || map.encoding != 0)
            continue;
        if (const int error = mp_face->SelectCharmap(i))
            ThrowSelectionError(__LINE__, error);
        return true;
    }
    return false;
}

bool FreeTypeFace::DetectBoxFont() const {
    const uint32_t count = mp_face->GetSfntNameCount();
    // Testing before the decrement lets the unsigned index run from count - 1 down to 0 and skips
    // the loop when count is 0.
    for (uint32_t i = count; i-- > 0;) {
        FaceHandle::SfntName name;
        if (!mp_face->GetSfntName(i, name) || name.platform != kWindowsPlatform ||
            name.name_id != kDescriptionNameId)
            continue;
        const UString text(name.bytes.data(), static_cast<int32_t>(name.bytes.size()),
                           e_utf16be);
        return text.ToUtf8() == kBoxFontDescription;
    }
    return false;
}

} // namespace FT
} // namespace vqz
