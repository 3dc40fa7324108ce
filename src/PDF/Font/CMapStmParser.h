// Reads CMap syntax (a PostScript-like program) into a CMapStm: the object
// parser cuts it into objects and keywords; the mapping blocks (bfchar,
// bfrange, cidchar, cidrange), codespace ranges, usecmap and the writing mode
// are taken, every other keyword is passed over. Reading stops at "endcmap"
// or at the end of the data.
#pragma once

#include "PDF/Font/CMap.h"
#include "SDF/Parser.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CMapStm;

class CMapStmParser : public SDF::Parser {
public:
    // Operands one block may hold; a longer block is refused.
    static constexpr size_t kMaxOperands = size_t{1} << 18;

    // Reads `program` (not owned); parents are made within `chain`.
    CMapStmParser(Filters::Filter& program, CMap::Chain& chain);

    // Fills `target`; malformed blocks throw.
    void ParseCMap(CMapStm& target);

private:
    enum BlockKind { e_bfrange, e_bfchar, e_cidrange, e_cidchar };

    // Reads the block after its begin keyword up to its end keyword and
    // enters its groups.
    void ReadBlock(BlockKind kind, CMapStm& target);
    void AddGroup(BlockKind kind, size_t first, CMapStm& target);
    void ReadCodespace(CMapStm& target);

    CMap::Chain& m_chain;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
