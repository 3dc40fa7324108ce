// Opens a document from bytes, saves it into memory in one of the ways of
// saving and opens the copy again, loading every object and decoding every
// stream of it. SDK exceptions are expected and swallowed, except that a
// copy which was written must open without a rebuild of its
// cross-reference data: a save that reports success writes a sound file.
// Shared by the fuzz target and the test that replays the inputs it found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace fuzz {

enum class SaveMode { e_full, e_objstm, e_linearized, e_incremental };

// The mode named "full", "objstm", "linearized" or "incremental"; false for
// any other name.
bool SaveModeOf(const char* name, SaveMode& mode);

// Returns the size of the copy written, 0 when the input does not open or
// the save failed with an error. Aborts when a written copy needs its
// cross-reference data rebuilt.
size_t OpenSaveAndReopen(const uint8_t* data, size_t size, SaveMode mode);

} // namespace fuzz
} // namespace vqz
