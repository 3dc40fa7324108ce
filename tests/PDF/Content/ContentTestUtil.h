// Small documents for the content-reading tests: resource objects and
// content streams are added through the PDF builder, pages last, and the
// document is opened from the bytes in memory.
//
//   ContentDoc d;
//   const int form = d.Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m S");
//   d.Page("[" + d.Stream("", "q") + " 0 R]", "<< /XObject << /Fm0 " + Ref(form) + " >> >>");
//   std::unique_ptr<PDFDoc> doc = d.Open();
//   SDF::Obj* page = FirstPage(*doc);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/PdfBuilder.h"

namespace vqz::PDF::testing {

using ::vqz::test::PdfBuilder;
using ::vqz::test::StreamOptions;

inline std::string Ref(int num) { return PdfBuilder::Ref(num); }

class ContentDoc {
public:
    // A stream object; returns its number.
    int Stream(const std::string& dict, const std::string& data, const StreamOptions& options = {}) {
        return m_builder.AddStream(dict, data, options);
    }
    int Object(const std::string& body) { return m_builder.AddObject(body); }
    // A page with the given /Contents value (omitted when empty) and
    // /Resources value; `extra` is more dictionary text.
    void Page(const std::string& contents, const std::string& resources = "<< >>",
              const std::string& extra = "") {
        m_pages.push_back({contents, resources, extra});
    }
    // Catalog entries besides /Type and /Pages.
    void Catalog(const std::string& entries) { m_catalog_entries = entries; }

    std::unique_ptr<PDFDoc> Open(bool issue_log = true) {
        const int pages = m_builder.AddObject(PagesBody(NextNumber()));
        for (const PageText& p : m_pages) {
            std::string body = "<< /Type /Page /Parent " + Ref(pages) + " /MediaBox [0 0 200 200]";
            if (!p.contents.empty())
                body += " /Contents " + p.contents;
            body += " /Resources " + p.resources + " " + p.extra + " >>";
            m_builder.AddObject(body);
        }
        const int catalog =
            m_builder.AddObject("<< /Type /Catalog /Pages " + Ref(pages) + " " + m_catalog_entries + " >>");
        m_builder.SetTrailer("/Root", Ref(catalog));
        const std::string bytes = m_builder.Build().bytes;
        auto input = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
        std::memcpy(input->Begin(), bytes.data(), bytes.size());
        auto doc = std::make_unique<PDFDoc>(std::make_unique<SDF::SDFDoc>(std::move(input), true));
        doc->GetSDFDoc().GetImpl().GetIssueLog().SetEnabled(issue_log);
        return doc;
    }

private:
    struct PageText {
        std::string contents, resources, extra;
    };
    // The number AddObject hands out next (pages follow the page-tree node).
    int NextNumber() {
        int probe = 0;
        for (const auto& r : m_builder.Build().objects)
            probe = std::max(probe, r.num);
        return probe + 1;
    }
    std::string PagesBody(int self) const {
        std::string kids;
        for (size_t i = 0; i < m_pages.size(); ++i)
            kids += Ref(self + 1 + static_cast<int>(i)) + " ";
        return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(m_pages.size()) + " >>";
    }

    PdfBuilder m_builder;
    std::vector<PageText> m_pages;
    std::string m_catalog_entries;
};

inline SDF::Obj* PageObj(PDFDoc& doc, int number = 1) {
    return doc.GetPageIterator(number).Current().GetSDFObj();
}

inline SDF::DocIssueLog& Issues(PDFDoc& doc) { return doc.GetSDFDoc().GetImpl().GetIssueLog(); }

// Short names of element types, for readable expectations.
inline const char* TypeName(int type) {
    static const char* const kNames[] = {"null",    "path",  "BT",    "text",  "newline",
                                         "ET",      "image", "inline", "shading", "form",
                                         "q",       "Q",     "BMC",   "EMC",   "MP"};
    return type >= 0 && type < 15 ? kNames[type] : "?";
}

// The types of the elements Next yields until it returns null, joined by
// spaces; an exception out of Next is written as "!" and reading goes on
// (at most `limit` steps).
inline std::string ReadTypes(ElementReaderImpl& reader, int limit = 1000) {
    std::string out;
    for (int i = 0; i < limit; ++i) {
        Element* e = nullptr;
        try {
            e = reader.Next();
        } catch (const Common::Exception&) {
            out += out.empty() ? "!" : " !";
            continue;
        }
        if (!e)
            break;
        if (!out.empty())
            out += ' ';
        out += TypeName(e->GetType());
    }
    return out;
}

} // namespace vqz::PDF::testing
