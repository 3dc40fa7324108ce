#include "CMS/DefaultProfiles.h"

#include "Common/ResourceData.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FlateEncode.h"

namespace vqz {
namespace CMS {

namespace {

// A Flate decoder over built-in compressed bytes, read in place.
std::unique_ptr<Filters::Filter> DecodeBuiltIn(const unsigned char* data, std::size_t size) {
    return std::make_unique<Filters::FlateDecode>(std::make_unique<Filters::ExtBufInputFilter>(data, size));
}

} // namespace

std::unique_ptr<Filters::Filter> OpenBuiltInRGBProfile() {
    return DecodeBuiltIn(PDF::Resource::kDefaultRGBProfile, PDF::Resource::kDefaultRGBProfileSize);
}

std::unique_ptr<Filters::Filter> OpenBuiltInCMYKProfile() {
    return DecodeBuiltIn(PDF::Resource::kDefaultCMYKProfile, PDF::Resource::kDefaultCMYKProfileSize);
}

} // namespace CMS
} // namespace vqz
