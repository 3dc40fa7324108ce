// The font-substitution configuration file:
//
//   <config>
//     <fonts>
//       <subst name="Foo" file="/fonts/foo.ttf"/>
//       <subst collection="japan1" file="/fonts/mincho.otf"/>
//     </fonts>
//   </config>
//
// Element and attribute names are matched in any case. Elements before the
// first config element are ignored; after it, any fonts element (at any
// depth) starts a list of subst entries. Font paths are used only as file
// paths.
#include "PDF/Font/ConfigFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "Common/Exception.h"
#include "Common/PathSettings.h"
#include "Expat/XMLParser.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontFileRegistry.h"
#include "FontSupport/FontServices.h"
#include "PDF/Resources.h"

namespace vqz {
namespace Folian {

namespace {

// Buffer of the streams that read the configuration file and check fonts.
constexpr uint64_t kFileBuffer = 65536;

struct Collection {
    const char* name;
    int32_t ordering;
};

constexpr Collection kCollections[] = {
    {"identity", 0}, {"japan1", 1}, {"japan2", 2}, {"gb1", 3}, {"cns1", 4}, {"korea1", 5},
};

std::string Lower(const char* text) {
    std::string lower(text ? text : "");
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Opens and closes the file; throws when it cannot be opened.
void CheckOpens(const UString& path) {
    Filters::StdFile file(path, Filters::StdFile::e_read_mode, kFileBuffer);
}

// Runs `add` with the path and, when that throws, once more with the path
// inside the fallback folder; false when both throw.
template <typename Add>
bool WithFallback(const UString& path, const Add& add) {
    try {
        return add(path);
    } catch (const Common::Exception&) {
    }
    try {
        return add(PDF::Resource::JoinPath(PDF::Resource::GetFallbackPath(), path));
    } catch (const Common::Exception&) {
        return false;
    }
}

void ReadSubst(const char** attrs) {
    bool name_seen = false;
    bool collection_seen = false;
    std::string value;
    for (const char** attr = attrs; attr && attr[0] && attr[1]; attr += 2) {
        const std::string key = Lower(attr[0]);
        const char* text = attr[1];
        if (key == "name" && !name_seen && !collection_seen) {
            name_seen = true;
            value = text;
        } else if (key == "collection" && !name_seen && !collection_seen) {
            collection_seen = true;
            value = text;
        } else if (key == "file" && name_seen) {
            AddFontSubst(value, UString(std::string(text)));
        } else if (key == "file" && collection_seen) {
            const std::string collection = Lower(value.c_str());
            for (const Collection& known : kCollections)
                if (collection == known.name)
                    AddFontSubstForOrdering(known.ordering, UString(std::string(text)));
        }
    }
}

} // namespace

bool ParseFontSubstConfig(XML::XMLParser& parser) {
    bool result = true;
    do {
        if (Lower(parser.m_name) == "subst")
            ReadSubst(parser.m_attrs);
        result = parser.Advance();
    } while (result);
    parser.m_target_depth -= 1;
    return result;
}

void LoadConfigFile(const std::string& path) {
    const UString upath(path);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec))
        throw Common::Exception("boost::filesystem::exists(path)", __LINE__, __FILE__,
                                "vqz::Folian::LoadConfigFile",
                                "Failed to find specified Folian configuration file.", 0);

    Filters::StdFile file(upath, Filters::StdFile::e_read_mode, kFileBuffer);
    Filters::FilterReader reader(file);
    XML::XMLParser parser(reader);
    parser.m_target_depth = 0;

    bool config_seen = false;
    bool fonts_pending = false;
    for (;;) {
        if (parser.Advance()) {
            if (fonts_pending) {
                // Handles this element and its siblings, then returns to the
                // enclosing level.
                ParseFontSubstConfig(parser);
                fonts_pending = false;
                continue;
            }
            const std::string name = Lower(parser.m_name);
            if (!config_seen)
                config_seen = name == "config";
            else if (name == "fonts")
                fonts_pending = true;
            // An element with content is still open after its start; an
            // empty one has already ended.
            if (parser.m_depth > parser.m_element_depth)
                parser.m_target_depth += 1;
        } else {
            if (parser.m_target_depth <= 0)
                break;
            parser.m_target_depth -= 1;
        }
    }
}

bool AddFontSubst(const std::string& font_name, const UString& path) {
    auto lock = PDF::Resource::LockResources();
    return WithFallback(path, [&](const UString& candidate) {
        CheckOpens(candidate);
        return PDF::Fnt::RegisterFontFile(font_name, candidate);
    });
}

bool AddFontSubstForOrdering(int32_t ordering, const UString& path) {
    auto lock = PDF::Resource::LockResources();
    return WithFallback(path, [&](const UString& candidate) {
        CheckOpens(candidate);
        PDF::FontFamilyRegistry::Instance().SetOrderingFile(ordering, candidate);
        return true;
    });
}

void ClearFontFamilies() { PDF::FontFamilyRegistry::Instance().ClearFamilies(); }

} // namespace Folian
} // namespace vqz
