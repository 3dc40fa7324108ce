// The bits of the flag word every save is given.
#pragma once

#include <cstdint>

namespace vqz {
namespace SDF {

enum SaveFlags : uint32_t {
    // Keep the bytes the document was read from and append an update.
    e_save_incremental = 0x0001,
    // Drop the objects that cannot be reached from the trailer.
    e_save_remove_unused = 0x0002,
    // Write string objects in hexadecimal form.
    e_save_hex_strings = 0x0004,
    // Leave out the cross-reference section and the startxref line.
    e_save_omit_xref = 0x0008,
    // A linearized file (forces a full save).
    e_save_linearized = 0x0010,
    // A classic cross-reference table and no object streams in a full save.
    e_save_compatibility = 0x0020,
    // Memory saves: of an incremental update, return only the update.
    e_save_update_only = 0x8000,
};

} // namespace SDF
} // namespace vqz
