#include "PDF/ImageBase.h"

namespace vqz {
namespace PDF {

ImageBase::~ImageBase() = default;

} // namespace PDF
} // namespace vqz
