// Font dictionaries with embedded programs for the font tests, and the
// process-wide FreeType library they open their faces on.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/TestFiles.h"

namespace vqz::PDF::testing {

// The bytes of a font program under tests/data/Fonts.
inline std::string FontFixture(const std::string& name) {
    return test::ReadFileBytes(test::DataPath("Fonts/" + name));
}

// A new indirect object of `doc` holding the dictionary written in `text`.
inline SDF::Indirect* AddDict(SDF::SDFDoc& doc, const std::string& text) {
    SDF::Indirect* obj = doc.CreateIndirectNull();
    obj->SetObj(ParseObj(text).release(), true);
    return obj;
}

// A font dictionary (`font_entries` inside << >>) whose descriptor
// (`descriptor_entries`) holds `program` under `program_key` as a stream with
// the entries `stream_entries`. An empty key gives a descriptor without a
// program.
inline SDF::Indirect* AddEmbeddedFont(SDF::SDFDoc& doc, const std::string& font_entries,
                                      const std::string& program_key, const std::string& program,
                                      const std::string& stream_entries = "<< >>",
                                      const std::string& descriptor_entries = "") {
    SDF::Indirect* descriptor =
        AddDict(doc, "<< /Type /FontDescriptor /Flags 32 " + descriptor_entries + " >>");
    if (!program_key.empty())
        descriptor->Put(program_key.c_str(), MakeStream(doc, stream_entries, program));
    // Simple fonts need widths; an empty array leaves every code at the
    // descriptor's missing width. Composite fonts ignore the entry.
    const std::string widths =
        font_entries.find("/Widths") == std::string::npos ? " /Widths []" : "";
    SDF::Indirect* font = AddDict(doc, "<< /Type /Font " + font_entries + widths + " >>");
    font->Put("FontDescriptor", descriptor);
    return font;
}

// The box around the points of an outline (x, y pairs): x1, y1, x2, y2.
inline std::vector<double> OutlineBox(const std::vector<double>& points) {
    std::vector<double> box = {1e9, 1e9, -1e9, -1e9};
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        box[0] = std::min(box[0], points[i]);
        box[1] = std::min(box[1], points[i + 1]);
        box[2] = std::max(box[2], points[i]);
        box[3] = std::max(box[3], points[i + 1]);
    }
    return box;
}

// Installs a process-wide FreeType library for the tests of this program.
class FreeTypeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!FT::GetGlobalFreeTypeLibrary())
            FT::SetGlobalFreeTypeLibrary(std::make_shared<FT::FreeTypeLibrary>(UString(), nullptr));
    }

    // Switches the document's issue log on.
    void LogIssues() { m_doc.GetImpl().GetIssueLog().SetEnabled(true); }
    SDF::DocIssueLog& IssueLog() { return m_doc.GetImpl().GetIssueLog(); }

    SDF::SDFDoc m_doc;
};

} // namespace vqz::PDF::testing
