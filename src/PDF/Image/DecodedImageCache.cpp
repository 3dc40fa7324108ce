/*
 * Keeps converted images and part-read streams in one list ordered by use, with a multimap from
 * source object to list position for finding them. Both kinds of entry count towards the same byte
 * total, so a kept stream can push out an image and the other way round. Look-ups and insertions
 * call Sync first, which may empty everything, and only then search the index. New entries go to
 * the front and Trim drops from the back. Single entries are removed through Erase, which keeps
 * the list, the index and m_bytes in step.
 */
#include "PDF/Image/DecodedImageCache.h"

#include "CMS/CMSBase.h"
#include "Filters/Filter.h"
#include "PDF/Image/CachedImage.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

DecodedImageCache::~DecodedImageCache() = default;

bool DecodedImageCache::MakeKey(SDF::Obj* source, int pass, int device_channels, bool spot_preserving, Key& key) {
    // The document is required because Sync dereferences key.source to reach it. On a false return
    // `key` is left as it was, so it must not be used.
    if (source == nullptr || !source->IsIndirect() || source->GetDoc() == nullptr) return false;
    SDF::Obj* direct = source->GetDirectObj();
    if (direct == nullptr || !direct->IsStream()) return false;
    key.source = source;
    key.obj_num = source->GetObjNum();
    key.gen_num = source->GetGenNum();
    key.pass = pass;
    key.device_channels = device_channels;
    key.spot_preserving = spot_preserving;
    // A change of colour settings makes older entries stop matching rather than removing them;
    // they stay in the list until the limit pushes them out.
    key.color_settings = CMS::CMSBase::GetSettingsGeneration();
    return true;
}

// Has to run before a range is taken from m_index or m_seen, since Clear would invalidate its
// iterators.
void DecodedImageCache::Sync(const Key& key) {
    if (m_doc.Seen(key.source->GetDoc())) Clear();
}

std::shared_ptr<CachedImage> DecodedImageCache::Find(const Key& key, const LevelChooser& choose) {
    Sync(key);
    // The index is keyed by the object pointer alone, so the range can mix passes, channel counts,
    // settings and streams; the full key is compared for each entry.
    const auto [first, last] = m_index.equal_range(key.source);
    bool chosen = false;
    std::pair<int, int> levels;
    for (auto it = first; it != last; ++it) {
        const Entry& entry = *it->second;
        if (!entry.image || !(entry.key == key)) continue;
        // The levels depend on the image's size and layout only, which all
        // entries of one key share.
        if (!chosen) {
            // The chooser needs an image to look at, so it is called at the first matching entry
            // and its answer is reused for the rest. With no match it is not called.
            levels = choose(*entry.image);
            chosen = true;
        }
        if (entry.image->GetMinLevel() != levels.first || entry.image->GetMaxLevel() != levels.second) continue;
        // Splicing moves the node to the front without copying it, and the iterator stored in
        // m_index stays valid.
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        ++m_stats.hits;
        return entry.image;
    }
    return nullptr;
}

bool DecodedImageCache::SeenBefore(const Key& key, std::pair<int, int> levels) {
    Sync(key);
    const auto [from, to] = m_seen.equal_range(key.source);
    for (auto it = from; it != to; ++it)
        if (it->second.key == key && it->second.levels == levels) return true;
    // The record is emptied as a whole rather than aged: the new draw that finds 4096 noted leaves
    // only itself, and a forgotten draw counts as new again.
    if (m_seen.size() >= kSeenLimit) m_seen.clear();
    m_seen.emplace(key.source, Seen{key, levels});
    return false;
}

void DecodedImageCache::Insert(const Key& key, std::shared_ptr<CachedImage> image, uint64_t bytes) {
    // An image larger than the whole limit is turned away here; otherwise Trim would throw out
    // every other entry and then the image too.
    if (!image || !Admits(bytes)) return;
    Sync(key);
    const auto [first, last] = m_index.equal_range(key.source);
    for (auto it = first; it != last; ++it) {
        const Entry& entry = *it->second;
        if (entry.image && entry.key == key && entry.image->GetMinLevel() == image->GetMinLevel() &&
            entry.image->GetMaxLevel() == image->GetMaxLevel()) {
            // Erase also removes the index item `it` points to, so the loop must stop here. One
            // match is enough, as this replacement leaves at most one image for a key and its
            // levels.
            Erase(it->second);
            break;
        }
    }
    m_entries.push_front(Entry{key, std::move(image), nullptr, bytes});
    m_index.emplace(key.source, m_entries.begin());
    m_bytes += bytes;
    ++m_stats.stored;
    Trim();
}

