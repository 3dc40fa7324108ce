#include "PDF/Font/CIDType2Font.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

CIDType2Font::CIDType2Font(SDF::Obj* font_dict) : CIDFont(font_dict) {
    SDF::Obj* map = DirectEntry(font_dict->GetDirectObj(), "CIDToGIDMap");
    if (map == nullptr || !map->IsStream())
        return;  // Identity, or no map
    // A map whose data breaks off keeps the glyphs read before.
    try {
        std::unique_ptr<Filters::Filter> data = map->GetDecodedStream();
        Filters::FilterReader reader(*data);
        for (int32_t high = reader.Get(); high >= 0 && m_cid_to_gid.size() < kMaxMappedCIDs;
             high = reader.Get()) {
            const int32_t low = reader.Get();
            if (low < 0)
                break;  // a final odd byte
            m_cid_to_gid.push_back(static_cast<uint16_t>((high << 8) | low));
        }
    } catch (const Common::Exception&) {
    }
}

bool CIDType2Font::GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const {
    glyph_index = 0;
    if (!LoadEmbeddedFace())
        return false;
    if (IsEmbedded() && !m_cid_to_gid.empty()) {
        if (cid >= m_cid_to_gid.size())
            return false;
        glyph_index = m_cid_to_gid[cid];
        return true;
    }
    glyph_index = cid;
    return true;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
