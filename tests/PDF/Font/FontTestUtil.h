// Font dictionaries with embedded programs for the font tests, and the
// process-wide FreeType library they open their faces on.
#pragma once

#include <memory>
#include <string>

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
    SDF::Indirect* font = AddDict(doc, "<< /Type /Font " + font_entries + " >>");
    font->Put("FontDescriptor", descriptor);
    return font;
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