void DecodedImageCache::SetKeepStreams(bool on) {
    m_keep_streams = on;
    if (!on) DropStreams();
}

void DecodedImageCache::KeepStream(const Key& key, std::shared_ptr<Filters::Filter> stream, uint64_t bytes) {
    if (!m_keep_streams || !stream || !Admits(bytes)) return;
    Sync(key);
    // No search for an earlier entry, unlike Insert: several streams of one key may stand at
    // different positions, and TakeStream chooses between them.
    m_entries.push_front(Entry{key, nullptr, std::move(stream), bytes});
    m_index.emplace(key.source, m_entries.begin());
    m_bytes += bytes;
    Trim();
}

// A stream can only go forwards, so one already past `position` is of no use, and the furthest of
// the others leaves least to skip. For position 500 and streams at 200, 450 and 600, the one at
// 450 is taken.
std::shared_ptr<Filters::Filter> DecodedImageCache::TakeStream(const Key& key, uint64_t position) {
    if (!m_keep_streams) return nullptr;
    Sync(key);
    const auto [first, last] = m_index.equal_range(key.source);
    List::iterator best = m_entries.end();
    uint64_t best_count = 0;
    for (auto it = first; it != last; ++it) {
        Entry& entry = *it->second;
        if (!entry.stream || !(entry.key == key)) continue;
        const uint64_t count = entry.stream->Count();
        // The test against end() lets a stream that has read nothing be chosen, as a count of 0 is
        // not greater than the initial best_count.
        if (count <= position && (best == m_entries.end() || count > best_count)) {
            best = it->second;
            best_count = count;
        }
    }
    if (best == m_entries.end()) return nullptr;
    // Moved out before Erase destroys the entry; Erase still needs its key and byte count, which
    // the move leaves alone.
    std::shared_ptr<Filters::Filter> stream = std::move(best->stream);
    Erase(best);
    ++m_stats.resumed;
    return stream;
}

void DecodedImageCache::NoteRows(uint64_t decoded, uint64_t passed) {
    m_stats.rows_decoded += decoded;
    m_stats.rows_passed += passed;
}

void DecodedImageCache::DropStreams() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Erase invalidates `it`, so the next position is taken beforehand.
        const auto next = std::next(it);
        if (it->stream) Erase(it);
        it = next;
    }
}

void DecodedImageCache::Erase(List::iterator it) {
    // The index item is found by comparing list iterators, since entries can have equal keys. This
    // comes before the list node is erased, because the key is read from that node.
    const auto [first, last] = m_index.equal_range(it->key.source);
    for (auto at = first; at != last; ++at) {
        if (at->second == it) {
            m_index.erase(at);
            break;
        }
    }
    m_bytes -= it->bytes;
    m_entries.erase(it);
}

void DecodedImageCache::Trim() {
    // With a limit of 100 and entries of 40, 30 and 50 bytes from front to back, the 50 goes and
    // 70 remain. A newly added entry is at the front and fits the limit by itself, so it survives.
    while (m_bytes > m_limit && !m_entries.empty()) {
        Erase(std::prev(m_entries.end()));
        ++m_stats.evicted;
    }
}

void DecodedImageCache::SetLimit(uint64_t bytes) {
    m_limit = bytes;
    Trim();
}

// The limit, the stream setting and the running counts in m_stats are kept.
void DecodedImageCache::Clear() {
    m_index.clear();
    m_entries.clear();
    m_seen.clear();
    m_bytes = 0;
}

DecodedImageCache::Stats DecodedImageCache::GetStats() const {
    Stats stats = m_stats;
    stats.bytes = m_bytes;
    for (const Entry& entry : m_entries) {
        if (entry.stream)
            ++stats.streams;
        else
            ++stats.entries;
    }
    return stats;
}

} // namespace PDF
} // namespace vqz
