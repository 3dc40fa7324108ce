// Objects that cannot be loaded while a document is saved: reported, and the
// save fails when writing would lose them, leaving the document as it was.
#include <gtest/gtest.h>

#include <string>

#include "Filters/FilterTestUtil.h"
#include "SDF/Number.h"
#include "SDF/Save/DocWriter.h"
#include "SaveTestUtil.h"

namespace vqz::SDF::testing {
namespace {


const std::string kContent = "0 0 m 10 10 l S";

std::string Fixture(bool reachable) { return UnloadableObjectFile(reachable, kContent); }

std::string ContentOf(SDFDoc& doc) {
    return test::ReadAll(*doc.GetImpl().GetObj(4)->GetDecodedStream());
}

TEST(SaveFailureTest, ReachableUnloadableObjectFailsTheSave) {
    const std::string original = Fixture(true);
    for (uint32_t flags : {uint32_t{e_save_compatibility}, uint32_t{0},
                           uint32_t{e_save_remove_unused}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(original);
        DocImpl& impl = doc->GetImpl();
        impl.GetIssueLog().SetEnabled(true);
        Touch(*doc);
        const std::string message = test::ThrownMessage([&] { Save(*doc, flags); });
        EXPECT_NE(message.find("Object 5 could not be loaded"), std::string::npos) << message;
        EXPECT_EQ(impl.GetIssueLog().GetObjNums(kIssueObjectNotSaved), std::vector<uint32_t>{5});

        // The document reads its input as before: the stream written before
        // the failure, and the objects that were to be packed.
        EXPECT_EQ(ContentOf(*doc), kContent);
        EXPECT_EQ(impl.GetObj(2)->GetField1(), Indirect::e_in_use);
        EXPECT_EQ(impl.GetObj(2)->FindObj(Names::e_Count)->GetNumber(), 1);

        // Without the reference, the object is written as null.
        impl.GetRoot()->Erase("Broken");
        const std::string out = Save(*doc, flags);
        ExpectQpdfClean(out);
        auto saved = Open(out);
        EXPECT_EQ(ContentOf(*saved), kContent);
        EXPECT_EQ(saved->GetImpl().GetRoot()->FindObj("Broken"), nullptr);
    }
}

TEST(SaveFailureTest, UnreachableUnloadableObjectIsReportedAndWrittenAsNull) {
    auto doc = Open(Fixture(false));
    DocImpl& impl = doc->GetImpl();
    impl.GetIssueLog().SetEnabled(true);
    const std::string out = Save(*doc, e_save_compatibility);
    EXPECT_TRUE(impl.GetIssueLog().IsSeen(kIssueObjectNotSaved));
    EXPECT_NE(out.find("5 0 obj\rnull\rendobj\r"), std::string::npos);
    ExpectQpdfClean(out);
}

TEST(SaveFailureTest, IncrementalUpdateLeavesUnchangedObjectsUnread) {
    const std::string original = Fixture(true);
    auto doc = Open(original);
    doc->GetImpl().GetObj(3)->PutNumber("UserUnit", 2);
    const std::string out = Save(*doc, e_save_incremental);
    EXPECT_EQ(out.substr(0, original.size()), original);
    EXPECT_EQ(out.find("5 0 obj", original.size()), std::string::npos);
}

} // namespace
} // namespace vqz::SDF::testing
