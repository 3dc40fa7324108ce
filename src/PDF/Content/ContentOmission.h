// What the element reader leaves out of the content it reads, so that the
// caller can tell the user: content that draws itself (which would never
// end) and graphics states saved past the nesting bound, left out on
// purpose, and content streams whose data breaks off.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

struct ContentOmission {
    enum Kind : uint8_t {
        // A form drawn inside itself (directly or through other forms; also
        // the appearance stream being read): the inner Do is skipped.
        e_form_draws_itself,
        // A pattern selected inside its own cell: it paints white there.
        e_pattern_uses_itself,
        // A soft mask set inside its own group: the setting is ignored there.
        e_mask_in_own_group,
        // A Type 3 glyph procedure shown inside itself: the inner glyph is
        // empty.
        e_glyph_shows_itself,
        // A q past the bound of saved graphics states: the oldest save of
        // the level is forgotten, and the Q that would restore it restores
        // nothing.
        e_saves_too_deep,
        // A content stream whose data did not decode to its end (see
        // Filters/DecodeFault.h): what it gave before that is read.
        e_stream_damaged,
    };

    // What the damaged stream is.
    enum Source : uint8_t {
        e_page_content,  // the page's /Contents (one of `count` when an array)
        e_stream,        // a stream read on its own (an appearance stream)
        e_form,          // a form XObject (also a transparency group)
        e_soft_mask,     // the group of a soft mask
        e_pattern,       // a tiling pattern's cell
        e_glyph,         // a Type 3 glyph procedure (font_num: its font)
    };

    Kind kind = e_form_draws_itself;
    // The object left out (form, pattern, soft-mask dictionary, glyph
    // procedure); 0 when it is a direct object or there is none.
    uint32_t obj_num = 0;
    uint16_t gen_num = 0;
    // For a glyph: the Type 3 font it belongs to (0 when direct).
    uint32_t font_num = 0;
    uint16_t font_gen = 0;

    // Of a damaged stream: what it is, its place in a /Contents array (1
    // based, of `count`; count 0 for a single stream), and the decoder's
    // fault: its filter name and problem (static texts), the bytes it
    // decoded before the fault, and whether its data ends there.
    Source source = e_page_content;
    uint32_t index = 0;
    uint32_t count = 0;
    const char* filter = nullptr;
    const char* problem = nullptr;
    uint64_t decoded = 0;
    bool ends = true;
    // The data decoded to their end, but do not match their check value:
    // some of the bytes may be wrong.
    bool check_failed = false;
    // When the file ends inside the stream's data: the bytes it holds of
    // the `raw_length` its /Length gives (else both 0).
    uint64_t raw_present = 0;
    uint64_t raw_length = 0;

    bool operator==(const ContentOmission&) const = default;
};

} // namespace PDF
} // namespace vqz
