/*
 * Maps a standard font type to a readable file by trying a fixed name in two fixed folders, unless
 * a process-wide switch hides them.
 */
#include "FontSupport/StandardFontFile.h"

#include <unistd.h>

#include <atomic>
#include <utility>

namespace vqz {
namespace FontSupport {

namespace {

constexpr int kTypeCount = 14;

// Indexed by type, so the order must stay that of the header's list.
constexpr const char* kFileNames[kTypeCount] = {
    "NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic",
    "NimbusSans-Regular",  "NimbusSans-Bold",  "NimbusSans-Italic",  "NimbusSans-BoldItalic",
    "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic",
    "NimbusMonoPS-BoldItalic", "StandardSymbolsPS", "D050000L",
};

// The package's folders, with the extension of the files in each.
constexpr const char* kFolders[][2] = {
    {"/usr/share/fonts/opentype/urw-base35/", ".otf"},
    {"/usr/share/fonts/type1/urw-base35/", ".t1"},
};

// Atomic because SetHidden and Find take no lock.
std::atomic<bool> g_hidden{false};

} // namespace

void StandardFontFile::SetHidden(bool hidden) { g_hidden = hidden; }

bool StandardFontFile::Find(int type, std::string& file) {
    if (type < 0 || type >= kTypeCount || g_hidden)
        return false;
    // Folder order is the preference: type 4 tries NimbusSans-Regular.otf before
    // NimbusSans-Regular.t1. When neither is readable, `file` keeps its old value.
    for (const auto& folder : kFolders) {
        std::string path = std::string(folder[0]) + kFileNames[type] + folder[1];
        if (access(path.c_str(), R_OK) == 0) {
            file = std::move(path);
            return true;
        }
    }
    return false;
}

} // namespace FontSupport
} // namespace vqz
