// Resource generator: writes the C++ source of the SDK's built-in data (the
// resource document with the standard fonts and predefined CMaps, the default
// RGB and CMYK profiles, the table of the transform between them, the output
// side of the RGB profile and the one-byte identity CMap) from installed
// packages and the repository's data folder.
//
//   folian_resgen --data <repository data folder> --out <generated .cpp>
//
// Inputs come from fixed system paths; the output depends on them only.
#include "AfmWidths.h"
#include "Bytes.h"
#include "CmykToRgbTable.h"
#include "Common/Exception.h"
#include "CppSource.h"
#include "PredefinedCMaps.h"
#include "ResourceDocument.h"
#include "RgbOutputSide.h"
#include "SrgbProfile.h"
#include "StandardFonts.h"
#include "SubProcess.h"
#include "Zlib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace vqz::ResGen {
namespace {

// Metric-compatible Type 1 programs of the standard fonts.
constexpr const char* kType1Folder = "/usr/share/fonts/X11/Type1/";
// The standard AFM metric files, inside a Java archive.
constexpr const char* kAfmArchive = "/usr/share/java/pdfbox2.jar";
constexpr const char* kAfmMember = "org/apache/pdfbox/resources/afm/";
constexpr const char* kUnzip = "/usr/bin/unzip";
// The published CMap resources: Identity-H/V at the top, the others in one
// folder per character collection.
constexpr const char* kCMapFolder = "/usr/share/poppler/cMap/";
constexpr const char* kCMapCollections[] = {"", "Adobe-Japan1/", "Adobe-GB1/", "Adobe-CNS1/",
                                            "Adobe-Korea1/"};

// Under the repository's data folder.
constexpr const char* kCmykProfile = "icc/SWOP-TR003-CMYK.icc";
constexpr const char* kIdentityCMap = "resources/identity-one-byte.cmap";

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindCMap(std::string_view name) {
    std::string found;
    for (const char* collection : kCMapCollections) {
        const std::string path = std::string(kCMapFolder) + collection + std::string(name);
        if (!IsFile(path))
            continue;
        VQZ_CHECK(found.empty(), "CMap %s found twice: %s and %s", std::string(name).c_str(),
                  found.c_str(), path.c_str());
        found = path;
    }
    VQZ_CHECK(!found.empty(), "CMap %s not found under %s", std::string(name).c_str(), kCMapFolder);
    return found;
}

std::vector<FontInput> ReadFonts() {
    std::vector<FontInput> fonts;
    for (const StandardFont& info : kStandardFonts) {
        FontInput f;
        f.info = info;
        f.program = ReadFile(std::string(kType1Folder) + info.program + ".pfb");
        const Bytes afm = RunAndCapture(
            kUnzip, {"unzip", "-p", kAfmArchive, std::string(kAfmMember) + info.baseFont + ".afm"});
        f.widths = ReadAfmWidths(afm);
        fonts.push_back(std::move(f));
    }
    return fonts;
}

std::vector<CMapInput> ReadCMaps() {
    std::vector<CMapInput> cmaps;
    for (std::string_view name : kPredefinedCMaps)
        cmaps.push_back({std::string(name), ReadFile(FindCMap(name))});
    return cmaps;
}

int Run(int argc, char** argv) {
    std::string dataDir, outPath;
    bool usage = argc != 5;
    for (int i = 1; !usage && i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--data") == 0)
            dataDir = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0)
            outPath = argv[i + 1];
        else
            usage = true;
    }
    if (usage || dataDir.empty() || outPath.empty()) {
        std::fprintf(stderr, "usage: %s --data <data folder> --out <file.cpp>\n", argv[0]);
        return 2;
    }
    dataDir += "/";

    const Bytes doc = BuildResourceDocument(ReadFonts(), ReadCMaps());
    const Bytes rgb = MakeSrgbProfile();
    const Bytes cmyk = ReadFile(dataDir + kCmykProfile);
    const std::vector<NamedArray> arrays = {
        {"kResourceDoc", doc},
        {"kDefaultRGBProfile", FlateCompress(rgb)},
        {"kDefaultCMYKProfile", FlateCompress(cmyk)},
        // Not compressed: a program reads a few nodes of it, in place.
        {"kDefaultCMYKToRGBTable", MakeCmykToRgbTable(cmyk, rgb)},
        {"kDefaultRGBOutputSide", MakeRgbOutputSide(rgb)},
        {"kIdentityCMap", FlateCompress(ReadFile(dataDir + kIdentityCMap))},
    };
    WriteFile(outPath, MakeCppSource("Common/ResourceData.h", "vqz::PDF::Resource", arrays));
    return 0;
}

} // namespace
} // namespace vqz::ResGen

int main(int argc, char** argv) {
    try {
        return vqz::ResGen::Run(argc, argv);
    } catch (const vqz::Common::Exception& e) {
        std::fprintf(stderr, "%s", e.ToString().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resgen: %s\n", e.what());
    }
    return 1;
}
