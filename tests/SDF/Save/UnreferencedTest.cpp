// Removal of objects that cannot be reached from the trailer.
#include <gtest/gtest.h>

#include <string>

#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;

// 1 catalog, 2 pages, 3 page; 4 and 5 refer to each other and 6 is
// reached only through them; 7 is reached only from the trailer's /Info;
// the catalog refers to the freed 8.
std::string Fixture() {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R /Gone 8 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    b.SetObject(4, "<< /Next 5 0 R /Leaf 6 0 R >>");
    b.SetObject(5, "<< /Next 4 0 R >>");
    b.SetObject(6, "(only through the cycle)");
    b.SetObject(7, "<< /Title (kept) >>");
    b.FreeObject(8, 2);
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    b.SetTrailer("/Info", PdfBuilder::Ref(7));
    return b.Build().bytes;
}

TEST(UnreferencedTest, UnreachableObjectsAndCyclesAreFreed) {
    const std::string original = Fixture();
    for (uint32_t flags : {uint32_t{e_save_remove_unused | e_save_compatibility},
                           uint32_t{e_save_remove_unused}}) {
        SCOPED_TRACE(flags);
        auto doc = Open(original);
        const std::string out = Save(*doc, flags);
        ExpectQpdfClean(out);
        auto saved = Open(out);
        DocImpl& impl = saved->GetImpl();
        for (uint32_t num : {4u, 5u, 6u}) {
            SCOPED_TRACE(num);
            EXPECT_TRUE(impl.GetObj(num)->IsFree());
        }
        EXPECT_EQ(StringOf(impl.GetObj(7)->FindObj("Title")), "kept");
        // The reference to a freed object keeps a target: a null object.
        EXPECT_FALSE(impl.GetObj(8)->IsFree());
        EXPECT_TRUE(impl.GetObj(8)->GetObj()->IsNull());
        auto before = Open(original);
        ExpectSameObjects(before->GetImpl(), impl, {4, 5, 6});
    }
}

TEST(UnreferencedTest, WithoutTheFlagEverythingIsKept) {
    const std::string original = Fixture();
    auto doc = Open(original);
    const std::string out = Save(*doc, e_save_compatibility);
    ExpectQpdfClean(out);
    ExpectSameObjects(original, out);
    auto saved = Open(out);
    EXPECT_EQ(StringOf(saved->GetImpl().GetObj(6)->GetObj()), "only through the cycle");
}

} // namespace
} // namespace vqz::SDF::testing
