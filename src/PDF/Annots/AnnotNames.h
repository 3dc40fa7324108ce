// The fixed name tables of the annotation code: annotation subtypes, line
// endings, icons, stamps and action types. Each table maps a value to its PDF
// name and back; a name that is not in a table gives its last value, which
// is always the table's "Unknown" entry.
#pragma once

#include "Common/EnumIDRegistry.h"
#include "PDF/Annots/Annot.h"

namespace vqz {
namespace PDF {
namespace Annots {

// Line-ending styles of line, polyline and free-text callout annotations
// (/LE).
enum class LineEnding {
    e_Square = 0, e_Circle = 1, e_Diamond = 2, e_OpenArrow = 3, e_ClosedArrow = 4, e_Butt = 5,
    e_ROpenArrow = 6, e_RClosedArrow = 7, e_Slash = 8, e_None = 9, e_Unknown = 10
};

// Icons of file-attachment annotations (/Name).
enum class FileAttachmentIcon { e_Graph = 0, e_PushPin = 1, e_Paperclip = 2, e_Tag = 3, e_Unknown = 4 };

// Icons of text (note) annotations (/Name).
enum class NoteIcon {
    e_Comment = 0, e_Key = 1, e_Help = 2, e_NewParagraph = 3, e_Paragraph = 4, e_Insert = 5,
    e_Note = 6, e_Unknown = 7
};

// Names of rubber-stamp annotations (/Name).
enum class StampName {
    e_Approved = 0, e_Experimental = 1, e_NotApproved = 2, e_AsIs = 3, e_Expired = 4,
    e_NotForPublicRelease = 5, e_Confidential = 6, e_Final = 7, e_Sold = 8, e_Departmental = 9,
    e_ForComment = 10, e_TopSecret = 11, e_ForPublicRelease = 12, e_Draft = 13, e_Unknown = 14
};

// Action types (/S of an action dictionary).
enum class ActionType {
    e_GoTo = 0, e_GoToR, e_GoToE, e_Launch, e_Thread, e_URI, e_Sound, e_Movie, e_Hide, e_Named,
    e_SubmitForm, e_ResetForm, e_ImportData, e_JavaScript, e_SetOCGState, e_Rendition, e_Trans,
    e_GoTo3DView, e_RichMediaExecute, e_Unknown
};

const SimpleEnumMapper<Annot::Type>& AnnotTypeNames();
const SimpleEnumMapper<LineEnding>& LineEndingNames();
const SimpleEnumMapper<FileAttachmentIcon>& FileAttachmentIconNames();
const SimpleEnumMapper<NoteIcon>& NoteIconNames();
const SimpleEnumMapper<StampName>& StampNames();
const SimpleEnumMapper<ActionType>& ActionTypeNames();

} // namespace Annots
} // namespace PDF
} // namespace vqz
