// The only file of this folder that includes the metadata toolkit's headers;
// its error codes become SDK exceptions here.
#include "Common/MetadataToolkit.h"

#include <exempi/xmp.h>

#include "Common/Exception.h"
#include "Platform/SharedLibrary.h"

#include <mutex>

namespace vqz {
namespace PDF {
namespace MetadataToolkit {

namespace {

// The toolkit is opened when metadata are first handled, not at start-up:
// most runs never touch it, and loading it costs every process time.
Platform::SharedLibrary& Library() {
    static Platform::SharedLibrary lib(FOLIAN_EXEMPI_SONAME);
    return lib;
}

std::mutex g_mutex;
bool g_wanted = false;  // Initialize ran and Terminate has not
bool g_running = false; // xmp_init succeeded

} // namespace

void Initialize() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_wanted = true;
}

void EnsureRunning() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_wanted || g_running)
        return;
    const auto init = Library().Symbol<decltype(&xmp_init)>("xmp_init");
    const auto error = Library().Symbol<decltype(&xmp_get_error)>("xmp_get_error");
    if (init == nullptr || !init()) {
        const int code = error != nullptr ? error() : 0;
        throw Common::Exception("xmp_init()", __LINE__, __FILE__, VQZ_FUNCTION_NAME,
                                "XMP toolkit initialization failed", code);
    }
    g_running = true;
}

void Terminate() noexcept {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_running) {
        try {
            if (const auto terminate = Library().Symbol<decltype(&xmp_terminate)>("xmp_terminate"))
                terminate();
        } catch (...) {
        }
    }
    g_wanted = false;
    g_running = false;
}

} // namespace MetadataToolkit
} // namespace PDF
} // namespace vqz
