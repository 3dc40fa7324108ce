/*
 * Samples a CMYK-to-RGB transform on a regular grid and returns the results as bytes. The two
 * profiles are opened from memory and joined into one Little CMS transform; the grid's ink values
 * are then built in one buffer, converted in a single call and split into low and high bytes. A
 * profile or transform that cannot be made stops the work with an exception.
 */
#include "CmykToRgbTable.h"

#include "Common/Exception.h"

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vqz::ResGen {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};

Profile Open(const Bytes& data) {
    Profile p(cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size())));
    VQZ_CHECK(p, "Cannot open a built-in profile");
    return p;
}

} // namespace

Bytes MakeCmykToRgbTable(const Bytes& cmyk, const Bytes& rgb) {
    const Profile from = Open(cmyk);
    const Profile to = Open(rgb);
    // 16 bits each way and no optimisation: every node is the profiles'
    // own value, not one interpolated from a coarser table of the library.
    std::unique_ptr<void, TransformDeleter> transform(
        cmsCreateTransform(from.get(), TYPE_CMYK_16, to.get(), TYPE_RGB_16, INTENT_PERCEPTUAL,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    VQZ_CHECK(transform, "Cannot join the built-in CMYK and RGB profiles");

    constexpr int n = kCmykTableNodes;
    constexpr size_t nodes = size_t{n} * n * n * n;
    std::vector<uint16_t> in(4 * nodes);
    size_t at = 0;
    // The loop nesting sets the table's order: node (c, m, y, k) lands at index ((c * 17 + m) * 17
    // + y) * 17 + k, and a reader must use the same formula. Step 1 becomes 4096 (4095.94 rounded)
    // and step 16 exactly 65535.
    for (int c = 0; c < n; ++c)
        for (int m = 0; m < n; ++m)
            for (int y = 0; y < n; ++y)
                for (int k = 0; k < n; ++k)
                    for (int v : {c, m, y, k})
                        in[at++] = static_cast<uint16_t>(std::lround(v * 65535.0 / (n - 1)));
    std::vector<uint16_t> out(3 * nodes);
    cmsDoTransform(transform.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(nodes));
    // No ink is white: the press's paper, whatever the profile measured.
    out[0] = out[1] = out[2] = 0xFFFF;

    Bytes bytes;
    bytes.reserve(2 * out.size());
    for (uint16_t v : out) {
        bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    return bytes;
}

} // namespace vqz::ResGen
