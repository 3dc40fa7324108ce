// The fixed icon drawings of sound, file-attachment and note annotations:
// content for a 20 x 20 box in which the icon colour is set once (as
// "r g b rg "), and the step that stores such a content as an annotation's
// normal appearance.
#pragma once

#include <cstdint>
#include <string>

#include "Common/ColorValue.h"

namespace vqz {
namespace PDF {

class Annot;

namespace Annots {

// The content around the colour setting: `before`, the colour, `after`.
struct IconDrawing {
    const char* before;
    const char* after;
};

// The drawings by icon code: sound 1 microphone, any other the speaker;
// file attachment 0 to 3 (graph, push pin, paper clip, tag), any other the
// push pin; note 0 to 6 (comment, key, help, new paragraph, paragraph,
// insert, note), any other the note.
IconDrawing SoundDrawing(int32_t code);
IconDrawing FileAttachmentDrawing(int32_t code);
IconDrawing NoteDrawing(int32_t code);

// "r g b rg " with the components in the shortest notation of at most six
// significant digits (1, 0.5, 0.333333).
std::string IconColorPrefix(const ColorValue& rgb);
// The drawing with `rgb` as the icon colour.
std::string ComposeIcon(const IconDrawing& drawing, const ColorValue& rgb);
// The icon colour of an annotation: /C as RGB, white without /C.
ColorValue IconColor(const Annot& annot);

// Puts `content` (unfiltered) in the normal appearance stream, replacing the
// data of an existing one or in a new stream of the annotation's document,
// and makes it a Form XObject over the 20 x 20 icon box.
void StoreIconAppearance(Annot& annot, const std::string& content);

} // namespace Annots
} // namespace PDF
} // namespace vqz
