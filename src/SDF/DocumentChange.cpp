/*
 * Compares the document's UUID with the one kept from the last change.
 */
#include "SDF/DocumentChange.h"

#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

bool DocumentChange::Seen(SDFDoc* doc)
{
    // Null leaves m_id as it was.
    if (doc == nullptr)
        return false;
    const std::array<uint8_t, 16>& id = doc->GetImpl().GetUUID();
    if (id == m_id)
        return false;
    m_id = id;
    return true;
}

} // namespace SDF
} // namespace vqz
