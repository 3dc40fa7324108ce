// The only file of this folder that includes the metadata toolkit's headers;
// its error codes become SDK exceptions here.
#include "PDF/MetadataToolkit.h"

#include <exempi/xmp.h>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {
namespace MetadataToolkit {

void Initialize() {
    if (!xmp_init()) {
        const int code = xmp_get_error();
        throw Common::Exception("xmp_init()", __LINE__, __FILE__, VQZ_FUNCTION_NAME,
                                "XMP toolkit initialization failed", code);
    }
}

void Terminate() noexcept {
    try {
        xmp_terminate();
    } catch (...) {
    }
}

} // namespace MetadataToolkit
} // namespace PDF
} // namespace vqz
