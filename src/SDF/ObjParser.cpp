#include "SDF/ObjParser.h"

#include "Common/Exception.h"
#include "SDF/Indirect.h"

namespace vqz {
namespace SDF {

void ObjParser::LoadObj(Indirect& entry) {
    VQZ_THROW("Loading object %u from the file is not supported yet", entry.GetObjNum());
}

} // namespace SDF
} // namespace vqz
