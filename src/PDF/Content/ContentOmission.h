// What the element reader leaves out of the content it reads, on purpose,
// so that the caller can tell the user: content that draws itself (which
// would never end) and graphics states saved past the nesting bound.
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
    };

    Kind kind = e_form_draws_itself;
    // The object left out (form, pattern, soft-mask dictionary, glyph
    // procedure); 0 when it is a direct object or there is none.
    uint32_t obj_num = 0;
    uint16_t gen_num = 0;
    // For a glyph: the Type 3 font it belongs to (0 when direct).
    uint32_t font_num = 0;
    uint16_t font_gen = 0;

    bool operator==(const ContentOmission&) const = default;
};

} // namespace PDF
} // namespace vqz
