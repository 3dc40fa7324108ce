// Writes one indirect object in the form every save uses:
//   <num> <gen> " obj" CR <object, or "null"> CR "endobj" CR
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class Indirect;
class Obj;

// `obj` null writes "null".
void WriteIndirectObj(Filters::FilterWriter& writer, uint32_t obj_num, uint16_t gen_num,
                      const Obj* obj);
// The entry's loaded object, or "null" when it holds none.
void WriteIndirectObj(Filters::FilterWriter& writer, const Indirect& entry);

} // namespace SDF
} // namespace vqz
