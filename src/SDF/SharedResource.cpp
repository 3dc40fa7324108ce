#include "SDF/SharedResource.h"

namespace vqz {
namespace SDF {

SharedResource::~SharedResource() = default;

} // namespace SDF
} // namespace vqz
