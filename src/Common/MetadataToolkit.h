// Set-up and release of the XMP metadata toolkit.
//
// The toolkit library is loaded and started on first use, not at SDK set-up:
// code that handles metadata calls EnsureRunning first.
#pragma once

namespace vqz {
namespace PDF {
namespace MetadataToolkit {

// Asks for the toolkit (SDK set-up); nothing is loaded yet.
void Initialize();
// Starts the toolkit when it was asked for and is not running yet; throws an
// SDK exception carrying the toolkit's error code when it fails.
void EnsureRunning();
// Terminates the toolkit when it runs; never throws.
void Terminate() noexcept;

} // namespace MetadataToolkit
} // namespace PDF
} // namespace vqz
