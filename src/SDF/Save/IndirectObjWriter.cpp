/*
 * Frames an object's own serialization with its number, generation and closing keyword, sending
 * every piece to the caller's writer in file order.
 */
#include "SDF/Save/IndirectObjWriter.h"

#include "Filters/FilterWriter.h"
#include "SDF/Indirect.h"

namespace vqz {
namespace SDF {

void WriteIndirectObj(Filters::FilterWriter& writer, uint32_t obj_num, uint16_t gen_num,
                      const Obj* obj) {
    writer.WriteUInt(obj_num);
    writer.WriteUChar(' ');
    writer.WriteUInt16(gen_num);
    writer.WriteBuffer(" obj\r", 5);
    if (obj)
        obj->Write(writer);
    else
        writer.WriteBuffer("null", 4);
    writer.WriteBuffer("\rendobj\r", 8);
}

void WriteIndirectObj(Filters::FilterWriter& writer, const Indirect& entry) {
    // Passing false takes the object as it is now, without loading it from the source.
    WriteIndirectObj(writer, entry.GetObjNum(), entry.GetGenNum(), entry.GetDirectObj(false));
}

} // namespace SDF
} // namespace vqz
