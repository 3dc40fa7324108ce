// A page of many annotations without appearance streams: every one gets its
// own generated appearance (each written to the scratch document's
// temporary file and read back from it), drawn in its own place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/SystemTempPath.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

void Collect(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A grid of kSide x kSide cells of 10 x 10 points, each holding a square
// with a black border around an interior colour of its own.
constexpr int kSide = 40;
constexpr int kCell = 10;

// The interior colour of square i, as components 0..1.
std::vector<double> Interior(int i) {
    return {(i % 10) / 9.0, (i / 10 % 10) / 9.0, (i / 100) / 15.0};
}

// Writes the page of kSide x kSide squares to `path`.
void WriteSquaresPage(const std::string& path) {
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const int first = 4;
    std::string refs;
    for (int i = 0; i < kSide * kSide; ++i)
        refs += PdfBuilder::Ref(first + i) + " ";
    const int side = kSide * kCell;
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(side) + " " +
                std::to_string(side) + "] /Resources << >> /Annots [" + refs + "] >>");
    for (int i = 0; i < kSide * kSide; ++i) {
        const int x = i % kSide * kCell, y = i / kSide * kCell;
        const std::vector<double> c = Interior(i);
        b.AddObject("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(x + 1) + " " +
                    std::to_string(y + 1) + " " + std::to_string(x + kCell - 1) + " " +
                    std::to_string(y + kCell - 1) + "] /C [0 0 0] /IC [" + std::to_string(c[0]) +
                    " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "] /F 4 /P 3 0 R >>");
    }
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);
}

// The page drawn at 72 dpi as RGB rows (stride bytes each), with the
// renderer's messages.
struct Drawn {
    std::vector<uint8_t> pixels;
    uint64_t stride = 0;
    std::vector<std::string> errors;
};

Drawn Draw(const std::string& path) {
    PDFDoc doc{UString(path)};
    PDFDraw draw(72);
    Drawn drawn;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &drawn.errors);
    uint32_t width = 0, height = 0;
    double dpi = 0;
    const uint8_t* data =
        draw.GetBitmap(doc.PageBegin().Current(), width, height, drawn.stride, dpi, PDFDraw::e_rgb);
    const uint32_t side = kSide * kCell;
    EXPECT_EQ(width, side);
    EXPECT_EQ(height, side);
    if (data && width == side && height == side)
        drawn.pixels.assign(data, data + drawn.stride * height);
    return drawn;
}

TEST(GeneratedAppearancesPage, EverySquareOfAFullPageDrawsItsOwnAppearance) {
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("squares.pdf");
    WriteSquaresPage(path);
    const Drawn drawn = Draw(path);
    ASSERT_FALSE(drawn.pixels.empty());
    EXPECT_TRUE(drawn.errors.empty()) << drawn.errors.front();
    const int side = kSide * kCell;
    const uint8_t* data = drawn.pixels.data();
    const uint64_t stride = drawn.stride;

    int wrong = 0;
    for (int i = 0; i < kSide * kSide; ++i) {
        // The middle of the cell (y up on the page, down in the bitmap), and a
        // pixel on the left edge of the border.
        const int x = i % kSide * kCell, y = i / kSide * kCell;
        const int row = side - 1 - (y + kCell / 2);
        const uint8_t* middle = data + static_cast<uint64_t>(row) * stride + 3 * (x + kCell / 2);
        const uint8_t* border = data + static_cast<uint64_t>(row) * stride + 3 * (x + 1);
        const std::vector<double> c = Interior(i);
        bool right = border[0] < 64 && border[1] < 64 && border[2] < 64;
        for (int k = 0; k < 3; ++k)
            right = right && std::abs(middle[k] - static_cast<int>(std::lround(c[k] * 255))) <= 1;
        if (!right && ++wrong <= 5)
            ADD_FAILURE() << "square " << i << ": middle " << int(middle[0]) << " "
                          << int(middle[1]) << " " << int(middle[2]) << ", border "
                          << int(border[0]);
    }
    EXPECT_EQ(wrong, 0);
}

// A temporary folder that cannot take the generated appearances (missing,
// or a file in its place) keeps them in memory: the page is drawn whole,
// pixel for pixel as with a usable folder, and the renderer says once why,
// naming the folder and the system's reason.
TEST(GeneratedAppearancesPage, AFolderThatCannotTakeThemKeepsThemInMemory) {
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("squares.pdf");
    WriteSquaresPage(path);
    const Drawn normal = Draw(path);
    ASSERT_FALSE(normal.pixels.empty());
    ::vqz::test::WriteFileBytes(dir.File("a-file"), "not a folder");
    const struct {
        std::string folder;
        const char* reason;
    } cases[] = {
        {dir.File("missing"), "No such file or directory"},
        {dir.File("a-file"), "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Folian::SetSystemTempPath(UString(c.folder));
        const Drawn drawn = Draw(path);
        const Drawn again = Draw(path);
        Folian::SetSystemTempPath(UString());
        EXPECT_TRUE(drawn.pixels == normal.pixels);
        EXPECT_TRUE(again.pixels == normal.pixels);
        ASSERT_EQ(drawn.errors.size(), 1u);
        EXPECT_EQ(drawn.errors[0], "Error: the temporary folder " + c.folder + " cannot be used (" +
                                       c.reason + "): generated appearances are kept in memory");
        // Said once in the process.
        EXPECT_TRUE(again.errors.empty());
    }
}

} // namespace
} // namespace vqz::PDF
