// One multi-page TIFF file of the converter: a page per WritePage, made
// visible under its name by Finish. Until Finish succeeds the pages go to a
// staged temporary file, which is removed when the object is destroyed
// unfinished, so a failed document leaves no file behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Apps/Mornicle/StagedOutputFile.h"
#include "Filters/TIFFHandle.h"

namespace imprillo {

class MultiPageTiff {
public:
    // TIFF pixel kinds used by the converter (those of the TIFF writer).
    enum Kind { e_gray = 0, e_rgb = 2, e_cmyk = 4, e_palette = 5 };

    // Creates the staged file for final_path and opens it for TIFF writing.
    // Throws vqz::Common::Exception when either fails.
    explicit MultiPageTiff(const std::string& final_path);
    ~MultiPageTiff();
    MultiPageTiff(const MultiPageTiff&) = delete;
    MultiPageTiff& operator=(const MultiPageTiff&) = delete;

    // Writes one page (one directory): height rows of the given stride
    // starting at rows. bits is 1 (kind gray only: set bits are white) or 8;
    // palette holds 256 RGB triples for kind palette (null otherwise).
    // Throws vqz::Common::Exception on any TIFF failure.
    void WritePage(int32_t page_number, int32_t page_count, const uint8_t* rows, uint32_t width,
                   uint32_t height, int32_t stride, Kind kind, int bits, const uint8_t* palette, double dpi);

    // The same in steps, for a page whose rows come a few at a time:
    // BeginPage, WriteRows for rows `first` to `first + count - 1` until
    // every row is written, top to bottom, EndPage.
    void BeginPage(int32_t page_number, int32_t page_count, uint32_t width, uint32_t height, Kind kind, int bits,
                   const uint8_t* palette, double dpi);
    void WriteRows(const uint8_t* rows, uint32_t first, uint32_t count, int32_t stride);
    void EndPage();

    // Finishes the file and renames it into place. Throws on failure, after
    // which nothing remains on disk.
    void Finish();

    const std::string& Path() const { return m_staged.FinalPath(); }
    int32_t PagesWritten() const { return m_pages; }

private:
    StagedOutputFile m_staged;
    std::unique_ptr<vqz::Filters::TIF::TIFFHandle> m_tif;
    int32_t m_pages = 0;
};

} // namespace imprillo
