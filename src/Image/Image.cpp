/*
 * Holds the image base's destructor and the fallback for images without a colour profile.
 */
#include "Image/Image.h"

#include "Common/Exception.h"

namespace vqz {
namespace Img {

Image::~Image() = default;

std::unique_ptr<Filters::Filter> Image::GetICCProfile() const {
    VQZ_THROW("GetICCProfile() cannot be called on this image.");
}

} // namespace Img
} // namespace vqz
