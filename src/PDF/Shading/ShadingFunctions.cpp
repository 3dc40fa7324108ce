#include "PDF/Shading/ShadingFunctions.h"

#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

ShadingFunctions::ShadingFunctions(SDF::Obj* dict) {
    SDF::Obj* entry = dict->Get("Function")->second;
    SDF::Obj* direct = entry->GetDirectObj();
    if (direct->IsArray()) {
        const size_t size = direct->Size();
        for (size_t i = 0; i < size; ++i)
            m_functs.emplace_back(direct->GetAt(i));
    } else {
        m_functs.emplace_back(entry);
    }
    m_count = static_cast<int>(m_functs.size());
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
