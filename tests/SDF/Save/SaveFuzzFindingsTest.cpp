// The inputs the saving fuzz target found (kept under tests/data/SDF/Save/fuzz):
// each is opened, saved in every way and the copy opened again, as the fuzz
// target does. Crashes and unsound copies fail, and so does a refusal that
// is not listed below with its reason. A fault that reads freed memory need
// not crash in a build without sanitizers, so the copy is also read back: it
// keeps the original's pages and trailer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "SaveTestUtil.h"
#include "support/TestFiles.h"

// The routines the fuzz target runs, built into this test as well so that
// both exercise the same steps.
#include "../../../fuzz/FuzzOneInput.cpp"
#include "../../../fuzz/SaveOneInput.cpp"

namespace vqz::SDF::testing {
namespace {

// What a saved copy keeps of the document it was saved from.
struct Kept {
    int32_t pages = 0;
    std::string info;  // the document information dictionary, "" when none
    std::string id;    // the first string of /ID, "" when none

    bool operator==(const Kept&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Kept& k)
    {
        os << k.pages << " pages, /Info " << k.info << ", /ID <";
        for (unsigned char c : k.id)
            os << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        return os << ">";
    }
};

Kept KeptOf(PDF::PDFDoc& doc)
{
    Kept kept;
    kept.pages = doc.GetPageCount();
    Obj* trailer = doc.GetSDFDoc().GetImpl().GetTrailer();
    if (Obj* info = trailer->FindObj(Names::e_Info); info && info->GetDirectObj())
        kept.info = Text(info->GetDirectObj());
    if (Obj* id = trailer->FindObj(Names::e_ID); id && id->GetDirectObj()->IsArray() &&
                                                 id->GetDirectObj()->Size() > 0 &&
                                                 id->GetDirectObj()->GetAt(0)->IsString())
        kept.id = StringOf(id->GetDirectObj()->GetAt(0));
    return kept;
}

// Saves of findings that are refused, by file name and way of saving, with
// the start of the reason given; none is at present. Any other refusal
// fails the test.
const std::map<std::pair<std::string, std::string>, std::string> kRefusals = {};

// Opens and saves `bytes` as the fuzz target does, then opens the copy and
// checks that it needs no rebuild and keeps what the original had. Returns
// why the original was not saved, "" when it was.
std::string ExpectCopyKeepsTheOriginal(const std::string& bytes, fuzz::SaveMode mode)
{
    Kept original;
    std::string copy;
    try {
        PDF::PDFDoc doc(std::make_unique<SDFLinarDoc>(test::InputOf(bytes), false));
        doc.RepairRoot();
        if (!doc.GetSDFDoc().GetImpl().InitSecurityHandler(false))
            return "needs a password";
        original = KeptOf(doc);
        doc.GetSDFDoc().GetImpl().GetRoot()->SetDirty(true);
        const uint8_t* buf = nullptr;
        size_t length = 0;
        doc.Save(buf, length, fuzz::FlagsOf(mode));
        copy.assign(reinterpret_cast<const char*>(buf), length);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    try {
        PDF::PDFDoc reopened(std::make_unique<SDFLinarDoc>(test::InputOf(copy), false));
        EXPECT_FALSE(reopened.GetSDFDoc().GetImpl().IsXRefRebuilt());
        EXPECT_EQ(original, KeptOf(reopened));
    } catch (const Common::Exception& e) {
        ADD_FAILURE() << "the copy does not open as a document: " << e.GetMessage();
    }
    return std::string();
}

TEST(SaveFuzzFindingsTest, FindingsStayFixed) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(test::DataPath("SDF/Save/fuzz"))) {
        if (!e.is_regular_file() || e.path().extension() == ".md")
            continue;
        SCOPED_TRACE(e.path().string());
        const std::string bytes = test::ReadFileBytes(e.path().string());
        for (const char* name : {"full", "objstm", "linearized", "incremental"}) {
            SCOPED_TRACE(name);
            fuzz::SaveMode mode;
            ASSERT_TRUE(fuzz::SaveModeOf(name, mode));
            const std::string error = ExpectCopyKeepsTheOriginal(bytes, mode);
            auto refusal = kRefusals.find({e.path().filename().string(), name});
            if (refusal != kRefusals.end()) {
                EXPECT_EQ(error.rfind(refusal->second, 0), 0u) << "refused as \"" << error << "\"";
            } else {
                EXPECT_EQ(error, "") << "refused";
            }
            fuzz::OpenSaveAndReopen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    mode);
        }
        ++files;
    }
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace vqz::SDF::testing
