// The multi-page TIFF file over plain bitmaps: one directory per page, in
// grey, 1-bit and palette form, and nothing on disk unless finished.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>
#include <vector>

#include "Apps/Mornicle/MultiPageTiff.h"
#include "Common/Exception.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

// Writes small bitmaps through MultiPageTiff, then reads the file back with libtiff and compares
// the tags of each directory with what was passed in. ReadPages turns the file into one PageInfo
// per directory, in file order, which the first test checks by index. The second test looks only
// at the folder, after writers have gone out of scope without Finish.
struct PageInfo {
    uint32_t width, height;
    uint16_t bits, photometric;
    uint16_t page_number, page_count;
};

// Gives an empty list when the file cannot be opened, so a caller must check the size before
// indexing.
std::vector<PageInfo> ReadPages(const std::string& path)
{
    std::vector<PageInfo> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    // TIFFOpen has already read the first directory, so the loop body runs before
    // TIFFReadDirectory moves on; it returns 0 after the last one.
    do {
        // Zeroed first, because TIFFGetField leaves its outputs untouched when a tag is absent.
        PageInfo p{};
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetField(tif, TIFFTAG_PAGENUMBER, &p.page_number, &p.page_count);
        pages.push_back(p);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

TEST(MultiPageTiffTest, OnePageDirectoryPerPage)
{
    vqz::test::ScratchDir dir;
    const std::string path = dir.File("doc.tif");
    const std::vector<uint8_t> gray(8 * 3, 200);     // 6 x 3 grey, rows of 8 bytes
    // Ten 1-bit pixels fill 2 bytes, so each 4-byte row ends in padding the writer must skip.
    const std::vector<uint8_t> mono(4 * 5, 0xF0);    // 10 x 5 at 1 bit, rows of 4 bytes
    std::vector<uint8_t> palette(768, 0);
    // Entries are RGB triples, so entry 1 starts at byte 3.
    palette[3] = 255;                                // entry 1 is red
    const std::vector<uint8_t> indexed(4 * 2, 1);    // 4 x 2 palette indices
    {
        MultiPageTiff tiff(path);
        tiff.WritePage(1, 3, gray.data(), 6, 3, 8, MultiPageTiff::e_gray, 8, nullptr, 72);
        tiff.WritePage(3, 3, mono.data(), 10, 5, 4, MultiPageTiff::e_gray, 1, nullptr, 72);
        // Page number 4 of 3 is deliberate: numbers are stored as given, not derived from the
        // directory's position.
        tiff.WritePage(4, 3, indexed.data(), 4, 2, 4, MultiPageTiff::e_palette, 8, palette.data(), 72);
        EXPECT_FALSE(std::filesystem::exists(path));  // not before it is finished
        tiff.Finish();
    }
    const std::vector<PageInfo> pages = ReadPages(path);
    ASSERT_EQ(3u, pages.size());
    EXPECT_EQ(6u, pages[0].width);
    EXPECT_EQ(8, pages[0].bits);
    EXPECT_EQ(PHOTOMETRIC_MINISBLACK, pages[0].photometric);
    EXPECT_EQ(1, pages[0].page_number);
    EXPECT_EQ(3, pages[0].page_count);
    EXPECT_EQ(10u, pages[1].width);
    EXPECT_EQ(1, pages[1].bits);
    EXPECT_EQ(3, pages[1].page_number);
    EXPECT_EQ(PHOTOMETRIC_PALETTE, pages[2].photometric);
    EXPECT_EQ(4, pages[2].page_number);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));  // no temporary left
}

TEST(MultiPageTiffTest, UnfinishedOrFailedFilesLeaveNothing)
{
    vqz::test::ScratchDir dir;
    const std::vector<uint8_t> gray(8 * 3, 200);
    {
        MultiPageTiff tiff(dir.File("a.tif"));
        tiff.WritePage(1, 2, gray.data(), 6, 3, 8, MultiPageTiff::e_gray, 8, nullptr, 72);
    }
    {
        // The writer outlives the exception, so its destructor still runs before the folder is
        // counted.
        MultiPageTiff tiff(dir.File("b.tif"));
        EXPECT_THROW(tiff.WritePage(1, 1, nullptr, 6, 3, 8, MultiPageTiff::e_gray, 8, nullptr, 72),
                     vqz::Common::Exception);
    }
    EXPECT_EQ(0, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
    EXPECT_THROW(MultiPageTiff(dir.File("missing/c.tif")), vqz::Common::Exception);
}

} // namespace
} // namespace imprillo
