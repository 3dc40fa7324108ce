// Pins the installed fonts the system-font tests see: fontconfig reads the
// project's configuration under tests/data/Fonts/system (the Debian DejaVu,
// Liberation and Droid fallback folders and two test faces) instead of the
// machine's. The configuration is loaded once per process, on first use, so
// a test file that needs it includes this header and defines
// `const bool kTestFontConfig = test::UseTestFontConfig();` at namespace
// scope, which runs before any test.
#pragma once

#include <cstdlib>
#include <string>

#include "support/TestFiles.h"

namespace vqz::test {

inline bool UseTestFontConfig() {
    const std::string path = DataPath("Fonts/system/fonts.conf");
    return setenv("FONTCONFIG_FILE", path.c_str(), 1) == 0;
}

} // namespace vqz::test
