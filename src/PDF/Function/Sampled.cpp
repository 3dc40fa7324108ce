/*
 * Turns a table of packed samples into a function of one or more inputs. The constructor checks
 * the dictionary, unpacks the whole sample stream into doubles from 0 to 1 and precomputes the
 * scales, spans and strides. Evaluation then only reads those members: each input is mapped to a
 * grid position, the surrounding samples are blended, and the result goes through Decode and the
 * range clip. Functions of one input take a shorter path that must give the same results as the
 * general one.
 */
#include "PDF/Function/Sampled.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <boost/container/small_vector.hpp>

#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "Filters/Filter.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Funct {

namespace {

// Corners of functions with up to four inputs stay off the heap.
constexpr size_t kInlineCorners = 16;

} // namespace

Sampled::Sampled(SDF::Obj* obj) : FunctionImpl(obj) {
    // The range is also the default for Decode below, so it has to be present.
    VQZ_CHECK(m_clip_to_range, "Sampled function is missing the range");
    // Eval shifts by the input count and allocates 2^m corners, so the limit must hold before any
    // evaluation.
    VQZ_CHECK(m_input_sz <= kMaxInputs, "Sampled function has too many inputs.");
    SDF::Obj* dict = obj->GetDirectObj();

    SDF::Obj* arr = RequiredEntry(dict, "Size");
    {
        const size_t m_input_sz = static_cast<size_t>(this->m_input_sz);
        VQZ_CHECK(arr->Size() == m_input_sz, "The function has invalid sample size.");
    }
    // The table size, checked in 64 bits: n outputs times every Size.
    uint64_t total = static_cast<uint64_t>(m_output_sz);
    for (double size : NumberArray(arr)) {
        VQZ_CHECK(size >= 1 && size <= 2147483647.0,
                  "The function has invalid sample size.");
        m_size.push_back(static_cast<int>(size));
        // Checking after each factor keeps the product from overflowing: total is at most 2^26
        // before every later multiplication, and a Size is below 2^31.
        total *= static_cast<uint64_t>(m_size.back());
        VQZ_CHECK(total <= kMaxSamples, "The function has too many samples.");
    }

    if (SDF::Obj* enc = OptionalEntry(dict, "Encode")) {
        const size_t arr_sz = enc->Size();
        const size_t m_input_sz = static_cast<size_t>(this->m_input_sz);
        VQZ_CHECK(arr_sz == 2*m_input_sz, "The function has invalid Encode array.");
        m_encode = NumberArray(enc);
    } else {
        // By default the domain spans the whole grid: a Size of 5 gives the pair 0 4.
        for (int size : m_size) {
            m_encode.push_back(0);
            m_encode.push_back(size - 1);
        }
    }
    // Grid steps per unit of input. Domain 0 1 with Encode 0 4 gives 4, so an input of 0.3 lands
    // at grid position 1.2.
    for (int i = 0; i < m_input_sz; ++i)
        m_scale.push_back((m_encode[2 * i + 1] - m_encode[2 * i]) /
                          (m_domain[2 * i + 1] - m_domain[2 * i]));

    if (SDF::Obj* dec = OptionalEntry(dict, "Decode")) {
        const size_t m_output_sz = static_cast<size_t>(this->m_output_sz);
        VQZ_CHECK(dec->Size() == 2*m_output_sz, "The function has invalid Decode array.");
        m_decode = NumberArray(dec);
    } else {
        m_decode = m_range;
    }

    for (int j = 0; j < m_output_sz; ++j)
        m_decode_span.push_back(m_decode[2 * j + 1] - m_decode[2 * j]);

    const double bits = RequiredEntry(dict, "BitsPerSample")->GetNumber();
    VQZ_CHECK(bits >= 1 && bits <= kMaxBitsPerSample, "BitsPerSample per sample is not valid.");
    m_bits_per_sample = static_cast<int>(bits);

    std::unique_ptr<Filters::Filter> data = dict->GetDecodedStream();
    Filters::BitStreamReader reader(*data, static_cast<uint32_t>(m_bits_per_sample));
    // The largest sample value, 255 for 8 bits, which scales to exactly 1.
    const double max_sample = std::ldexp(1.0, m_bits_per_sample) - 1.0;
    // The table grows as samples arrive, so a short stream claiming a huge
    // table fails before much is allocated.
    m_samples.reserve(std::min<uint64_t>(total, 4096));
    if (m_bits_per_sample == 8) {
        // Whole bytes, read a block at a time (shadings have thousands).
        uint8_t block[4096];
        for (uint64_t k = 0; k < total;) {
            const uint64_t want = std::min<uint64_t>(total - k, sizeof block);
            // A short read means the stream holds fewer samples than Size promises, so
            // construction fails rather than leaving a partial table.
            if (reader.Read(block, want) != want) VQZ_THROW("BitsPerSample per sample is not valid.");
            for (uint64_t i = 0; i < want; ++i) m_samples.push_back(block[i] / max_sample);
            k += want;
        }
    } else {
        for (uint64_t k = 0; k < total; ++k)
            m_samples.push_back(reader.GetSample() / max_sample);
    }

    // With 3 outputs and Size 4 5 the strides are 3 and 12. The final product equals total, which
    // was limited to kMaxSamples, so int is wide enough.
    int stride = m_output_sz;
    for (int i = 0; i < m_input_sz; ++i) {
        m_strides.push_back(stride);
        stride *= m_size[i];
    }
}

