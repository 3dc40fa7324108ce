// The SDK's built-in ICC profiles as Flate-decoding streams: the default RGB profile
// (sRGB) and the default CMYK profile (SWOP press on coated stock).
#pragma once

#include <memory>

namespace vqz {
namespace Filters {
class Filter;
}
namespace CMS {

std::unique_ptr<Filters::Filter> OpenBuiltInRGBProfile();
std::unique_ptr<Filters::Filter> OpenBuiltInCMYKProfile();

} // namespace CMS
} // namespace vqz
