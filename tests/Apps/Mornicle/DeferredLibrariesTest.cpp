// The converter opens the colour-management, font, image-codec and task
// scheduling libraries only when a page or an output format needs them: a blank page written as
// raw pixels loads none of them, and each other case loads just its own. The
// program runs with the dynamic loader's file log on, which names every
// library it loads, at start or later.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;

const char kLcms[] = "liblcms2.so";
const char kFreeType[] = "libfreetype.so";
const char kJpeg[] = "libjpeg.so";
const char kPng[] = "libpng16.so";
const char kTbb[] = "libtbb.so";
const std::vector<std::string> kDeferred = {kLcms, kFreeType, kJpeg, kPng, kTbb};

struct Case {
    const char* name;
    const char* format;
    const char* content;
    const char* resources;
    std::vector<std::string> loaded;
    std::vector<std::string> unloaded;

    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DeferredLibrariesTest : public testing::TestWithParam<Case> {};

TEST_P(DeferredLibrariesTest, OnlyWhatThePageAndFormatNeedIsLoaded)
{
    const Case& c = GetParam();
    ScratchDir dir;
    WriteFileBytes(dir.File("page.pdf"), test::OnePagePdf(c.content, "0 0 72 72", c.resources));
    const std::string command = "LD_DEBUG=files '" IMPRILLO_EXE "' --verb 0 -d 72 -f " + std::string(c.format) +
                                " -o '" + dir.File("out") + "' '" + dir.File("page.pdf") + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string log;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        log.append(buffer, n);
    ASSERT_EQ(0, pclose(pipe)) << log;
    ASSERT_EQ(1u, test::FilesBelow(dir.File("out")).size());

    for (const std::string& library : c.loaded)
        EXPECT_NE(std::string::npos, log.find("file=" + library)) << library;
    for (const std::string& library : c.unloaded)
        EXPECT_EQ(std::string::npos, log.find("file=" + library)) << library;
}

const char kHelvetica[] = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

INSTANTIATE_TEST_SUITE_P(
    Pages, DeferredLibrariesTest,
    testing::Values(Case{"BlankRaw", "raw", "", "", {}, kDeferred},
                    Case{"RgbFillRaw", "raw", "1 0 0 rg 10 10 50 50 re f", "", {}, kDeferred},
                    Case{"BlankPng", "png", "", "", {kPng}, {kLcms, kFreeType, kJpeg}},
                    Case{"BlankJpeg", "jpeg", "", "", {kJpeg}, {kLcms, kFreeType, kPng}},
                    // Grey goes to RGB through colour management, whose default
                    // grey-to-RGB transform is a table made without the library.
                    Case{"GreyFillRaw", "raw", "0.5 g 10 10 50 50 re f", "", {}, kDeferred},
                    // FreeType may bring libpng with it.
                    Case{"RgbTextRaw", "raw", "1 0 0 rg BT /F1 24 Tf 10 10 Td (Hi) Tj ET", kHelvetica, {kFreeType},
                         {kLcms, kJpeg}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace imprillo
