// The sampled function: a table of samples over an m-dimensional grid,
// interpolated multilinearly.
#pragma once

#include "PDF/Function/FunctionImpl.h"

namespace vqz {
namespace PDF {
namespace Funct {

class Sampled : public FunctionImpl {
public:
    // Each evaluation visits 2^m corners per output; more inputs than this
    // would make that count (and its scratch memory) unbounded.
    static constexpr int kMaxInputs = 16;
    // Most samples (n times the product of Size) a table may hold: 512 MiB of
    // scaled values. The table grows only as samples are actually read.
    static constexpr uint64_t kMaxSamples = uint64_t{1} << 26;
    static constexpr uint32_t kMaxBitsPerSample = 32;

    explicit Sampled(SDF::Obj* obj);
    int GetType() const override { return e_sampled; }
    void Eval(const double* in, double* out) const override;

    const std::vector<int>& GetSize() const { return m_size; }
    int GetBitsPerSample() const { return m_bits_per_sample; }

private:
    // Eval for one input: a single interpolation per output.
    void EvalOneInput(double x, double* out) const;
    // The interpolated sample `r` of output `j` mapped through Decode and
    // clipped to the range.
    double Decoded(double r, int j) const;

    std::vector<int> m_size;
    std::vector<double> m_encode;
    std::vector<double> m_decode;
    std::vector<double> m_decode_span;  // upper minus lower Decode bound, per output
    std::vector<double> m_scale;
    std::vector<int> m_strides;
    // Samples scaled to [0, 1], the output index varying fastest, then input
    // 0, input 1 and so on.
    std::vector<double> m_samples;
    int m_bits_per_sample = 0;
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
