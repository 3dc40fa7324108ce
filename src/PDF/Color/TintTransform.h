// The tint transform of a Separation or DeviceN space: the PDF function that
// maps the space's tints to the components of its alternate space, shared
// through the document's cache like every function.
//
// A one-input calculator (PostScript) transform with at most four outputs
// keeps the results of the tints it has seen, by exact value, in a small
// table: shadings convert the same tints again every time they are drawn,
// and running the calculator costs far more than a look-up.
#pragma once

#include <memory>

#include "PDF/Function/Function.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ColorValue;

namespace Color {

class TintTransform {
public:
    TintTransform() = default;
    // The function of `obj`; a null object (or the null object) leaves the
    // transform empty.
    explicit TintTransform(SDF::Obj* obj);

    bool IsValid() const { return m_function.IsValid(); }
    const Function& GetFunction() const { return m_function; }

    // Evaluates the function on the `n` tints into `out`, which gets room for
    // at least four values and for every output; values the function does
    // not write are 0. A function that takes more inputs than `n` sees the
    // missing ones as 0. Throws when the transform is empty.
    void Eval(const double* tints, int n, ColorValue& out) const;

private:
    struct Memo;

    Function m_function;
    std::shared_ptr<Memo> m_memo;  // null when the transform is not memoised
};

} // namespace Color
} // namespace PDF
} // namespace vqz
