// Renders a one-page document built in memory and reads its pixels back.
//
//   OnePageRender page;
//   page.Render("/XObject << /G 5 0 R >>", "/G Do",
//               {OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 5 5 re f")});
//   page.Pixel(2, 2);  // red, green, blue (or C, M, Y, K)
//
// The page is 100 x 20 points at 72 dpi; object 3 is the page, 4 its content
// stream and the extra objects are numbered from 5 on. Errors reported by the
// renderer are collected in Errors().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF::test {

class OnePageRender {
public:
    struct Object {
        std::string dict;  // a stream's dictionary entries, or an object's body
        std::string data;
        bool stream = false;
    };
    static Object Stream(std::string dict, std::string data) { return {std::move(dict), std::move(data), true}; }
    static Object Plain(std::string body) { return {std::move(body), "", false}; }

    // Renders in PDFDraw::e_rgb (three bytes a pixel) or e_cmyk (four).
    void Render(const std::string& resources, const std::string& content, const std::vector<Object>& objects = {},
                int layout = PDFDraw::e_rgb, const std::string& media_box = "0 0 100 20")
    {
        ::vqz::test::PdfBuilder b;
        b.AddOnePageDocument(media_box, resources, content, m_page_entries);
        for (const Object& o : objects) {
            if (o.stream)
                b.AddStream(o.dict, o.data);
            else
                b.AddObject(o.dict);
        }
        const std::string path = m_dir.File("doc.pdf");
        ::vqz::test::WriteFileBytes(path, b.Build().bytes);
        m_draw = std::make_unique<PDFDraw>(m_dpi);
        if (m_setup)
            m_setup(m_draw->m_rasterizer.GetImpl());
        m_doc = std::make_unique<PDFDoc>(UString(path));
        Page page = m_doc->PageBegin().Current();
        m_errors.clear();
        m_draw->m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
        uint64_t stride = 0;
        double dpi = 0;
        m_channels = layout == PDFDraw::e_cmyk ? 4 : 3;
        const uint8_t* data = m_draw->GetBitmap(page, m_w, m_h, stride, dpi, layout);
        m_px.clear();
        for (uint32_t y = 0; y < m_h; ++y)
            m_px.insert(m_px.end(), data + y * stride, data + y * stride + m_w * m_channels);
    }

    // The channels of pixel (x, y), x from the left and y from the top.
    std::array<int, 4> Pixel(int x, int y) const
    {
        std::array<int, 4> out{0, 0, 0, 0};
        const size_t at = (static_cast<size_t>(y) * m_w + static_cast<size_t>(x)) * m_channels;
        for (int k = 0; k < m_channels; ++k)
            out[static_cast<size_t>(k)] = m_px[at + static_cast<size_t>(k)];
        return out;
    }
    // Every pixel's bytes, rows top-down without padding.
    const std::vector<uint8_t>& Bytes() const { return m_px; }
    // Options for the next renders: resolution and rasterizer settings.
    void SetDpi(double dpi) { m_dpi = dpi; }
    void SetSetup(std::function<void(RasterizerBase&)> setup) { m_setup = std::move(setup); }
    // More entries of the page dictionary (/Annots, say).
    void SetPageEntries(std::string entries) { m_page_entries = std::move(entries); }
    const std::vector<std::string>& Errors() const { return m_errors; }
    std::string FirstError() const { return m_errors.empty() ? std::string() : m_errors.front(); }
    uint32_t Width() const { return m_w; }
    uint32_t Height() const { return m_h; }

private:
    static void Collect(const char* message, void* data)
    {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
    }

    ::vqz::test::ScratchDir m_dir;
    std::unique_ptr<PDFDoc> m_doc;
    std::unique_ptr<PDFDraw> m_draw;
    std::vector<std::string> m_errors;
    std::vector<uint8_t> m_px;
    uint32_t m_w = 0, m_h = 0;
    int m_channels = 3;
    double m_dpi = 72;
    std::function<void(RasterizerBase&)> m_setup;
    std::string m_page_entries;
};

} // namespace vqz::PDF::test
