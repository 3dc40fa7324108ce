// FreeType's own C interface as an independent reader of the font programs
// the SDK writes: a face over bytes in memory, and a loaded glyph's outline
// and advance in font units.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vqz::PDF::testing {

class FreeTypeReader {
public:
    explicit FreeTypeReader(std::string bytes) : m_bytes(std::move(bytes)) {
        if (FT_Init_FreeType(&m_library) != 0)
            return;
        if (FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(m_bytes.data()),
                               static_cast<FT_Long>(m_bytes.size()), 0, &m_face) != 0)
            m_face = nullptr;
    }
    ~FreeTypeReader() {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    FreeTypeReader(const FreeTypeReader&) = delete;
    FreeTypeReader& operator=(const FreeTypeReader&) = delete;

    FT_Face Face() const { return m_face; }

    // The "registry-ordering-supplement" of a CID-keyed font, or "".
    std::string ROS() const {
        const char* registry = nullptr;
        const char* ordering = nullptr;
        FT_Int supplement = -1;
        if (!m_face ||
            FT_Get_CID_Registry_Ordering_Supplement(m_face, &registry, &ordering, &supplement) != 0)
            return "";
        return std::string(registry) + "-" + ordering + "-" + std::to_string(supplement);
    }

    struct Glyph {
        bool loaded = false;
        std::vector<std::pair<long, long>> points;  // font units, y up
        std::vector<short> contour_ends;
        long advance = 0;
    };
    // Glyph `index` (a CID in a bare CID-keyed CFF) unscaled.
    Glyph Load(unsigned index) const {
        Glyph glyph;
        if (!m_face || FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE) != 0)
            return glyph;
        glyph.loaded = true;
        const FT_Outline& outline = m_face->glyph->outline;
        for (int i = 0; i < outline.n_points; ++i)
            glyph.points.emplace_back(outline.points[i].x, outline.points[i].y);
        for (int i = 0; i < outline.n_contours; ++i)
            glyph.contour_ends.push_back(outline.contours[i]);
        glyph.advance = m_face->glyph->metrics.horiAdvance;
        return glyph;
    }

private:
    std::string m_bytes;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

} // namespace vqz::PDF::testing
