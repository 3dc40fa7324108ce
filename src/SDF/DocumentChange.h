// Tells a holder of per-document state when the document in hand is another
// one than before, by the document's identifier (a new document may be
// given the address of one that was closed).
#pragma once

#include <array>
#include <cstdint>

namespace vqz {
namespace SDF {

class SDFDoc;

class DocumentChange {
public:
    // True when `doc` is another document than the one seen last, which it
    // then becomes; false for the same document or null.
    bool Seen(SDFDoc* doc);

private:
    std::array<uint8_t, 16> m_id{};
};

} // namespace SDF
} // namespace vqz
