// The zlib adapter of the colour-management module: the only file here that
// includes zlib.h. It inflates the built-in profiles into memory streams.
#include "CMS/DefaultProfiles.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/ResourceData.h"

namespace vqz {
namespace CMS {

namespace {

// Inflates a complete zlib stream of built-in data.
std::unique_ptr<Filters::Filter> InflateToStream(const unsigned char* data, size_t size) {
    z_stream zs{};
    VQZ_CHECK(inflateInit(&zs) == Z_OK, "Cannot initialise the Flate decoder");
    std::vector<uint8_t> out;
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (rc == Z_OK) {
        const size_t have = out.size();
        out.resize(have + 65536);
        zs.next_out = out.data() + have;
        zs.avail_out = 65536;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(have + (65536 - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated data
    }
    inflateEnd(&zs);
    VQZ_CHECK(rc == Z_STREAM_END, "Built-in profile data are corrupt");

    auto stream = std::make_unique<Filters::MemoryFilter>(out.size(), true);
    if (!out.empty()) std::memcpy(stream->Begin(), out.data(), out.size());
    return stream;
}

} // namespace

std::unique_ptr<Filters::Filter> OpenBuiltInRGBProfile() {
    return InflateToStream(PDF::Resource::kDefaultRGBProfile, PDF::Resource::kDefaultRGBProfileSize);
}

std::unique_ptr<Filters::Filter> OpenBuiltInCMYKProfile() {
    return InflateToStream(PDF::Resource::kDefaultCMYKProfile,
                           PDF::Resource::kDefaultCMYKProfileSize);
}

} // namespace CMS
} // namespace vqz
