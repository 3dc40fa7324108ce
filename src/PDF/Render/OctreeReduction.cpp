#include "PDF/Render/OctreeReduction.h"

#include "Common/Exception.h"
#include "PDF/Render/LeptonicaAdapter.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vqz {
namespace PDF {

namespace {

constexpr int kLevel = 4;
constexpr uint32_t kCells = 1u << (3 * kLevel);
constexpr int kResidualLevel = 2;
constexpr uint32_t kResidualCells = 1u << (3 * kResidualLevel);
// More cells in use than this: the most populated ones and the residual
// cells share the map.
constexpr uint32_t kMaxDirectCells = 256;
constexpr uint32_t kPopularCells = kMaxDirectCells - kResidualCells;
// Dithering is left out when both sides are shorter than this.
constexpr uint32_t kMinDitherSide = 250;
// Dithering works on values times 64; an error handed on is capped at 40
// (in eighths of a level), and values are kept within 0 .. 255 x 64 + 63.
constexpr int32_t kDitherScale = 64;
constexpr int32_t kDitherCap = 40;
constexpr int32_t kDitherMax = 16383;

struct IndexTables {
    uint32_t red[256];
    uint32_t green[256];
    uint32_t blue[256];

    explicit IndexTables(int level) { Lept::OctreeIndexTables(level, red, green, blue); }
    uint32_t Cell(uint32_t r, uint32_t g, uint32_t b) const { return red[r] | green[g] | blue[b]; }
};

// The centre of a cell at `level`: each channel's bits of the cell index
// (red highest of each group of three), then half a step of that level.
void CellCentre(uint32_t cell, int level, uint8_t rgb[3])
{
    for (int c = 0; c < 3; ++c) {
        uint32_t bits = 0;
        for (int l = level - 1; l >= 0; --l)
            bits = (bits << 1) | ((cell >> (3 * l + 2 - c)) & 1);
        rgb[c] = static_cast<uint8_t>((bits << (8 - level)) | (1u << (7 - level)));
    }
}

// A cell on Leptonica's heap: the float count first, as the heap reads it.
struct Population {
    float count;
    uint32_t cell;
};

struct PixDeleter {
    void operator()(Pix* pix) const { Lept::Destroy(pix); }
};

class Reduction {
public:
    Reduction(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t stride)
        : m_rgba(rgba), m_width(width), m_height(height), m_stride(stride), m_cells(kLevel),
          m_count(kCells, 0), m_sum(3 * kCells, 0), m_index(kCells, 0)
    {
    }

    Pix* Run(bool dither)
    {
        CountCells();
        std::unique_ptr<Pix, PixDeleter> out(Lept::CreateColourMapped8(m_width, m_height));
        if (!out)
            return nullptr;
        std::vector<uint8_t> mean(3 * kCells, 0);
        uint32_t used = 0;
        for (uint32_t i = 0; i < kCells; ++i) {
            if (m_count[i] == 0)
                continue;
            ++used;
            for (int c = 0; c < 3; ++c)
                mean[3 * i + c] = static_cast<uint8_t>(m_sum[3 * i + c] / m_count[i]);
        }
        if (used <= kMaxDirectCells) {
            // Every cell in use is a colour; nothing is dithered.
            for (uint32_t i = 0; i < kCells; ++i)
                if (m_count[i] != 0 && !AddColour(out.get(), &mean[3 * i], i))
                    return nullptr;
            WriteIndices(out.get());
            return out.release();
        }
        if (!SharePalette(out.get(), mean, dither))
            return nullptr;
        if (dither && (m_width >= kMinDitherSide || m_height >= kMinDitherSide))
            WriteDithered(out.get());
        else
            WriteIndices(out.get());
        return out.release();
    }

private:
    const uint8_t* Row(uint32_t y) const { return m_rgba + uint64_t{y} * m_stride; }

    void CountCells()
    {
        for (uint32_t y = 0; y < m_height; ++y) {
            const uint8_t* p = Row(y);
            for (uint32_t x = 0; x < m_width; ++x, p += 4) {
                const uint32_t cell = m_cells.Cell(p[0], p[1], p[2]);
                ++m_count[cell];
                m_sum[3 * cell] += p[0];
                m_sum[3 * cell + 1] += p[1];
                m_sum[3 * cell + 2] += p[2];
            }
        }
    }

    // Appends a colour to the map and makes it the colour of `cell`.
    bool AddColour(Pix* out, const uint8_t rgb[3], uint32_t cell)
    {
        m_index[cell] = static_cast<int32_t>(m_palette.size() / 3) + 1;
        m_palette.insert(m_palette.end(), rgb, rgb + 3);
        return Lept::AddPaletteColour(out, rgb[0], rgb[1], rgb[2]);
    }

