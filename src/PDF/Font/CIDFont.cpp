/*
 * Turns a CID font dictionary into lookup tables when the font is constructed, then answers width,
 * vertical metric and glyph queries by CID. W and W2 go through one walker that hands each entry
 * to a range table, and each table has to be built before its first lookup. How CIDs reach glyphs
 * is settled later, on the first glyph query that finds an embedded face. The const queries still
 * change state, namely the added widths, the keying and the charset, and they do so under the font
 * mutex.
 */
#include "PDF/Font/CIDFont.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/TruncatedInt.h"
#include "PDF/ObjReaders.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Resolves an indirect reference, so callers can test the type of the result directly; a missing
// element comes back as null.
SDF::Obj* Element(SDF::Obj* array, size_t index) {
    SDF::Obj* element = array->GetAt(index);
    return element != nullptr ? element->GetDirectObj() : nullptr;
}

// The descriptor flag of serif fonts.
constexpr int32_t kSerifFlag = 2;

bool IsNumberObj(SDF::Obj* obj) { return obj != nullptr && obj->IsNumber(); }

// A metric: the number truncated to an integer, clamped to 32 bits.
int32_t Metric(SDF::Obj* number) { return TruncatedInt32(number->GetNumber()); }

// A CID: a number from 0 to 0xFFFFFFFF, truncated; false otherwise.
bool CIDOf(SDF::Obj* number, uint32_t& cid) {
    // Truncation comes before the range test, so -0.5 becomes zero and is accepted as CID 0, while
    // -1 is refused. The negated condition also refuses NaN, which fails both comparisons, and
    // keeps the cast below within what uint32_t can hold.
    const double value = std::trunc(number->GetNumber());
    if (!(value >= 0 && value <= double{UINT32_MAX}))
        return false;
    cid = static_cast<uint32_t>(value);
    return true;
}

// The numbers of `array` from its start up to the first that is not one.
template <class F>
void ForEachNumber(SDF::Obj* array, F f) {
    for (size_t i = 0; i < array->Size(); ++i) {
        SDF::Obj* element = Element(array, i);
        if (!IsNumberObj(element))
            return;
        f(element);
    }
}

// Walks a W or W2 array: `list(first CID, array)` for "c [...]" entries,
// `range(first, last, index of the first value)` for "c_first c_last v..."
// entries of `range_values` numbers. Ends at the first malformed entry.
template <class List, class Range>
void WalkMetricArray(SDF::Obj* array, size_t range_values, List list, Range range) {
    const size_t n = array->Size();
    size_t i = 0;
    // An entry needs at least two elements, so a lone trailing one ends the walk without being
    // reported.
    while (i + 1 < n) {
        SDF::Obj* head = Element(array, i);
        SDF::Obj* next = Element(array, i + 1);
        if (!IsNumberObj(head) || next == nullptr)
            return;
        uint32_t first = 0;
        // A head that is a number but no possible CID, such as -1, does not end the walk: its
        // entry is stepped over and the following ones still count.
        const bool valid = CIDOf(head, first);
        if (next->IsArray()) {
            if (valid)
                list(first, next);
            i += 2;
            continue;
        }
        // The whole range entry must fit. With one value per range, [10 20 500] passes because 0 +
        // 2 + 1 equals n = 3, whereas [10 20] is dropped.
        if (!next->IsNumber() || i + 2 + range_values > n)
            return;
        // All values are checked before the callback runs, because the range callbacks pass these
        // elements to Metric, which dereferences them without a test.
        for (size_t k = 0; k < range_values; ++k)
            if (!IsNumberObj(Element(array, i + 2 + k)))
                return;
        uint32_t last = 0;
        if (valid && CIDOf(next, last))
            range(first, last, i + 2);
        i += 2 + range_values;
    }
}

} // namespace

CIDFont::CIDFont(SDF::Obj* font_dict) : FontImpl(font_dict) {
    // A font without a descriptor has no program: like any font that does
    // not embed its program, it is drawn by a substitute chosen by its name
    // and character collection. With nothing to say otherwise, it counts as
    // a serif text font.
    if (mp_font_descriptor == nullptr)
        m_flags = kSerifFlag;
    SDF::Obj* dict = font_dict->GetDirectObj();
    m_made_by_sdk = dict->FindObj("_CharSet") != nullptr;
    ReadWidths(dict);
    ReadVerticalMetrics(dict);
    m_cid_to_gid = ReadCIDToGIDMap();
}

