// A fixture for the annotation tests: annotation dictionaries made from PDF
// text in a small document, and readers of what a refresh left behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterTestUtil.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace testing {

class AnnotDocTest : public ::testing::Test {
protected:
    // An annotation dictionary made from `entries` (PDF text) in a new
    // document, which lives until the next call.
    SDF::Obj* Make(const std::string& entries, const std::string& page_entries = "") {
        ContentDoc d;
        const int number = d.Object("<< " + entries + " >>");
        d.Page("", "<< >>", page_entries);
        m_doc = d.Open();
        return m_doc->GetSDFDoc().GetObj(number);
    }

    // Make with the page (whose dictionary gets `page_entries`) as /P.
    SDF::Obj* MakeOnPage(const std::string& entries, const std::string& page_entries) {
        SDF::Obj* dict = Make(entries, page_entries);
        // The page tree node and then the page follow the annotation.
        dict->Put("P", m_doc->GetSDFDoc().GetObj(dict->GetObjNum() + 2));
        return dict;
    }

    // The bytes of the normal appearance stream.
    static std::string RawContent(SDF::Obj* dict) {
        SDF::Obj* stream = Annot(dict).GetAppearance();
        return stream ? test::ReadAll(*stream->GetDecodedStream()) : "";
    }

    // The content of the normal appearance, operators separated by blanks.
    static std::string Content(SDF::Obj* dict) {
        SDF::Obj* stream = Annot(dict).GetAppearance();
        if (!stream)
            return "";
        std::string text;
        for (char c : test::ReadAll(*stream->GetDecodedStream())) {
            if (c == '\r' || c == '\n')
                c = ' ';
            if (c != ' ' || (!text.empty() && text.back() != ' '))
                text += c;
        }
        return text;
    }

    // The numbers of the array under `key`.
    static std::vector<double> Rect4(SDF::Obj* dict, const char* key = "Rect") {
        std::vector<double> v;
        SDF::Obj* a = dict->FindObj(key);
        for (size_t i = 0; a && i < a->Size(); ++i)
            v.push_back(a->GetAt(i)->GetNumber());
        return v;
    }

    std::unique_ptr<PDFDoc> m_doc;
};

} // namespace testing
} // namespace PDF
} // namespace vqz
