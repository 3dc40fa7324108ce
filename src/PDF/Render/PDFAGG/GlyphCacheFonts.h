// What the glyph caches share: the fonts they hold, most recently selected
// first, and the hash of their keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "Common/Exception.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {

// Fonts held by their handle, each with the cache's `Value` for it. The
// handle keeps the font alive while it is held, so no other font can take
// its address; when its document drops the font the handle is emptied and
// the entry no longer matches.
template <class Value>
class RecentFonts {
public:
    struct Entry {
        Font font;
        const FontImpl* impl = nullptr;
        Value value{};
    };

    // At most `max_fonts` are held at once.
    explicit RecentFonts(size_t max_fonts) : m_max_fonts(max_fonts) {}

    // The entry of `font`, made the most recent. On a miss (`added` set),
    // entries of fonts their document has dropped go first, then the least
    // recently selected one when the list is full, and the new entry has a
    // default value. "Bad font" for an empty handle.
    Entry& Select(const Font& font, bool& added)
    {
        VQZ_CHECK(font.IsValid(), "Bad font");
        const FontImpl* impl = font.GetImpl();
        added = false;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->impl == impl && it->font.GetImpl() == impl) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return *it;
            }
        }
        m_entries.remove_if([](const Entry& e) { return !e.font.IsValid(); });
        if (m_entries.size() >= m_max_fonts)
            m_entries.pop_back();
        added = true;
        m_entries.push_front(Entry{font, impl, Value{}});
        return m_entries.front();
    }

    size_t Size() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::list<Entry> m_entries;  // most recent first
    size_t m_max_fonts;
};

// 64-bit FNV-1a over the low `bytes` bytes of `v`, going on from `h`.
inline uint64_t HashMix(uint64_t h, uint64_t v, int bytes = 8)
{
    for (int i = 0; i < bytes; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ull;
    }
    return h;
}

constexpr uint64_t kHashBasis = 14695981039346656037ull;

} // namespace PDF
} // namespace vqz
