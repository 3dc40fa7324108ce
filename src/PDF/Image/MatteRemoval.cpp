/*
 * Undoes the blending of image samples with a matte colour, one row per Process call. Each call
 * reads a row of samples into the filter's buffer and the matching alphas from the mask, then
 * moves each partly transparent pixel away from the matte in place. Both sources advance together,
 * so they must be read in step.
 */
#include "PDF/Image/MatteRemoval.h"

#include <algorithm>
#include <cmath>

#include "Common/CheckedMath.h"
#include "PDF/Image/ImageByteNormalizer.h"

namespace vqz {
namespace PDF {

MatteRemoval::MatteRemoval(std::unique_ptr<Filters::Filter> samples, std::unique_ptr<Filters::Filter> mask,
                           int width, int components, const std::vector<double>& matte,
                           const std::vector<double>& low, const std::vector<double>& high)
    : BufFilter(nullptr,
                Common::CheckedMul<uint64_t>(static_cast<uint64_t>(std::max(width, 1)),
                                             static_cast<uint64_t>(std::max(components, 1))),
                true),
      mp_mask(std::move(mask)), m_samples(RequireImageSource(samples)), m_mask_reader(RequireImageSource(mp_mask)),
      m_components(std::max(components, 1)), m_alpha(static_cast<size_t>(std::max(width, 1))),
      m_matte(static_cast<size_t>(m_components), 0.0) {
    // The matte colour as a sample: where its value lies in the component's
    // decoded range.
    for (size_t i = 0; i < m_matte.size(); ++i) {
        const double lo = i < low.size() ? low[i] : 0.0;
        const double hi = i < high.size() ? high[i] : 1.0;
        const double m = i < matte.size() ? matte[i] : 0.0;
        // A matte of 0 in the range -1 to 1 gives t = 0.5 and is stored as 127.5. An empty range
        // or a non-finite result counts as 0.
        const double t = hi != lo ? (m - lo) / (hi - lo) : 0.0;
        m_matte[i] = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * 255.0;
    }
    // Ownership passes on only now, since the reader above had to be set up from samples first.
    AttachFilter(std::move(samples));
}

MatteRemoval::~MatteRemoval() = default;

void MatteRemoval::Flush() {
    m_samples.ReleaseWindow();
    m_mask_reader.ReleaseWindow();
    if (Filter* source = GetAttachedFilter()) source->Flush();
    // The mask is not the attached filter, so it needs its own flush.
    mp_mask->Flush();
}

uint64_t MatteRemoval::Process() {
    if (m_ended) return 0;
    uint8_t* row = mp_buf_begin;
    const uint64_t got = m_samples.Read(row, m_buf_size);
    const uint64_t pixels = got / static_cast<uint64_t>(m_components);
    const uint64_t alphas = m_mask_reader.Read(m_alpha.data(), pixels);
    if (got < m_buf_size) m_ended = true;
    // Pixels without a mask value (a short mask) keep their samples.
    for (uint64_t x = 0; x < alphas; ++x) {
        const int a = m_alpha[x];
        // Alpha 0 would divide by zero, and 255 would change nothing.
        if (a == 0 || a == 255) continue;
        const double scale = 255.0 / a;
        uint8_t* p = row + x * static_cast<uint64_t>(m_components);
        for (int i = 0; i < m_components; ++i) {
            const double m = m_matte[static_cast<size_t>(i)];
            // With matte 255, sample 200 and alpha 128 this is 255 - 55 * 1.992, about 145.4,
            // stored as 145.
            const double v = m + (p[i] - m) * scale;
            p[i] = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
        }
    }
    return got;
}

} // namespace PDF
} // namespace vqz
