#include "PDF/Image/ImageBase.h"

namespace vqz {
namespace PDF {

ImageBase::~ImageBase() = default;

} // namespace PDF
} // namespace vqz
