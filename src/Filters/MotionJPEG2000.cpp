#include "Filters/MotionJPEG2000.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace vqz {
namespace Filters {

namespace {

// Nesting of the boxes walked: movie, track, media, media information,
// sample table.
constexpr int kMaxDepth = 8;

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t Be64(const uint8_t* p) { return uint64_t(Be32(p)) << 32 | Be32(p + 4); }

// A box: its type and the bounds of its payload within the file.
struct Box {
    char type[5] = {};
    size_t begin = 0;
    size_t end = 0;
};

// Walks the boxes between `begin` and `end`, one at a time.
class BoxReader {
public:
    BoxReader(const uint8_t* data, size_t begin, size_t end) : mp_data(data), m_pos(begin), m_end(end) {}

    // The next box, or nothing at the end or at a header that does not fit.
    std::optional<Box> Next() {
        if (m_end - m_pos < 8)
            return std::nullopt;
        const uint8_t* p = mp_data + m_pos;
        uint64_t size = Be32(p);
        size_t header = 8;
        if (size == 1) {
            if (m_end - m_pos < 16)
                return std::nullopt;
            size = Be64(p + 8);
            header = 16;
        } else if (size == 0) {
            size = m_end - m_pos;  // up to the end of the enclosing box
        }
        if (size < header || size > m_end - m_pos)
            return std::nullopt;
        Box box;
        std::memcpy(box.type, p + 4, 4);
        box.begin = m_pos + header;
        box.end = m_pos + static_cast<size_t>(size);
        m_pos = box.end;
        return box;
    }

private:
    const uint8_t* mp_data;
    size_t m_pos;
    size_t m_end;
};

// What one track's boxes say.
struct Track {
    bool has_id = false;
    uint32_t id = 0;
    bool video = false;
    bool has_size = false;
    uint64_t first_size = 0;
    bool has_offset = false;
    uint64_t first_offset = 0;
};

// Reads the boxes of a track that matter here, descending into the
// containers that lead to them.
void ReadTrackBoxes(const uint8_t* data, size_t begin, size_t end, int depth, Track& track) {
    if (depth > kMaxDepth)
        return;
    BoxReader boxes(data, begin, end);
    for (std::optional<Box> box = boxes.Next(); box; box = boxes.Next()) {
        const uint8_t* p = data + box->begin;
        const size_t n = box->end - box->begin;
        const std::string_view type(box->type, 4);
        if (type == "mdia" || type == "minf" || type == "stbl") {
            ReadTrackBoxes(data, box->begin, box->end, depth + 1, track);
        } else if (type == "tkhd" && n >= 4) {
            // Version 1 has 64-bit times ahead of the track number.
            const size_t at = p[0] == 1 ? 20 : 12;
            if (n >= at + 4) {
                track.has_id = true;
                track.id = Be32(p + at);
            }
        } else if (type == "hdlr" && n >= 12) {
            track.video = std::memcmp(p + 8, "vide", 4) == 0;
        } else if (type == "stsz" && n >= 12) {
            // One size for every sample, or a table of sizes.
            const uint32_t common = Be32(p + 4);
            const uint32_t count = Be32(p + 8);
            if (count > 0 && (common != 0 || n >= 16)) {
                track.has_size = true;
                track.first_size = common != 0 ? common : Be32(p + 12);
            }
        } else if (type == "stco" && n >= 12 && Be32(p + 4) > 0) {
            track.has_offset = true;
            track.first_offset = Be32(p + 8);
        } else if (type == "co64" && n >= 16 && Be32(p + 4) > 0) {
            track.has_offset = true;
            track.first_offset = Be64(p + 8);
        }
    }
}

// The order of tracks: by their number, those without one last.
uint64_t Number(const Track& track) { return track.has_id ? track.id : uint64_t(UINT32_MAX) + 1; }

// The codestream inside a sample: the payload of its first "jp2c" box, or
// the sample itself when it starts with the codestream's first marker.
bool CodestreamOf(const uint8_t* data, size_t begin, size_t end, size_t& offset, size_t& length) {
    if (end - begin >= 2 && data[begin] == 0xFF && data[begin + 1] == 0x4F) {
        offset = begin;
        length = end - begin;
        return true;
    }
    BoxReader boxes(data, begin, end);
    for (std::optional<Box> box = boxes.Next(); box; box = boxes.Next()) {
        if (std::memcmp(box->type, "jp2c", 4) == 0 && box->end > box->begin) {
            offset = box->begin;
            length = box->end - box->begin;
            return true;
        }
    }
    return false;
}

} // namespace

bool IsMotionJPEG2000(const uint8_t* data, size_t size) {
    // The signature box, then the file-type box with its brand.
    return data && size >= 24 && std::memcmp(data + 4, "jP  ", 4) == 0 && std::memcmp(data + 16, "ftyp", 4) == 0 &&
           std::memcmp(data + 20, "mjp2", 4) == 0;
}

bool FindFirstMotionFrame(const uint8_t* data, size_t size, size_t& offset, size_t& length) {
    if (!data)
        return false;
    std::optional<Track> chosen;
    BoxReader top(data, 0, size);
    for (std::optional<Box> box = top.Next(); box; box = top.Next()) {
        if (std::memcmp(box->type, "moov", 4) != 0)
            continue;
        BoxReader movie(data, box->begin, box->end);
        for (std::optional<Box> trak = movie.Next(); trak; trak = movie.Next()) {
            if (std::memcmp(trak->type, "trak", 4) != 0)
                continue;
            Track track;
            ReadTrackBoxes(data, trak->begin, trak->end, 0, track);
            if (!track.video || !track.has_size || !track.has_offset || track.first_size == 0 ||
                track.first_offset >= size || track.first_size > size - track.first_offset)
                continue;
            if (!chosen || Number(track) < Number(*chosen))
                chosen = track;
        }
    }
    if (!chosen)
        return false;
    const size_t begin = static_cast<size_t>(chosen->first_offset);
    return CodestreamOf(data, begin, begin + static_cast<size_t>(chosen->first_size), offset, length);
}

} // namespace Filters
} // namespace vqz