void CIDFont::ReadWidths(SDF::Obj* dict) {
    SDF::Obj* dw = DirectEntry(dict, "DW");
    if (IsNumberObj(dw))
        m_default_width = Metric(dw);
    SDF::Obj* w = DirectEntry(dict, "W");
    if (w != nullptr && w->IsArray()) {
        std::vector<int32_t> widths;
        WalkMetricArray(
            w, 1,
            [&](uint32_t first, SDF::Obj* list) {
                // The buffer is shared by all list entries, so it is emptied first. A list with a
                // non-number in it keeps the widths that stand before that element.
                widths.clear();
                ForEachNumber(list, [&](SDF::Obj* n) { widths.push_back(Metric(n)); });
                m_widths.AddList(first, widths);
            },
            [&](uint32_t first, uint32_t last, size_t value) {
                m_widths.AddRange(first, last, Metric(Element(w, value)));
            });
    }
    // Lookups and ForEachValue work on the segments that Build creates, so the maximum can only be
    // taken after it. Only widths that decide some CID are counted, not those hidden by an earlier
    // run.
    m_widths.Build();
    m_widths.ForEachValue([&](int32_t width) { m_max_width = std::max(m_max_width, width); });
}

void CIDFont::ReadVerticalMetrics(SDF::Obj* dict) {
    SDF::Obj* dw2 = DirectEntry(dict, "DW2");
    // DW2 is taken as a pair or not at all: any other size or a non-number leaves both defaults in
    // place.
    if (dw2 != nullptr && dw2->IsArray() && dw2->Size() == 2 && IsNumberObj(Element(dw2, 0)) &&
        IsNumberObj(Element(dw2, 1))) {
        m_default_vy = Metric(Element(dw2, 0));
        m_default_w1y = Metric(Element(dw2, 1));
    }
    SDF::Obj* w2 = DirectEntry(dict, "W2");
    if (w2 != nullptr && w2->IsArray()) {
        std::vector<int32_t> numbers;
        std::vector<VerticalMetrics> metrics;
        WalkMetricArray(
            w2, 3,
            [&](uint32_t first, SDF::Obj* list) {
                numbers.clear();
                ForEachNumber(list, [&](SDF::Obj* n) { numbers.push_back(Metric(n)); });
                // Seven numbers give two metrics: k = 0 and k = 3 fit, while k = 6 would need
                // nine.
                metrics.clear();
                // A trailing incomplete triple is left out.
                for (size_t k = 0; k + 3 <= numbers.size(); k += 3)
                    metrics.push_back(VerticalMetrics{numbers[k], numbers[k + 1], numbers[k + 2]});
                m_vertical.AddList(first, metrics);
            },
            [&](uint32_t first, uint32_t last, size_t value) {
                m_vertical.AddRange(first, last,
                                    VerticalMetrics{Metric(Element(w2, value)),
                                                    Metric(Element(w2, value + 1)),
                                                    Metric(Element(w2, value + 2))});
            });
    }
    m_vertical.Build();
}

double CIDFont::GetWidth(uint32_t cid) const {
    if (const int32_t* width = m_widths.Find(cid))
        return *width;
    // For these fonts a CID that W does not cover gets the substitute's width, and DW is not
    // consulted.
    if (m_made_by_sdk)
        return AddSubstituteWidth(cid);
    return m_default_width;
}

// Works out a width once per CID and remembers it in m_added_widths. The built table m_widths is
// left as it is, so later calls for the CID come back here and return the remembered value,
// without adding a second entry to W.
int32_t CIDFont::AddSubstituteWidth(uint32_t cid) const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_added_widths.find(cid);
    if (found != m_added_widths.end())
        return found->second;
    const int32_t width = TruncatedInt32(GetSubstGlyphWidth(cid));
    m_added_widths.emplace(cid, width);
    SDF::Obj* dict = mp_font_dict->GetDirectObj();
    SDF::Obj* w = DirectEntry(dict, "W");
    // A W entry of any other type is replaced by a new array.
    if (w == nullptr || !w->IsArray())
        w = dict->PutArray("W");
    // The entry uses the list form with a single width: CID 7 with width 500 is added as 7 [500].
    w->PushBack(new SDF::Number(cid));
    w->PushBack(new SDF::Array())->PushBack(new SDF::Number(width));
    return width;
}

// For SDK-made fonts the result can grow between calls, as width queries add substitute widths.
// The lock keeps the map from changing during the loop.
double CIDFont::GetMaxWidth() const {
    int32_t widest = m_max_width;
    if (m_made_by_sdk) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& [cid, width] : m_added_widths)
            widest = std::max(widest, width);
    }
    return widest;
}

void CIDFont::GetVerticalAdvance(uint32_t cid, double& advance, double& pos_x,
                                 double& pos_y) const {
    if (const VerticalMetrics* metrics = m_vertical.Find(cid)) {
        advance = metrics->w1y;
        pos_x = metrics->vx;
        pos_y = metrics->vy;
        return;
    }
    // Without a W2 entry the origin is centred over the glyph: a width of 555 gives 277.5,
    // truncated to 277. GetWidth may add a substitute width to the dictionary on the way.
    pos_x = std::trunc(GetWidth(cid) * 0.5);
    pos_y = m_default_vy;
    advance = m_default_w1y;
}

