/*
 * Runs a tint function for any number of supplied tints, zero-filling the output and padding
 * absent inputs. Small one-input PostScript functions go through a hashed memo, which copies of
 * the transform share through a shared pointer. A mutex guards the memo's table but is not held
 * while the function runs.
 */
#include "PDF/Color/TintTransform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {
// Inputs kept on the stack; functions with more take a heap array.
constexpr int kStackInputs = 32;
// Entries of the memo (a power of two): room for two shadings' tables of
// 1,024 tints. A tint replaces the entry its hash falls on.
constexpr size_t kMemoSlots = 2048;
// Eval gives its output room for at least this many values, so copying a whole slot stays in
// bounds even for a function with one output.
constexpr int kMemoOutputs = 4;

// Shifting by 53 keeps the top 11 bits of the product, 0..2047, which just covers the 2,048 slots.
// A larger table would need a smaller shift to reach its new slots.
size_t MemoSlot(uint64_t key) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 53) & (kMemoSlots - 1);
}
} // namespace

struct TintTransform::Memo {
    struct Slot {
        uint64_t key = 0;  // the tint's bits
        // Key 0 is also the bit pattern of tint 0.0, so an unused slot needs its own mark.
        bool used = false;
        double out[kMemoOutputs] = {0, 0, 0, 0};
    };
    std::mutex mutex;
    std::vector<Slot> slots;  // made on the first evaluation
};

TintTransform::TintTransform(SDF::Obj* obj) {
    if (!obj) return;
    SDF::Obj* direct = obj->GetDirectObj();
    if (!direct || direct->IsNull()) return;
    m_function = Function(obj);
    // With one input, a single double is the whole key, and at most four outputs fit a slot.
    if (m_function->GetType() == FunctionImpl::e_postscript && m_function.GetInputCardinality() == 1 &&
        m_function.GetOutputCardinality() <= kMemoOutputs)
        m_memo = std::make_shared<Memo>();
}

void TintTransform::Eval(const double* tints, int n, ColorValue& out) const {
    VQZ_CHECK(m_function.IsValid(), "The color space has no tint transform.");
    const int outputs = m_function.GetOutputCardinality();
    out.Resize(std::max(outputs, 4));
    for (int i = 0; i < std::max(outputs, 4); ++i) out[static_cast<size_t>(i)] = 0;
    const int inputs = m_function.GetInputCardinality();
    if (m_memo && n >= 1) {
        uint64_t key;
        // Comparing bits makes the match exact; 0.0 and -0.0 merely take separate entries.
        std::memcpy(&key, tints, sizeof key);
        const size_t index = MemoSlot(key);
        {
            std::lock_guard<std::mutex> lock(m_memo->mutex);
            if (!m_memo->slots.empty() && m_memo->slots[index].used && m_memo->slots[index].key == key) {
                std::copy(m_memo->slots[index].out, m_memo->slots[index].out + kMemoOutputs, out.Data());
                return;
            }
        }
        // No lock is held here, so two threads missing on the same tint may both evaluate it; the
        // second just stores its result over the first.
        m_function.Eval(tints, out.Data());
        std::lock_guard<std::mutex> lock(m_memo->mutex);
        if (m_memo->slots.empty())
            m_memo->slots.resize(kMemoSlots);
        Memo::Slot& slot = m_memo->slots[index];
        slot.key = key;
        slot.used = true;
        std::copy(out.Data(), out.Data() + kMemoOutputs, slot.out);
        return;
    }
    // Surplus tints are passed along and the function reads only as many as it takes.
    if (inputs <= n) {
        m_function.Eval(tints, out.Data());
        return;
    }
    double stack_in[kStackInputs];
    std::vector<double> heap_in;
    double* padded = stack_in;
    if (inputs > kStackInputs) {
        heap_in.resize(static_cast<size_t>(inputs));
        padded = heap_in.data();
    }
    // A function of three inputs given the one tint 0.5 sees 0.5, 0, 0.
    for (int i = 0; i < inputs; ++i) padded[i] = i < n ? tints[i] : 0.0;
    m_function.Eval(padded, out.Data());
}

} // namespace Color
} // namespace PDF
} // namespace vqz
