/*
 * Builds functions from their PDF objects and holds what the kinds share. Create picks the class
 * by name or by FunctionType; for a dictionary or stream, the base constructor then reads Domain
 * and Range and sets the counts that derived code relies on. ClipToRange later applies the stored
 * Range to results.
 */
#include "PDF/Function/FunctionImpl.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/NestingGuard.h"
#include "PDF/Function/Exponential.h"
#include "PDF/Function/Identity.h"
#include "PDF/Function/PostScript.h"
#include "PDF/Function/Sampled.h"
#include "PDF/Function/Stitching.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// Stitching functions build their sub-functions while they are built
// themselves; this bounds that nesting so that deep chains cannot exhaust the
// thread's stack.
constexpr size_t kMaxFunctionNesting = 32;

// Empty tag that gives this use of NestingGuard a type of its own.
struct FunctionBuilding {};
using BuildingGuard = Common::NestingGuard<FunctionBuilding>;

} // namespace

FunctionImpl* FunctionImpl::Create(SDF::Obj* obj) {
    VQZ_CHECK(obj != nullptr, "Unknown function type.");
    SDF::Obj* direct = obj->GetDirectObj();
    if (direct->IsName()) {
        std::string name = direct->GetName();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "identity")
            return new Funct::Identity(obj);
        VQZ_THROW("Unknown function type.");
    }
    // Lives until Create returns, so it covers the constructors called below and any Create call
    // they make for sub-functions.
    BuildingGuard guard(direct, kMaxFunctionNesting, "A function refers to itself.",
                        "Functions are nested too deeply.");
    const double type_number = Funct::RequiredEntry(direct, "FunctionType")->GetNumber();
    // Out-of-range numbers (and NaN) are unknown types, never converted.
    const int type = (type_number >= 0 && type_number < 16) ? static_cast<int>(type_number) : -1;
    // A fraction was dropped by the cast, so 2.7 selects e_exponential. Type 5 falls to the
    // default: identity is reached only by name.
    switch (type) {
    case e_sampled:
        return new Funct::Sampled(obj);
    case e_exponential:
        return new Funct::Exponential(obj);
    case e_stitching:
        return new Funct::Stitching(obj);
    case e_postscript:
        return new Funct::PostScript(obj);
    default:
        VQZ_THROW("Unknown function type.");
    }
}

FunctionImpl::FunctionImpl(SDF::Obj* obj) : mp_obj(obj) {
    SDF::Obj* dict = obj->GetDirectObj();
    m_domain = Funct::NumberArray(Funct::RequiredEntry(dict, "Domain"));
    // Two numbers make one input; an odd last number is not counted, so 5 numbers give 2 inputs.
    // The cap keeps the cast to int in range.
    m_input_sz = static_cast<int>(std::min<size_t>(m_domain.size() / 2, 0x7fffffff));
    VQZ_CHECK(m_input_sz>=0 && m_input_sz<=1024, "Function has invalid number of inputs.");
    if (SDF::Obj* range = Funct::OptionalEntry(dict, "Range")) {
        // Set even for an empty array, which gives zero outputs. Derived constructors test this
        // flag to learn whether Range has fixed the output count.
        m_clip_to_range = true;
        m_range = Funct::NumberArray(range);
        m_output_sz = static_cast<int>(std::min<size_t>(m_range.size() / 2, 0x7fffffff));
        VQZ_CHECK(m_output_sz>=0 && m_output_sz<=1024, "Function has invalid number of outputs.");
    }
}

FunctionImpl::FunctionImpl(SDF::Obj* obj, int input_sz, int output_sz)
    : m_input_sz(input_sz), m_output_sz(output_sz), mp_obj(obj) {}

FunctionImpl::~FunctionImpl() = default;

double FunctionImpl::ClipToRange(double value, int j) const {
    // An output without a stored pair is passed through instead of reading past the end.
    if (!m_clip_to_range || static_cast<size_t>(2 * j + 1) >= m_range.size())
        return value;
    const double lo = m_range[2 * j];
    const double hi = m_range[2 * j + 1];
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    // NaN fails both comparisons above and is returned unchanged.
    return value;
}

namespace Funct {

SDF::Obj* RequiredEntry(SDF::Obj* dict, const char* key) {
    return dict->Get(key)->second->GetDirectObj();
}

SDF::Obj* OptionalEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict->FindObj(key);
    if (value == nullptr)
        return nullptr;
    value = value->GetDirectObj();
    // An absent entry and a null one look the same to callers.
    return value->IsNull() ? nullptr : value;
}

std::vector<double> NumberArray(SDF::Obj* arr) {
    const size_t size = arr->Size();
    std::vector<double> numbers;
    numbers.reserve(size);
    for (size_t i = 0; i < size; ++i)
        numbers.push_back(arr->GetAt(i)->GetDirectObj()->GetNumber());
    return numbers;
}

} // namespace Funct
} // namespace PDF
} // namespace vqz
