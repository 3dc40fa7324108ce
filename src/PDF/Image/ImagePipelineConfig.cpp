/*
 * Cuts an image into slices and gets the memory for drawing it. Both ComputePipelineConfig
 * overloads end in one loop, which goes from a row count to slices, tokens, buffer sizes and their
 * total. A round that is too large, or for which the pool has no memory, changes one setting and
 * starts again. Tokens and the hint only go down and the fallback flag is only switched on, so the
 * loop ends. Buffers already in the result carry over, and a retry asks the pool just for those
 * that are absent or too small.
 */
#include "PDF/Image/ImagePipelineConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/LargeBufferPool.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSliceRows.h"
#include "Platform/ProcessorCores.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

namespace {

uint64_t Stride16(uint64_t bytes) { return Common::CheckedAlignUp<uint64_t>(bytes, 16); }

uint64_t CeilDiv(uint64_t a, uint64_t b) { return b == 0 ? 0 : a / b + (a % b != 0 ? 1 : 0); }

bool IsOneBit(const CachedImage& image) { return image.HasFlag(CachedImage::e_one_bit); }

// Rows per slice from the byte budget alone (the memory fallback).
uint64_t BudgetRows(uint64_t level0_bytes, uint64_t height, int max_level) {
    // 100000 bytes over 1000 rows give q = 6 and a remainder, so seven parts of 1000 / 7 = 142
    // rows. With max_level 3 the last step rounds that up to 144, a multiple of 8.
    const uint64_t q = level0_bytes / kSliceByteBudget;
    const uint64_t r = level0_bytes % kSliceByteBudget;
    uint64_t rows;
    if (r == 0)
        rows = q == 0 ? height : height / q;
    else
        rows = q <= 1 ? height : height / (q + 1);
    // A multiple of 2^max_level gives a slice whole rows at each level up to max_level. The result
    // can exceed the image height; the caller cuts it.
    const uint64_t unit = uint64_t(1) << std::clamp(max_level, 0, 32);
    rows = std::max<uint64_t>(rows, 1);
    return (rows + unit - 1) / unit * unit;
}

// Two slices' rows of a stored level of the image, for the level buffers.
uint64_t LevelWorkBytes(const CachedImage& image, uint64_t rows, int level) {
    // Width 1000, 3 components and 144 rows at level 1: 500 pixels take 1500 bytes, aligned to
    // 1504, and two slices of 72 rows need 216576 bytes.
    const uint64_t s = uint64_t(1) << level;
    if (rows == 0) rows = image.GetHeight();
    const uint64_t row = Stride16(
        Common::CheckedMul<uint64_t>(image.GetOutputComponents(), CeilDiv(image.GetWidth(), s)));
    return Common::CheckedMul<uint64_t>(2, CeilDiv(rows, s), row);
}

[[noreturn]] void ThrowNoBuffers(uint64_t total) {
    // The total is capped because the exception's code is a signed 32-bit number.
    throw Common::BadAllocException("image render buffers != 0", __LINE__, __FILE__, "", "Bad Allocation",
                                    static_cast<int32_t>(std::min<uint64_t>(total, 0x7fffffff)));
}

// Fills `slot` with a pool buffer of at least `bytes`, unless it has one.
void AcquireInto(Common::LargeBufferPool& pool, SliceBuffer& slot, uint64_t bytes) {
    // The slot changes only after Acquire has returned, so an exception leaves its earlier buffer
    // usable.
    if (slot.data != nullptr && slot.size >= bytes) return;
    const auto got = pool.Acquire(bytes);
    slot.data = got.first;
    slot.size = got.second;
}

} // namespace

uint64_t RawRowStride(const CachedImage& image) {
    // Bits are summed over the whole row before rounding: 100 one-bit samples take 13 bytes,
    // aligned to 16.
    const uint64_t bits = Common::CheckedMul<uint64_t>(image.GetBitsPerComponent(),
                                                       image.GetColorSpaceComponents(), image.GetWidth());
    return Stride16(Common::CheckedAdd(bits, 7u) / 8);
}

uint64_t ConvertedRowStride(const CachedImage& image) {
    if (IsOneBit(image)) return Stride16(image.GetWidth());
    return Stride16(Common::CheckedMul<uint64_t>(image.GetOutputComponents(), image.GetWidth()));
}

int PipelineTokens(int threads, int cores) {
    const int c = std::max(1, std::min(4, cores));
    if (threads > 0) return std::min(threads, c);
    // Limiting threads to -c first keeps the sum from overflowing. With 8 cores c is 4, so 0 gives
    // 4 tokens, -1 gives 3 and -10 gives 1.
    return std::max(1, c + std::max(threads, -c));
}

ImagePipelineConfig ComputePipelineConfig(const CachedImage& image, Common::LargeBufferPool& pool,
                                          const Common::Matrix2D& m, int threads) {
    return ComputePipelineConfig(image, pool, m, threads, image.GetPixelBuffer() != nullptr);
}

