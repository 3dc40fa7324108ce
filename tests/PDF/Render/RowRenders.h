// Helpers of the tests that draw a page row by row, whole or in strips, and
// compare the bytes: a one-page document written for them, the rows of one
// render, where two renders first differ, and an embedded test font whose X
// is a box.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF::test {

// Objects of a page, numbered from 5 on: a body that starts with "<<" is a
// plain object, anything else the entries of a stream whose data comes with
// it.
using PageObjects = std::vector<std::pair<std::string, std::string>>;

// Writes the one-page document of `box`, `resources`, `content`, its
// objects and more entries of the page dictionary into `dir`; its path.
inline std::string WriteOnePage(::vqz::test::ScratchDir& dir, const std::string& box, const std::string& resources,
                                const std::string& content, const PageObjects& objects,
                                const std::string& page_entries = "")
{
    ::vqz::test::PdfBuilder b;
    b.AddOnePageDocument(box, resources, content, page_entries);
    for (const auto& [dict, data] : objects) {
        if (dict.rfind("<<", 0) == 0)
            b.AddObject(dict);
        else
            b.AddStream(dict, data);
    }
    const std::string path = dir.File("page.pdf");
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);
    return path;
}

// The rows of one render (without a background, not demultiplied),
// gathered from its strips; `stride` bytes a row.
inline std::vector<uint8_t> DrawRows(PDFDraw& draw, const Page& page, int layout, bool bottom_up)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(draw.RenderRows(page, layout, false, false, false, bottom_up,
                                [&](const uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride) {
                                    out.resize(stride * draw.GetHeight());
                                    std::memcpy(out.data() + first * stride, rows, count * stride);
                                }));
    return out;
}

// The first row where two renders of `stride` bytes a row differ, or -1.
inline int64_t FirstDifferentRow(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint64_t stride)
{
    if (a.size() != b.size())
        return 0;
    for (uint64_t y = 0; y * stride < a.size(); ++y)
        if (std::memcmp(a.data() + y * stride, b.data() + y * stride, stride) != 0)
            return static_cast<int64_t>(y);
    return -1;
}

// The embedded test program as objects: its font dictionary, then its
// descriptor (number `descriptor`) and the program (the next number). X is
// the box (0, 0)-(600, 700), A an arch.
inline std::vector<std::pair<std::string, std::string>> TestSans(int descriptor)
{
    std::string widths = "[";
    for (int c = 65; c <= 120; ++c)
        widths += c == 'X' ? "600 " : c == 'A' ? "700 " : "0 ";
    widths += "]";
    const std::string program = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("Fonts/glyphs.ttf"));
    return {{"<< /Type /Font /Subtype /TrueType /BaseFont /TestSans /FirstChar 65 /LastChar 120 /Widths " + widths +
                 " /FontDescriptor " + std::to_string(descriptor) + " 0 R >>",
             ""},
            {"<< /Type /FontDescriptor /FontName /TestSans /Flags 32 /FontBBox [0 0 700 750] /ItalicAngle 0 "
             "/Ascent 750 /Descent 0 /CapHeight 700 /StemV 80 /FontFile2 " +
                 std::to_string(descriptor + 1) + " 0 R >>",
             ""},
            {"/Length1 " + std::to_string(program.size()), program}};
}

} // namespace vqz::PDF::test
