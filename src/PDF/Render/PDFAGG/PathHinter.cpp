/*
 * Scopes edit a flags word through a borrowed pointer, and hinters inherit neutral defaults for
 * two virtual calls.
 */
#include "PDF/Render/PDFAGG/PathHinter.h"

namespace vqz {
namespace PDF {

PathHinter::HintingScope::~HintingScope()
{
    // Null after a move, so a moved-from scope cannot clear flags its successor still holds.
    if (mp_flags)
        *mp_flags = 0;
}

void PathHinter::HintingScope::SetFlags(uint32_t flags)
{
    if (mp_flags)
        *mp_flags = flags;
}

void PathHinter::HintingScope::AddFlags(uint32_t flags)
{
    if (mp_flags)
        *mp_flags |= flags;
}

uint32_t PathHinter::HintingScope::GetFlags() const
{
    return mp_flags ? *mp_flags : 0;
}

void PathHinter::BeginPage(int32_t, int32_t) {}

// Unless overridden, false even before any path is hinted.
bool PathHinter::IsPathEmpty() const
{
    return false;
}

} // namespace PDF
} // namespace vqz
