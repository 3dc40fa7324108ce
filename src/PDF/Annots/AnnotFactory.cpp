/*
 * Chooses the function that builds the typed object for an annotation subtype. A lookup first
 * tries a table of replacements shared by the whole program, then falls back to a fixed switch.
 * Since the switch itself is never altered, emptying a slot is enough to bring the built-in
 * factory back.
 */
#include "PDF/Annots/AnnotFactory.h"

#include <array>
#include <atomic>

#include "Common/Exception.h"
#include "PDF/Annots/Caret.h"
#include "PDF/Annots/FileAttachment.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/PolyLine.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/RubberStamp.h"
#include "PDF/Annots/Sound.h"
#include "PDF/Annots/Square.h"
#include "PDF/Annots/Text.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Widget.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// One slot for each code from 0 to e_Unknown; this holds only while e_Unknown is the highest
// enumerator of Annot::Type.
constexpr int32_t kTypeCount = Annot::e_Unknown + 1;

AnnotFactory BuiltInFactory(int32_t type) {
    switch (type) {
    case Annot::e_Popup:
        return &MakeAnnot<Popup>;
    case Annot::e_Widget:
        return &MakeAnnot<Widget>;
    case Annot::e_Square:
        return &MakeAnnot<Square>;
    case Annot::e_Circle:
        return &MakeAnnot<Circle>;
    case Annot::e_Line:
        return &MakeAnnot<Line>;
    case Annot::e_Link:
        return &MakeAnnot<Link>;
    case Annot::e_Highlight:
        return &MakeAnnot<Highlight>;
    case Annot::e_Underline:
        return &MakeAnnot<Underline>;
    case Annot::e_Squiggly:
        return &MakeAnnot<Squiggly>;
    case Annot::e_StrikeOut:
        return &MakeAnnot<StrikeOut>;
    case Annot::e_Redact:
        return &MakeAnnot<Redaction>;
    case Annot::e_FreeText:
        return &MakeAnnot<FreeText>;
    case Annot::e_Text:
        return &MakeAnnot<Text>;
    case Annot::e_FileAttachment:
        return &MakeAnnot<FileAttachment>;
    case Annot::e_Sound:
        return &MakeAnnot<Sound>;
    case Annot::e_Stamp:
        return &MakeAnnot<RubberStamp>;
    case Annot::e_Caret:
        return &MakeAnnot<Caret>;
    case Annot::e_Polyline:
        return &MakeAnnot<PolyLine>;
    case Annot::e_Polygon:
        return &MakeAnnot<Polygon>;
    case Annot::e_Ink:
        return &MakeAnnot<Ink>;
    // Movie, Screen, Watermark, PrinterMark, TrapNet, 3D, Projection,
    // RichMedia and unknown kinds get no generated appearance.
    default:
        return &MakeAnnot<Annot>;
    }
}

// Factories put in place of the built-in ones; null where none is.
std::array<std::atomic<AnnotFactory>, kTypeCount> g_replaced{};

} // namespace

AnnotFactory GetAnnotFactory(int32_t type) {
    // The same bounds keep the array index valid below. A lookup tolerates a bad code, whereas
    // SetAnnotFactory throws for it.
    if (type < 0 || type >= kTypeCount)
        return &MakeAnnot<Annot>;
    // Loaded once into a local, so the null test and the returned pointer agree even if another
    // thread swaps the slot in between.
    AnnotFactory replaced = g_replaced[static_cast<size_t>(type)].load();
    return replaced ? replaced : BuiltInFactory(type);
}

AnnotFactory SetAnnotFactory(int32_t type, AnnotFactory factory) {
    VQZ_CHECK(type >= 0 && type < kTypeCount, "Enum value out of range");
    // The swap is one atomic step, so two threads replacing the same type each get back what they
    // displaced. An empty slot is reported as the built-in factory, never as null, so a caller can
    // pass the result back later to restore the earlier behaviour.
    AnnotFactory old = g_replaced[static_cast<size_t>(type)].exchange(factory);
    return old ? old : BuiltInFactory(type);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
