/*
 * Composes a note icon as content-stream text and, on a rotated page, wraps it in a transformation
 * before storing it.
 */
#include "PDF/Annots/Text.h"

#include <string>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/IconDrawings.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

NoteIcon Text::GetIcon() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* name = mp_obj->FindObj("Name");
    if (!name)
        return NoteIcon::e_Note;
    return NoteIconNames().GetType(name->IsName() ? name->GetName() : "");
}

void Text::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    std::string content =
        ComposeIcon(NoteDrawing(static_cast<int32_t>(GetIcon())), IconColor(*this));
    // Undo the page's rotation about the icon box.
    const int32_t turns = annotdetail::HasPageDict(mp_obj) ? annotdetail::GetPageRotation(mp_obj) : 0;
    const char* turn = nullptr;
    switch (turns) {
    // Each matrix maps the 20 x 20 box onto itself. This one sends (x, y) to (20 - y, x), so (0,
    // 0) goes to (20, 0) and (20, 0) to (20, 20).
    case 1: turn = "0 1 -1 0 20 0 cm "; break;
    case 2: turn = " -1 0 0 -1 20 20 cm "; break;
    case 3: turn = "0 -1 1 0 0 20 cm "; break;
    default: break;
    }
    // The q and Q pair confines the matrix to the icon's own drawing.
    if (turn)
        content = std::string("q ") + turn + content + " Q ";
    StoreIconAppearance(*this, content);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
