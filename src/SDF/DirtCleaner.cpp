#include "SDF/DirtCleaner.h"

#include "SDF/Indirect.h"

namespace vqz {
namespace SDF {

void DirtCleaner::Visit(Indirect& obj) {
    if (!m_visited.insert(&obj).second)
        return;
    obj.SetDirty(false);
    // A reference to a deleted object has nothing to load; loading it would
    // abort the whole walk.
    if (obj.IsFree() && !obj.IsLoaded())
        return;
    obj.GetObj()->Accept(*this);
}

} // namespace SDF
} // namespace vqz
