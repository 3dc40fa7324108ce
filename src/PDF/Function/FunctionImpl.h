// A PDF function: a map from m input numbers to n output numbers, built once
// from its PDF object and shared among its users through Function handles.
#pragma once

#include <cstdint>
#include <vector>

#include "SDF/SharedResource.h"

namespace vqz {
namespace PDF {

class FunctionImpl : public SDF::SharedResource {
public:
    enum Type {
        e_sampled = 0,
        e_exponential = 2,
        e_stitching = 3,
        e_postscript = 4,
        e_identity = 5,
    };

    // Most inputs and outputs a function may declare.
    static constexpr int kMaxCardinality = 1024;

    // Builds the function of `obj` (a function dictionary or stream, or the
    // name /Identity); the caller owns the result. Throws on a malformed object.
    static FunctionImpl* Create(SDF::Obj* obj);

    ~FunctionImpl() override;

    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    virtual int GetType() const = 0;
    // Reads m inputs from `in` and writes exactly n outputs to `out`.
    virtual void Eval(const double* in, double* out) const = 0;

    int GetInputCardinality() const { return m_input_sz; }
    int GetOutputCardinality() const { return m_output_sz; }
    const std::vector<double>& GetDomain() const { return m_domain; }
    const std::vector<double>& GetRange() const { return m_range; }
    bool ClipsToRange() const { return m_clip_to_range; }

protected:
    // Reads Domain and Range of `obj`.
    explicit FunctionImpl(SDF::Obj* obj);
    // The identity function's base: m = n = 1, no domain, no range.
    FunctionImpl(SDF::Obj* obj, int input_sz, int output_sz);

    // `value` clamped to the range pair `j` (unchanged without a Range).
    double ClipToRange(double value, int j) const;

    int m_input_sz = 0;
    int m_output_sz = 0;
    std::vector<double> m_domain;
    std::vector<double> m_range;
    bool m_clip_to_range = false;
    SDF::Obj* mp_obj;
};

namespace Funct {

// Helpers of the function readers.
// The direct object of the required key `key` of `dict`.
SDF::Obj* RequiredEntry(SDF::Obj* dict, const char* key);
// The direct object of `key`, or null.
SDF::Obj* OptionalEntry(SDF::Obj* dict, const char* key);
// Every element of the array `arr`, as numbers.
std::vector<double> NumberArray(SDF::Obj* arr);

} // namespace Funct
} // namespace PDF
} // namespace vqz
