// Copies of annotations in a scratch document: what the walk leaves behind,
// what the copy holds, and that the source document is not touched.
#include "PDF/Annots/TempAnnot.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "PDF/Annots/PageVisitor.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

using testing::ContentDoc;
using testing::Ref;

// A square annotation (object 4) on its page (object 10) that names an
// appearance stream (1), a popup typed /Annot (2), an untyped popup (3), a
// chain of indirect dictionaries three deep (5, 6, 7) and a parent field (8).
struct Fixture {
    Fixture() {
        ContentDoc d;
        d.Stream("", "0 0 m");                                                     // 1
        d.Object("<< /Type /Annot /Subtype /Popup /Parent 4 0 R >>");              // 2
        d.Object("<< /Subtype /Popup /Open true >>");                              // 3
        d.Object("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /P 10 0 R /Popup 2 0 R"
                 " /Extra 3 0 R /AP << /N 1 0 R /D << /On 1 0 R >> >> /C [1 0 0]"
                 " /Chain 5 0 R /RC (rich) /Parent 8 0 R /Kids [<< /Deep 5 0 R >>] >>");  // 4
        d.Object("<< /Next 6 0 R >>");                                             // 5
        d.Object("<< /Next 7 0 R >>");                                             // 6
        d.Object("<< /Leaf true >>");                                              // 7
        // The page tree under the field is walked; the page in it is skipped.
        d.Object("<< /FT /Tx /Kids [4 0 R] /Sibling 9 0 R >>");                    // 8
        d.Page("", "<< >>", "/Annots [4 0 R]");  // page tree 9, page 10
        doc = d.Open();
    }
    SDF::Obj* Obj(uint32_t num) { return doc->GetSDFDoc().GetObj(num); }

    std::unique_ptr<PDFDoc> doc;
};

TEST(PageVisitor, SkipsPagesParentsOtherAnnotationsStreamsAndDeepObjects) {
    Fixture f;
    ASSERT_EQ(testing::PageObj(*f.doc), f.Obj(10));
    std::set<SDF::Obj*> skip;
    Annots::PageVisitor visitor(skip, f.Obj(4));
    f.Obj(4)->Accept(visitor);
    const std::set<SDF::Obj*> expected = {
        f.Obj(10), f.Obj(2), f.Obj(7), f.Obj(8),
        // the stream as itself and as the object that holds it
        f.Obj(1), f.Obj(1)->GetDirectObj()};
    EXPECT_EQ(skip, expected);
}

TEST(TempAnnot, CopyLeavesTheSourceDocumentAsItWas) {
    Fixture f;
    SDF::DocImpl& source = f.doc->GetSDFDoc().GetImpl();
    const uint64_t source_size = source.GetXRefSize();
    ASSERT_FALSE(source.IsModified());

    PDFDoc temp;
    const uint64_t temp_size = temp.GetSDFDoc().GetImpl().GetXRefSize();
    const Annot copy = Annots::CreateTempAnnot(&temp, Annot(f.Obj(4)));
    ASSERT_TRUE(copy.IsValid());
    SDF::Obj* dict = copy.GetSDFObj();
    EXPECT_EQ(dict->GetDoc(), &temp.GetSDFDoc());
    EXPECT_EQ(copy.GetType(), Annot::e_Square);
    EXPECT_EQ(copy.GetColorCompNum(), 3);
    EXPECT_EQ(copy.GetRect().x2, 10);
    // Left behind, and so not in the copy.
    for (const char* key : {"P", "Parent", "Popup"})
        EXPECT_EQ(dict->FindObj(key), nullptr) << key;
    EXPECT_EQ(copy.GetAppearance(), nullptr);
    EXPECT_EQ(dict->FindObj("AP")->FindObj("D")->Size(), 0u);
    // Copied: the untyped popup, rich text, the chain down to the third level.
    EXPECT_EQ(dict->FindObj("Extra")->FindObj("Open")->GetBool(), true);
    EXPECT_TRUE(dict->FindObj("RC")->IsString());
    SDF::Obj* second = dict->FindObj("Chain")->FindObj("Next");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FindObj("Next"), nullptr);
    // The annotation, the untyped popup and the two chain links are new.
    EXPECT_EQ(temp.GetSDFDoc().GetImpl().GetXRefSize(), temp_size + 4);

    EXPECT_EQ(source.GetXRefSize(), source_size);
    EXPECT_FALSE(source.IsModified());
    EXPECT_EQ(Annot(f.Obj(4)).GetAppearance(), f.Obj(1));
}

TEST(TempAnnot, NeedsATargetAndAnAnnotation) {
    Fixture f;
    const testing::Caught c =
        testing::CaughtException([&] { Annots::CreateTempAnnot(nullptr, Annot(f.Obj(4))); });
    EXPECT_EQ(c.message, "Unable to create temprorary annotation, missing temproary doc target.");
    EXPECT_EQ(c.condition, "tmpdoc");
    PDFDoc temp;
    EXPECT_THROW(Annots::CreateTempAnnot(&temp, Annot(f.Obj(1))), Common::Exception);
}

} // namespace
} // namespace PDF
} // namespace vqz
