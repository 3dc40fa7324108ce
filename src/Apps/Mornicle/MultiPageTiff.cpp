#include "Apps/Mornicle/MultiPageTiff.h"

#include "Common/Exception.h"
#include "Filters/TIFFCompress.h"

namespace imprillo {

namespace TIF = vqz::Filters::TIF;

MultiPageTiff::MultiPageTiff(const std::string& final_path)
    : m_staged(final_path), m_tif(TIF::Open(m_staged.TempPath()))
{
}

MultiPageTiff::~MultiPageTiff() = default;  // an open handle removes its file

void MultiPageTiff::WritePage(int32_t page_number, int32_t page_count, const uint8_t* rows, uint32_t width,
                              uint32_t height, int32_t stride, Kind kind, int bits, const uint8_t* palette,
                              double dpi)
{
    VQZ_CHECK(m_tif, "The TIFF file is closed");
    VQZ_CHECK(rows && width > 0 && height > 0, "Empty page bitmap");
    TIF::SetPageFields(*m_tif, page_number, page_count, width, height, kind, bits, palette, dpi);
    TIF::WriteRows(*m_tif, rows, height, stride);
    VQZ_CHECK(TIF::WriteDirectory(*m_tif) == 1, "Failed to write the TIFF page");
    ++m_pages;
}

void MultiPageTiff::Finish()
{
    VQZ_CHECK(m_tif, "The TIFF file is closed");
    TIF::Close(std::move(m_tif));
    m_staged.Commit();
}

} // namespace imprillo