ImagePipelineConfig ComputePipelineConfig(const CachedImage& image, Common::LargeBufferPool& pool,
                                          const Common::Matrix2D& m, int threads, bool has_pixels) {
    ImagePipelineConfig cfg;
    cfg.finest_level = image.GetMinLevel();
    const uint64_t height = image.GetHeight();
    const int max_level = image.GetMaxLevel();
    const bool one_bit = IsOneBit(image);
    const bool render_only = image.HasFlag(CachedImage::e_render_only);
    const uint64_t raw_stride = RawRowStride(image);
    const uint64_t conv_stride = ConvertedRowStride(image);
    const uint64_t level0_bytes = image.GetLevelBytes(0);

    int tokens = PipelineTokens(threads, Platform::ProcessorCoreCount());
    // There is one level buffer A and one B per configuration, so slices that need them run one at
    // a time.
    if (!has_pixels) tokens = 1;
    double hint = (std::fabs(m.m_a) < 0.005 || std::fabs(m.m_b) < 0.005) ? 16.0 : 128.0;

    const bool axis_mask = m.m_b == 0 && image.IsMaskLike();
    constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
    uint64_t previous = kNone;
    uint64_t failed = kNone;
    for (;;) {
        uint64_t rows = cfg.fallback
                            ? BudgetRows(level0_bytes, height, max_level)
                            : ComputeSliceRows(level0_bytes, static_cast<uint32_t>(height), max_level,
                                               kSliceByteBudget, m, hint);
        rows = std::clamp<uint64_t>(rows, 1, std::max<uint64_t>(height, 1));
        const uint64_t slices = CeilDiv(height, rows);
        // More tokens than slices would only cost memory. The lower count stays for later rounds,
        // even if they have more slices.
        tokens = static_cast<int>(std::min<uint64_t>(tokens, std::max<uint64_t>(slices, 1)));
        cfg.rows_per_slice = static_cast<uint32_t>(rows);
        cfg.slice_count = static_cast<uint32_t>(slices);
        cfg.end_slice = cfg.slice_count;
        cfg.raw_slice_bytes = Common::CheckedMul(rows, raw_stride);
        cfg.converted_slice_bytes = Common::CheckedMul(rows, conv_stride);

        // The larger stride is used so that either kind of row fits. The spare row is added for
        // one token, where raw and converted rows share the buffer: 144 rows of 3008 bytes need
        // 145 x 3008 = 436160.
        const uint64_t slice_bytes = Common::CheckedAlignUp<uint64_t>(
            Common::CheckedMul<uint64_t>(rows + (tokens == 1 ? 1 : 0), one_bit ? 2 : 1,
                                         std::max(raw_stride, conv_stride)),
            64);
        uint64_t a = 0, b = 0;
        if (!has_pixels) {
            if (cfg.finest_level == 0 && one_bit)
                a = Common::CheckedMul<uint64_t>(2, rows, conv_stride);
            else
                a = LevelWorkBytes(image, rows, cfg.finest_level);
            if (max_level > cfg.finest_level) b = LevelWorkBytes(image, rows, cfg.finest_level + 1);
        }
        // The level buffers can be counted per token because a and b are nonzero only when tokens
        // is 1.
        const uint64_t total = Common::CheckedMul<uint64_t>(
            Common::CheckedAdd(Common::CheckedMul<uint64_t>(tokens > 1 ? 2 : 1, slice_bytes), a, b), tokens);

        // Above the target the hint is halved as long as the total keeps falling. When a round
        // gains nothing, tokens drop to one; if they are there already, the large set is tried as
        // it is.
        if (total > kSliceBufferTarget && hint > 4) {
            if (total < previous) {
                hint /= 2;
                previous = total;
                continue;
            }
            if (tokens > 1) {
                tokens = 1;
                continue;
            }
        } else if (total >= previous && tokens > 1) {
            tokens = 1;
            continue;
        }
        previous = total;
        cfg.tokens = tokens;
        // The caller still gets rows, slices and tokens, but the pool is not touched.
        if (render_only) {
            cfg.slice_buffers.clear();
            return cfg;
        }

        try {
            const size_t wanted = static_cast<size_t>(tokens) * (tokens > 1 ? 2 : 1);
            if (cfg.slice_buffers.size() > wanted) cfg.slice_buffers.resize(wanted);
            // A buffer kept from a failed round may be too small for the new
            // slices: it is replaced.
            for (SliceBuffer& buf : cfg.slice_buffers) AcquireInto(pool, buf, slice_bytes);
            while (cfg.slice_buffers.size() < wanted) {
                SliceBuffer buf;
                AcquireInto(pool, buf, slice_bytes);
                cfg.slice_buffers.push_back(buf);
            }
            if (a > 0) AcquireInto(pool, cfg.level_a, a);
            if (b > 0) AcquireInto(pool, cfg.level_b, b);
            return cfg;
        } catch (const Common::BadAllocException&) {
            // A retry that failed without a smaller total has gained nothing and ends here, except
            // for an axis-aligned mask that has not tried budget-sized slices. Otherwise each
            // failure gives up one thing: extra tokens first, then half the hint until it is 4,
            // then the fallback.
            if ((total >= failed && (!axis_mask || cfg.fallback)) || total == 0) ThrowNoBuffers(total);
            if (tokens > 1)
                tokens = 1;
            else if (hint > 4)
                hint /= 2;
            else if (!axis_mask)
                ThrowNoBuffers(total);
            else
                cfg.fallback = true;
            failed = total;
        }
    }
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
