// The folder where the SDK puts its temporary files and folders.
#pragma once

#include "Common/UString.h"

namespace vqz {
namespace Folian {

// The configured temporary folder; on first use without one, the system's
// ($TMPDIR, else /tmp), which then stays the configured folder. Throws
// "Could not open TEMP path" when no folder can be determined.
UString GetSystemTempPath();

// Configures the temporary folder (set-up does this from its settings); an
// empty path goes back to the system's folder on the next use.
void SetSystemTempPath(const UString& path);

} // namespace Folian
} // namespace vqz