bool CIDFont::IsCFF() const {
    if (mp_font_descriptor == nullptr)
        throw Common::Exception("mp_font_descriptor", __LINE__, "CIDFont",
                                "vqz::PDF::Fnt::CIDFont::IsCFF",
                                "CIDFont is missing required FontDescriptor", 0);
    SDF::Obj* program = DirectEntry(mp_font_descriptor, "FontFile3");
    return program != nullptr && program->IsStream() &&
           IsNameObj(DirectEntry(program, "Subtype"), "CIDFontType0C");
}

bool CIDFont::MapToUnicode(uint32_t, UString&) const {
    throw Common::Exception("false", __LINE__, "CIDFont", "vqz::PDF::Fnt::CIDFont::MapToUnicode",
                            "MapToUnicode() can't be applied to CIDFont font.", 0);
}

const char* const* CIDFont::GetEncoding() const {
    throw Common::Exception("false", __LINE__, "CIDFont", "vqz::PDF::Fnt::CIDFont::GetEncoding",
                            "GetEncoding() can't be applied to CIDFont font.", 0);
}

// Expects the embedded face to be loaded already, since it dereferences GetFace() untested. The
// FreeType lock is taken while the caller holds the font mutex; code that needs both must keep
// that order to avoid a deadlock.
void CIDFont::SettleKeying() const {
    const FT::FaceHandle& face = *GetFace();
    FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
    if (!face.HasCIDKeyedProgram()) {
        m_keying = Keying::e_names;
        return;
    }
    if (!face.IsSfnt()) {
        m_keying = Keying::e_cids_are_glyphs;
        return;
    }
    const uint32_t glyphs = face.GetGlyphCount();
    m_charset.reserve(glyphs);
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
        uint32_t cid = 0;
        if (face.GetCIDOfGlyph(glyph, cid))
            m_charset.emplace(cid, glyph);  // a CID given twice keeps its first glyph
    }
    // Set only once the map is complete, so an exception during the loop leaves the keying unknown
    // and the next query tries again.
    m_keying = Keying::e_charset;
}

// Loads the face, settles the keying if needed, then maps the CID accordingly. On failure
// glyph_index is 0, so a caller that ignores the result still has a defined value.
bool CIDFont::GetGlyphIndex(uint32_t cid, uint32_t& glyph_index) const {
    glyph_index = 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!LoadEmbeddedFace())
        return false;
    if (m_keying == Keying::e_unknown)
        SettleKeying();
    switch (m_keying) {
    case Keying::e_charset: {
        const auto found = m_charset.find(cid);
        if (found == m_charset.end())
            return false;
        glyph_index = found->second;
        return true;
    }
    case Keying::e_names:
        // The dictionary's map is consulted only in this case; a CID-keyed program ignores it. A
        // map of six bytes covers CIDs 0 to 2, so CID 3 fails here instead of falling back to the
        // identity.
        if (!m_cid_to_gid.empty()) {
            if (cid >= m_cid_to_gid.size())
                return false;
            glyph_index = m_cid_to_gid[cid];
            return true;
        }
        break;
    case Keying::e_cids_are_glyphs:
    case Keying::e_unknown:
        break;
    }
    glyph_index = cid;
    return true;
}

std::vector<uint16_t> CIDFont::ReadCIDToGIDMap() const {
    std::vector<uint16_t> glyphs;
    SDF::Obj* map = DirectEntry(mp_font_dict->GetDirectObj(), "CIDToGIDMap");
    if (map == nullptr || !map->IsStream())
        return glyphs;  // Identity, or no map
    // A map whose data breaks off keeps the glyphs read before.
    try {
        // The filter is declared before the reader that works on it, so it is destroyed after the
        // reader.
        std::unique_ptr<Filters::Filter> data = map->GetDecodedStream();
        Filters::FilterReader reader(*data);
        // A negative value from Get marks the end of the data. The size test caps memory use for
        // an overlong stream.
        for (int32_t high = reader.Get(); high >= 0 && glyphs.size() < kMaxMappedCIDs;
             high = reader.Get()) {
            const int32_t low = reader.Get();
            if (low < 0)
                break;  // a final odd byte
            // The bytes 0x01 0x2C give glyph 300, and the position in the vector is the CID.
            glyphs.push_back(static_cast<uint16_t>((high << 8) | low));
        }
    } catch (const Common::Exception&) {
    }
    return glyphs;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
