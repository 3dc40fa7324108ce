/*
 * Pairs enum values with the spellings PDF uses for them, one table for each kind of name. Each
 * accessor keeps its table in a function-local static, so it is built on the first call, once even
 * when several threads arrive together, and callers share the returned reference. The tables are
 * independent, which lets spellings such as Square, Sound and Unknown appear in more than one. Row
 * order matters at the end: a new row belongs above Unknown, because the last row supplies the
 * result for unmatched names.
 */
#include "PDF/Annots/AnnotNames.h"

namespace vqz {
namespace PDF {
namespace Annots {

// The string, not the enumerator's name, is what a file holds, and the two can differ: e_Polyline
// pairs with PolyLine, with a capital L. A subtype without a row here would read back as
// e_Unknown.
const SimpleEnumMapper<Annot::Type>& AnnotTypeNames() {
    static const SimpleEnumMapper<Annot::Type> mapper({
        {Annot::e_Text, "Text"},
        {Annot::e_Link, "Link"},
        {Annot::e_FreeText, "FreeText"},
        {Annot::e_Line, "Line"},
        {Annot::e_Square, "Square"},
        {Annot::e_Circle, "Circle"},
        {Annot::e_Polygon, "Polygon"},
        {Annot::e_Polyline, "PolyLine"},
        {Annot::e_Highlight, "Highlight"},
        {Annot::e_Underline, "Underline"},
        {Annot::e_Squiggly, "Squiggly"},
        {Annot::e_StrikeOut, "StrikeOut"},
        {Annot::e_Stamp, "Stamp"},
        {Annot::e_Caret, "Caret"},
        {Annot::e_Ink, "Ink"},
        {Annot::e_Popup, "Popup"},
        {Annot::e_FileAttachment, "FileAttachment"},
        {Annot::e_Sound, "Sound"},
        {Annot::e_Movie, "Movie"},
        {Annot::e_Widget, "Widget"},
        {Annot::e_Screen, "Screen"},
        {Annot::e_PrinterMark, "PrinterMark"},
        {Annot::e_TrapNet, "TrapNet"},
        {Annot::e_Watermark, "Watermark"},
        {Annot::e_3D, "3D"},
        {Annot::e_Redact, "Redact"},
        {Annot::e_Projection, "Projection"},
        {Annot::e_RichMedia, "RichMedia"},
        {Annot::e_Unknown, "Unknown"},
    });
    return mapper;
}

// Row position and enum value part ways here: None is the sixth row but has value 9, while Butt is
// the seventh with value 5. Code must not take one for the other.
const SimpleEnumMapper<LineEnding>& LineEndingNames() {
    // Registered in this order: "None" before "Butt".
    static const SimpleEnumMapper<LineEnding> mapper({
        {LineEnding::e_Square, "Square"},
        {LineEnding::e_Circle, "Circle"},
        {LineEnding::e_Diamond, "Diamond"},
        {LineEnding::e_OpenArrow, "OpenArrow"},
        {LineEnding::e_ClosedArrow, "ClosedArrow"},
        {LineEnding::e_None, "None"},
        {LineEnding::e_Butt, "Butt"},
        {LineEnding::e_ROpenArrow, "ROpenArrow"},
        {LineEnding::e_RClosedArrow, "RClosedArrow"},
        {LineEnding::e_Slash, "Slash"},
        {LineEnding::e_Unknown, "Unknown"},
    });
    return mapper;
}

// An icon name outside the four known ones comes back as e_Unknown, 4, so a caller that has to
// keep a custom name must hold on to the string itself.
const SimpleEnumMapper<FileAttachmentIcon>& FileAttachmentIconNames() {
    static const SimpleEnumMapper<FileAttachmentIcon> mapper({
        {FileAttachmentIcon::e_Graph, "Graph"},
        {FileAttachmentIcon::e_PushPin, "PushPin"},
        {FileAttachmentIcon::e_Paperclip, "Paperclip"},
        {FileAttachmentIcon::e_Tag, "Tag"},
        {FileAttachmentIcon::e_Unknown, "Unknown"},
    });
    return mapper;
}

// NewParagraph and Paragraph are separate icons with values 3 and 4; the rows follow the enum's
// numbers up to e_Unknown, 7.
const SimpleEnumMapper<NoteIcon>& NoteIconNames() {
    static const SimpleEnumMapper<NoteIcon> mapper({
        {NoteIcon::e_Comment, "Comment"},
        {NoteIcon::e_Key, "Key"},
        {NoteIcon::e_Help, "Help"},
        {NoteIcon::e_NewParagraph, "NewParagraph"},
        {NoteIcon::e_Paragraph, "Paragraph"},
        {NoteIcon::e_Insert, "Insert"},
        {NoteIcon::e_Note, "Note"},
        {NoteIcon::e_Unknown, "Unknown"},
    });
    return mapper;
}

// The names are single words without spaces, as PDF names are usually written: TopSecret gives 11,
// and a name outside the fourteen stamps gives e_Unknown, 14.
const SimpleEnumMapper<StampName>& StampNames() {
    static const SimpleEnumMapper<StampName> mapper({
        {StampName::e_Approved, "Approved"},
        {StampName::e_Experimental, "Experimental"},
        {StampName::e_NotApproved, "NotApproved"},
        {StampName::e_AsIs, "AsIs"},
        {StampName::e_Expired, "Expired"},
        {StampName::e_NotForPublicRelease, "NotForPublicRelease"},
        {StampName::e_Confidential, "Confidential"},
        {StampName::e_Final, "Final"},
        {StampName::e_Sold, "Sold"},
        {StampName::e_Departmental, "Departmental"},
        {StampName::e_ForComment, "ForComment"},
        {StampName::e_TopSecret, "TopSecret"},
        {StampName::e_ForPublicRelease, "ForPublicRelease"},
        {StampName::e_Draft, "Draft"},
        {StampName::e_Unknown, "Unknown"},
    });
    return mapper;
}

// ActionType numbers only its first enumerator, so the rest count up to e_Unknown at 19. Inserting
// one in the middle shifts the later values, but these rows pair by enumerator and stay correct.
const SimpleEnumMapper<ActionType>& ActionTypeNames() {
    static const SimpleEnumMapper<ActionType> mapper({
        {ActionType::e_GoTo, "GoTo"},
        {ActionType::e_GoToR, "GoToR"},
        {ActionType::e_GoToE, "GoToE"},
        {ActionType::e_Launch, "Launch"},
        {ActionType::e_Thread, "Thread"},
        {ActionType::e_URI, "URI"},
        {ActionType::e_Sound, "Sound"},
        {ActionType::e_Movie, "Movie"},
        {ActionType::e_Hide, "Hide"},
        {ActionType::e_Named, "Named"},
        {ActionType::e_SubmitForm, "SubmitForm"},
        {ActionType::e_ResetForm, "ResetForm"},
        {ActionType::e_ImportData, "ImportData"},
        {ActionType::e_JavaScript, "JavaScript"},
        {ActionType::e_SetOCGState, "SetOCGState"},
        {ActionType::e_Rendition, "Rendition"},
        {ActionType::e_Trans, "Trans"},
        {ActionType::e_GoTo3DView, "GoTo3DView"},
        {ActionType::e_RichMediaExecute, "RichMediaExecute"},
        {ActionType::e_Unknown, "Unknown"},
    });
    return mapper;
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
