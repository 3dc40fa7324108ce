// Decoded images kept from one draw to the next: the converted pixels of an
// image or mask stream, with every mip level a draw stored, so that the same
// image drawn again (in the next band of a page, on a later page, or twice on
// one page) is drawn from them instead of being decoded and converted again.
//
// An entry is a render-only CachedImage that owns its pixel buffer. It is
// found by what its pixels depend on: the stream (its object, object number
// and generation), the pass (the image itself or its mask), the colour
// channels of the output, spot preservation, the colour-management settings
// and the stored mip levels. A look-up for an object of another document
// than the last one empties the cache first: a document opened later may put
// its objects where a closed one's were.
//
// While a page is drawn in strips (SetKeepStreams), the cache also keeps the
// data streams of images too large to keep decoded, part way read by a draw
// of one strip, for the draw of the next strip to go on with: their
// decoders hold what they need to go on (counted at what they say they
// hold), and the next strip reads the image's next rows from there instead
// of decoding the image again from its first row. A stream is taken out for
// a draw and put back after it; several may be kept for one image (drawn at
// several places on the page). A stream reads the document's file: they are
// all dropped when strips are no longer kept, before the document may go.
//
// The entries take at most the byte limit; the least recently used go first.
// An entry in use when it is dropped stays alive with its users (it is
// shared). The cache also remembers the draws it is told of (SeenBefore, up
// to kSeenLimit of them), so that a caller can keep an image from its second
// draw on. One cache serves one page renderer and its nested renderers, on
// their thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

#include "SDF/DocumentChange.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
}
namespace PDF {

class CachedImage;

class DecodedImageCache {
public:
    // What a draw's pixels depend on besides the stored levels.
    struct Key {
        SDF::Obj* source = nullptr;
        uint32_t obj_num = 0;
        uint16_t gen_num = 0;
        int pass = 0;
        int device_channels = 0;
        bool spot_preserving = false;
        uint64_t color_settings = 0;
        bool operator==(const Key& other) const = default;
    };

    // Counts since the cache was made (Clear keeps them).
    struct Stats {
        uint64_t hits = 0;     // draws served from kept pixels
        uint64_t stored = 0;   // decoded images kept
        uint64_t evicted = 0;  // entries dropped for the limit
        uint64_t bytes = 0;    // pixel and stream bytes kept now
        size_t entries = 0;    // images kept now
        size_t streams = 0;    // streams kept now
        uint64_t resumed = 0;  // draws that went on with a kept stream
        // Rows of samples decoded for draws, and rows draws passed over
        // without decoding them (NoteRows).
        uint64_t rows_decoded = 0;
        uint64_t rows_passed = 0;
    };

    // The stored levels (finest, coarsest) a draw asks of an image.
    using LevelChooser = std::function<std::pair<int, int>(const CachedImage&)>;

    // Enough for the images of a few dense pages at print resolutions.
    static constexpr uint64_t kDefaultLimit = uint64_t{256} << 20;
    // Draws remembered by SeenBefore; past this many the record starts anew.
    static constexpr size_t kSeenLimit = 4096;

    explicit DecodedImageCache(uint64_t limit = kDefaultLimit) : m_limit(limit) {}
    DecodedImageCache(const DecodedImageCache&) = delete;
    DecodedImageCache& operator=(const DecodedImageCache&) = delete;
    ~DecodedImageCache();

    // The key of a draw of `source` (the image or mask stream); false when
    // it cannot be kept: no object, or one that is not an indirect stream
    // of a document (inline images).
    static bool MakeKey(SDF::Obj* source, int pass, int device_channels, bool spot_preserving, Key& key);

    // The kept image of `key` whose stored levels are the ones `choose`
    // gives for it, or null.
    std::shared_ptr<CachedImage> Find(const Key& key, const LevelChooser& choose);
    // Whether an image of `bytes` pixel bytes may be kept.
    bool Admits(uint64_t bytes) const { return bytes > 0 && bytes <= m_limit; }
    // Whether a draw of `key` at the levels (finest, coarsest) was noted
    // before; notes this one.
    bool SeenBefore(const Key& key, std::pair<int, int> levels);
    // Keeps `image` (render-only, owning a pixel buffer of `bytes`) under
    // `key`, in place of one with the same levels, and drops the least
    // recently used entries beyond the limit.
    void Insert(const Key& key, std::shared_ptr<CachedImage> image, uint64_t bytes);

    // Streams are kept while this is on (off by default); turned off, the
    // kept streams are dropped.
    void SetKeepStreams(bool on);
    bool KeepsStreams() const { return m_keep_streams; }
    // Keeps `stream` of `key` (read part way) for a later draw, counted at
    // `bytes`, when streams are kept and it fits the limit.
    void KeepStream(const Key& key, std::shared_ptr<Filters::Filter> stream, uint64_t bytes);
    // Takes out the kept stream of `key` that has read the most bytes
    // without passing `position`, or null.
    std::shared_ptr<Filters::Filter> TakeStream(const Key& key, uint64_t position);
    // Counts the rows of samples decoded for a draw and passed over.
    void NoteRows(uint64_t decoded, uint64_t passed);

    // A lower limit drops entries at once.
    void SetLimit(uint64_t bytes);
    uint64_t GetLimit() const { return m_limit; }
    void Clear();
    Stats GetStats() const;

private:
    // An image's pixels, or a stream (the image is null then).
    struct Entry {
        Key key;
        std::shared_ptr<CachedImage> image;
        std::shared_ptr<Filters::Filter> stream;
        uint64_t bytes = 0;
    };
    using List = std::list<Entry>;

    // Empties the cache when `key`'s document is another than last time.
    void Sync(const Key& key);
    void Erase(List::iterator it);
    void Trim();
    void DropStreams();

    uint64_t m_limit;
    uint64_t m_bytes = 0;
    List m_entries;  // most recently used first
    std::unordered_multimap<const SDF::Obj*, List::iterator> m_index;
    struct Seen {
        Key key;
        std::pair<int, int> levels;
    };
    std::unordered_multimap<const SDF::Obj*, Seen> m_seen;
    SDF::DocumentChange m_doc;
    Stats m_stats;
    bool m_keep_streams = false;
};

} // namespace PDF
} // namespace vqz