void Sampled::Eval(const double* in, double* out) const {
    if (m_input_sz == 1) {
        EvalOneInput(in[0], out);
        return;
    }
    const int m = m_input_sz;
    const size_t corners = size_t{1} << m;
    boost::container::small_vector<int, kMaxInputs> lo(m), hi(m);
    boost::container::small_vector<double, kMaxInputs> w(m);
    for (int i = 0; i < m; ++i) {
        double e = (in[i] - m_domain[2 * i]) * m_scale[i] + m_encode[2 * i];
        const double top = m_size[i] - 1;
        if (!(e >= 0))  // also NaN, from an empty domain
            e = 0;
        // Both clamps come before the cast to int, so lo is a valid grid index.
        if (e > top)
            e = top;
        lo[i] = static_cast<int>(e);
        // On the last grid point hi falls back to lo and w is 0. With Size 5, position 4 gives lo
        // = hi = 4, and position 1.2 gives lo 1, hi 2, w 0.2.
        hi[i] = lo[i] + 1 < m_size[i] ? lo[i] + 1 : lo[i];
        w[i] = e - lo[i];
    }
    // Table offsets of the corners; corner c takes hi for input k when bit k
    // of c is set.
    boost::container::small_vector<int64_t, kInlineCorners> offsets(corners);
    // With two inputs, corner 2 (binary 10) takes lo of input 0 and hi of input 1. The offsets
    // leave out the output index, so all outputs share them.
    for (size_t c = 0; c < corners; ++c) {
        int64_t offset = 0;
        for (int k = 0; k < m; ++k)
            offset += int64_t{(c >> k) & 1 ? hi[k] : lo[k]} * m_strides[k];
        offsets[c] = offset;
    }
    boost::container::small_vector<double, kInlineCorners> value(corners);
    const int64_t table = static_cast<int64_t>(m_samples.size());
    for (int j = 0; j < m_output_sz; ++j) {
        for (size_t c = 0; c < corners; ++c) {
            const int64_t index = j + offsets[c];
            value[c] = index < table ? m_samples[index] : 0.0;
        }
        // Reduce input by input, input 0 first.
        for (int k = 0; k < m; ++k) {
            // Neighbours 2q and 2q + 1 differ only in input k, as the lower bits are already
            // folded away. Four corners shrink to 2, then 1. Working in place is sound because q
            // never passes 2q, so no unread value is overwritten.
            const size_t half = corners >> (k + 1);
            for (size_t q = 0; q < half; ++q)
                value[q] = value[2 * q] * (1 - w[k]) + value[2 * q + 1] * w[k];
        }
        out[j] = Decoded(value[0], j);
    }
}

void Sampled::EvalOneInput(double x, double* out) const {
    // The general evaluation for m = 1, without the corner bookkeeping: the
    // same operations in the same order, so the same results.
    double e = (x - m_domain[0]) * m_scale[0] + m_encode[0];
    const double top = m_size[0] - 1;
    // Written as a negation so that NaN becomes 0 too; a plain e < 0 would let it reach the cast.
    if (!(e >= 0))
        e = 0;
    if (e > top)
        e = top;
    const int lo = static_cast<int>(e);
    const int hi = lo + 1 < m_size[0] ? lo + 1 : lo;
    const double w = e - lo;
    const int64_t table = static_cast<int64_t>(m_samples.size());
    const int64_t lo_offset = int64_t{lo} * m_strides[0];
    const int64_t hi_offset = int64_t{hi} * m_strides[0];
    for (int j = 0; j < m_output_sz; ++j) {
        const double a = j + lo_offset < table ? m_samples[j + lo_offset] : 0.0;
        const double b = j + hi_offset < table ? m_samples[j + hi_offset] : 0.0;
        out[j] = Decoded(a * (1 - w) + b * w, j);
    }
}

// For Decode 0 10 an r of 0.5 gives 5, which is then clipped to the range of output j.
double Sampled::Decoded(double r, int j) const {
    return ClipToRange(m_decode[2 * j] + r * m_decode_span[j], j);
}

} // namespace Funct
} // namespace PDF
} // namespace vqz
