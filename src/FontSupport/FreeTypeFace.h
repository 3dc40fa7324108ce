// A FreeType face opened on a shared font program, as the font provider
// hands it out: Unicode (or else Windows symbol) charmap selected, the
// maker's box font recognised, and a character size set.
#pragma once

#include <cstdint>
#include <memory>

namespace vqz {
namespace FontSupport {
class FontBuffer;
}
namespace FT {

class FaceHandle;
class FreeTypeLibrary;

class FreeTypeFace {
public:
    // Opens face 0 of `buffer`, selects its charmap and sets the character
    // size (size, size) in 26.6 units at `resolution` dots per inch. Throws
    // FreeTypeException: "Error loading font file " (FreeType's code) when the
    // program does not open, "Unable to select UC2 or symbol Charmap" when it
    // has neither charmap.
    FreeTypeFace(std::shared_ptr<FreeTypeLibrary> library,
                 std::shared_ptr<FontSupport::FontBuffer> buffer, long size, uint32_t resolution);
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    // Sets the character size when it differs from the last one.
    void SetCharSize(long width, long height);
    const std::shared_ptr<FontSupport::FontBuffer>& GetBuffer() const { return mp_buffer; }
    // The FreeType face; null once the library has closed it.
    FaceHandle* GetHandle() const { return mp_face.get(); }
    bool IsBoxFont() const { return m_is_box_font; }

    // The charmap rule: the first (0,3) or (3,1) charmap; else the current
    // one when it is Unicode; else the first (3,0) one; else an error.
    void SelectCharmap();
    // The first (3,0) charmap; false when there is none.
    bool SelectSymbolCharmap();
    // The face's last Windows description (name id 10) reads exactly
    // "veltrax box font".
    bool DetectBoxFont() const;

private:
    friend class FreeTypeLibrary;

    std::unique_ptr<FaceHandle> mp_face;
    std::shared_ptr<FreeTypeLibrary> mp_library;
    std::shared_ptr<FontSupport::FontBuffer> mp_buffer;
    const uint8_t* mp_data = nullptr;
    uint32_t m_size = 0;
    long m_char_width = 0;
    long m_char_height = 0;
    uint32_t m_resolution;
    bool m_is_box_font = false;
};

} // namespace FT
} // namespace vqz
