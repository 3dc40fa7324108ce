/*
 * Writes TIFF pages to a staged temporary file that takes its final name only at the end.
 * WritePage runs BeginPage, WriteRows and EndPage in one call, so both routes share the same
 * checks and page count. Finish comes last, since the other steps need the open handle.
 */
#include "Apps/Mornicle/MultiPageTiff.h"

#include "Common/Exception.h"
#include "Filters/TIFFCompress.h"

namespace imprillo {

namespace TIF = vqz::Filters::TIF;

// Members are built in declaration order, so m_staged has its temporary path before TIF::Open
// needs it.
MultiPageTiff::MultiPageTiff(const std::string& final_path)
    : m_staged(final_path), m_tif(TIF::Open(m_staged.TempPath()))
{
}

MultiPageTiff::~MultiPageTiff() = default;  // an open handle removes its file

void MultiPageTiff::WritePage(int32_t page_number, int32_t page_count, const uint8_t* rows, uint32_t width,
                              uint32_t height, int32_t stride, Kind kind, int bits, const uint8_t* palette,
                              double dpi)
{
    VQZ_CHECK(rows, "Empty page bitmap");
    BeginPage(page_number, page_count, width, height, kind, bits, palette, dpi);
    WriteRows(rows, 0, height, stride);
    EndPage();
}

void MultiPageTiff::BeginPage(int32_t page_number, int32_t page_count, uint32_t width, uint32_t height, Kind kind,
                              int bits, const uint8_t* palette, double dpi)
{
    VQZ_CHECK(m_tif, "The TIFF file is closed");
    VQZ_CHECK(width > 0 && height > 0, "Empty page bitmap");
    TIF::SetPageFields(*m_tif, page_number, page_count, width, height, kind, bits, palette, dpi);
}

void MultiPageTiff::WriteRows(const uint8_t* rows, uint32_t first, uint32_t count, int32_t stride)
{
    VQZ_CHECK(m_tif && rows, "The TIFF file is closed");
    TIF::WriteRows(*m_tif, rows, count, stride, first);
}

void MultiPageTiff::EndPage()
{
    VQZ_CHECK(m_tif, "The TIFF file is closed");
    // A failure throws before m_pages grows, so only written directories are counted.
    VQZ_CHECK(TIF::WriteDirectory(*m_tif) == 1, "Failed to write the TIFF page");
    ++m_pages;
}

void MultiPageTiff::Finish()
{
    VQZ_CHECK(m_tif, "The TIFF file is closed");
    // Closed before the rename, so the final name shows a complete file.
    TIF::Close(std::move(m_tif));
    m_staged.Commit();
}

} // namespace imprillo