    // The 192 most populated cells, then the 64 residual cells.
    bool SharePalette(Pix* out, const std::vector<uint8_t>& mean, bool dither)
    {
        std::vector<Population> cells;
        cells.reserve(kCells);
        for (uint32_t i = 0; i < kCells; ++i)
            if (m_count[i] != 0)
                cells.push_back({static_cast<float>(m_count[i]), i});
        Lept::FloatKeyHeap heap;
        for (Population& p : cells)
            heap.Add(&p);
        for (uint32_t i = 0; i < kPopularCells; ++i) {
            const auto* p = static_cast<const Population*>(heap.Remove());
            if (!AddColour(out, &mean[3 * p->cell], p->cell))
                return false;
        }

        const IndexTables residual_cells(kResidualLevel);
        std::vector<uint64_t> count(kResidualCells, 0);
        std::vector<uint64_t> sum(3 * kResidualCells, 0);
        const int32_t first = static_cast<int32_t>(kPopularCells) + 1;
        while (const auto* p = static_cast<const Population*>(heap.Remove())) {
            const uint8_t* m = &mean[3 * p->cell];
            const uint32_t r = residual_cells.Cell(m[0], m[1], m[2]);
            count[r] += m_count[p->cell];
            for (int c = 0; c < 3; ++c)
                sum[3 * r + c] += m_count[p->cell] * m[c];
            m_index[p->cell] = first + static_cast<int32_t>(r);
        }
        // Dithering can reach any cell: an empty one takes the residual
        // cell of its centre.
        if (dither) {
            for (uint32_t i = 0; i < kCells; ++i) {
                if (m_index[i] != 0)
                    continue;
                uint8_t centre[3];
                CellCentre(i, kLevel, centre);
                m_index[i] = first + static_cast<int32_t>(residual_cells.Cell(centre[0], centre[1], centre[2]));
            }
        }
        for (uint32_t r = 0; r < kResidualCells; ++r) {
            uint8_t rgb[3];
            if (count[r] == 0) {
                CellCentre(r, kResidualLevel, rgb);
            } else {
                for (int c = 0; c < 3; ++c)
                    rgb[c] = static_cast<uint8_t>(sum[3 * r + c] / count[r]);
            }
            m_palette.insert(m_palette.end(), rgb, rgb + 3);
            if (!Lept::AddPaletteColour(out, rgb[0], rgb[1], rgb[2]))
                return false;
        }
        return true;
    }

    uint8_t* OutRow(Pix* out, uint32_t y) const
    {
        return Lept::Data(out) + uint64_t{y} * Lept::WordsPerLine(out) * 4;
    }

    void WriteIndices(Pix* out) const
    {
        for (uint32_t y = 0; y < m_height; ++y) {
            const uint8_t* p = Row(y);
            uint8_t* q = OutRow(out, y);
            for (uint32_t x = 0; x < m_width; ++x, p += 4)
                q[x] = static_cast<uint8_t>(m_index[m_cells.Cell(p[0], p[1], p[2])] - 1);
        }
    }

    // Error diffusion against the map's colours, on values times 64: each
    // pixel but those of the last column and the last row hands 3/8 of its
    // error to the right, 3/8 below and 2/8 below right.
    void WriteDithered(Pix* out) const
    {
        const uint32_t w = m_width;
        std::vector<int32_t> cur(3 * size_t{w});
        std::vector<int32_t> next(3 * size_t{w});
        auto load = [&](uint32_t y, std::vector<int32_t>& buf) {
            const uint8_t* p = Row(y);
            for (uint32_t x = 0; x < w; ++x, p += 4)
                for (int c = 0; c < 3; ++c)
                    buf[c * size_t{w} + x] = kDitherScale * p[c];
        };
        auto index_at = [&](const std::vector<int32_t>& buf, uint32_t x) {
            const uint32_t cell = m_cells.Cell(buf[x] / kDitherScale, buf[w + size_t{x}] / kDitherScale,
                                               buf[2 * size_t{w} + x] / kDitherScale);
            return static_cast<uint8_t>(m_index[cell] - 1);
        };
        load(0, next);
        for (uint32_t y = 0; y + 1 < m_height; ++y) {
            std::swap(cur, next);
            load(y + 1, next);
            uint8_t* q = OutRow(out, y);
            for (uint32_t x = 0; x + 1 < w; ++x) {
                const uint8_t index = index_at(cur, x);
                q[x] = index;
                for (int c = 0; c < 3; ++c) {
                    int32_t* here = &cur[c * size_t{w}];
                    int32_t* below = &next[c * size_t{w}];
                    const int32_t error = std::clamp(here[x] / 8 - 8 * m_palette[3 * size_t{index} + c],
                                                     -kDitherCap, kDitherCap);
                    if (error > 0) {
                        here[x + 1] = std::min(kDitherMax, here[x + 1] + 3 * error);
                        below[x] = std::min(kDitherMax, below[x] + 3 * error);
                        below[x + 1] = std::min(kDitherMax, below[x + 1] + 2 * error);
                    } else if (error < 0) {
                        here[x + 1] = std::max(0, here[x + 1] + 3 * error);
                        below[x] = std::max(0, below[x] + 3 * error);
                        below[x + 1] = std::max(0, below[x + 1] + 2 * error);
                    }
                }
            }
            q[w - 1] = index_at(cur, w - 1);
        }
        uint8_t* q = OutRow(out, m_height - 1);
        for (uint32_t x = 0; x < w; ++x)
            q[x] = index_at(next, x);
    }

    const uint8_t* m_rgba;
    const uint32_t m_width;
    const uint32_t m_height;
    const uint64_t m_stride;
    const IndexTables m_cells;
    std::vector<uint64_t> m_count;  // pixels of each cell
    std::vector<uint64_t> m_sum;    // red, green and blue sums of each cell
    std::vector<int32_t> m_index;   // map index + 1 of each cell (0: none)
    std::vector<uint8_t> m_palette; // the map's colours, as red, green, blue
};

} // namespace

Pix* OctreeQuantByPopulationWide(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t stride, bool dither)
{
    VQZ_CHECK(rgba != nullptr && width > 0 && height > 0 && stride >= uint64_t{width} * 4, "Bad image dimensions");
    return Reduction(rgba, width, height, stride).Run(dither);
}

} // namespace PDF
} // namespace vqz
