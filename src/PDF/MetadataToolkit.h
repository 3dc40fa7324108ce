// Set-up and release of the XMP metadata toolkit.
#pragma once

namespace vqz {
namespace PDF {
namespace MetadataToolkit {

// Initialises the toolkit; throws an SDK exception carrying the toolkit's
// error code when it fails.
void Initialize();
// Terminates the toolkit; never throws.
void Terminate() noexcept;

} // namespace MetadataToolkit
} // namespace PDF
} // namespace vqz
