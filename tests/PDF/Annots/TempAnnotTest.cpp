// Copies of annotations in a scratch document: what the walk leaves behind,
// what the copy holds, and that the source document is not touched.
#include "PDF/Annots/TempAnnot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "Common/SystemTempPath.h"
#include "Filters/FilterTestUtil.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/PageVisitor.h"
#include "PDF/Annots/Widget.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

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

// Appearances generated in a scratch document are drawn and dropped, never
// saved: their content is kept plain, and reads back as the same operators
// that a document of its own gets compressed.
TEST(TempAnnot, ScratchDocumentKeepsGeneratedContentPlain) {
    Fixture f;
    std::unique_ptr<PDFDoc> scratch = Annots::CreateScratchDoc();
    PDFDoc other;
    std::string content[2];
    int i = 0;
    for (PDFDoc* target : {scratch.get(), &other}) {
        Annot copy = Annots::CreateTempAnnot(target, Annot(f.Obj(4)));
        copy.RefreshAppearance(true);
        SDF::Obj* stream = copy.GetAppearance();
        ASSERT_NE(stream, nullptr);
        SDF::Obj* filter = stream->FindObj("Filter");
        if (target == scratch.get())
            EXPECT_EQ(filter, nullptr);
        else
            EXPECT_STREQ(filter ? filter->GetName() : "", "FlateDecode");
        content[i++] = ::vqz::test::ReadAll(*stream->GetDecodedStream());
    }
    EXPECT_FALSE(content[0].empty());
    EXPECT_EQ(content[0], content[1]);
}

// The warning for appearances kept in memory names the temporary folder and
// the system's reason, once per process; only for too many open files does
// it add the advice to close unused documents.
TEST(TempAnnot, ScratchMemoryWarningNamesTheFolderAndTheReason) {
    Fixture f;
    auto warning = [&] {
        std::unique_ptr<PDFDoc> scratch = Annots::CreateScratchDoc();
        Annots::CreateTempAnnot(scratch.get(), Annot(f.Obj(4))).RefreshAppearance(true);
        return Annots::TakeScratchMemoryWarning(*scratch);
    };
    EXPECT_EQ(warning(), "");
    ::vqz::test::ScratchDir dir;
    Folian::SetSystemTempPath(UString(dir.File("missing")));
    EXPECT_EQ(warning(), "the temporary folder " + dir.File("missing") +
                             " cannot be used (No such file or directory): generated appearances are "
                             "kept in memory");
    EXPECT_EQ(warning(), "");

    // With every file descriptor taken, in a child process that reports
    // the warning through a pipe.
    Folian::SetSystemTempPath(UString(dir.Path()));
    const ::vqz::test::ChildReport child = ::vqz::test::RunInChild([&] {
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        return errno == EMFILE ? warning() : std::string("no EMFILE");
    });
    const std::string& text = child.text;
    Folian::SetSystemTempPath(UString());
    EXPECT_EQ(text, "the temporary folder " + dir.Path() +
                        " cannot be used (Too many open files): generated appearances are kept in "
                        "memory. Make sure to close unused documents.");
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

// A widget's copy carries what its form and field ancestors hold for the
// appearance builders, and nothing else of them.
TEST(TempAnnot, WidgetCopyCarriesItsFormAndFieldAncestors) {
    ContentDoc d;
    const int font = d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");   // 1
    d.Object("<< /FT /Btn /Ff 49152 /T (group) /Opt [(a) (b)] /Kids [3 0 R] /Parent 4 0 R"
             " /AA << /K 1 0 R >> >>");                                                      // 2
    d.Object("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 2 0 R /AS /b >>");  // 3
    d.Object("<< /T (form) /DA (/Helv 9 Tf 0 g) /Q 2 /V /b /MaxLen 3 /Kids [2 0 R] >>");    // 4
    d.Catalog("/AcroForm << /Fields [4 0 R] /DR << /Font << /Helv " + Ref(font) +
              " >> >> /DA (/Helv 0 Tf 0 g) /Q 1 /NeedAppearances true >>");
    d.Page("", "<< >>", "/Annots [3 0 R]");
    std::unique_ptr<PDFDoc> doc = d.Open();
    SDF::DocImpl& source = doc->GetSDFDoc().GetImpl();

    PDFDoc temp;
    const Annot copy = Annots::CreateTempAnnot(&temp, Annot(source.GetObj(3)));
    SDF::Obj* form = temp.GetAcroForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FindObj("Q")->GetNumber(), 1);
    EXPECT_TRUE(form->FindObj("DA")->IsString());
    EXPECT_TRUE(form->FindObj("DR")->FindObj("Font")->FindObj("Helv")->IsDict());
    EXPECT_EQ(form->FindObj("DR")->GetDoc(), &temp.GetSDFDoc());
    for (const char* key : {"Fields", "NeedAppearances"})
        EXPECT_EQ(form->FindObj(key), nullptr) << key;

    const Field field = Annots::Widget(copy.GetSDFObj()).GetField();
    ASSERT_TRUE(field.IsValid());
    EXPECT_EQ(field.GetType(), Field::e_radio);
    EXPECT_EQ(std::string(field.GetValue()->GetName()), "b");
    EXPECT_EQ(field.GetName().ToAscii(), "form.group");
    EXPECT_EQ(field.GetOptArray()->Size(), 2u);
    SDF::Obj* parent = copy.GetSDFObj()->FindObj("Parent");
    EXPECT_EQ(parent->GetDoc(), &temp.GetSDFDoc());
    for (const char* key : {"Kids", "AA"})
        EXPECT_EQ(parent->FindObj(key), nullptr) << key;
    SDF::Obj* grand = parent->FindObj("Parent");
    EXPECT_EQ(grand->FindObj("MaxLen")->GetNumber(), 3);
    EXPECT_EQ(grand->FindObj("Parent"), nullptr);
    // A second widget of the page shares the one copy of the form.
    Annots::CreateTempAnnot(&temp, Annot(source.GetObj(3)));
    EXPECT_EQ(temp.GetAcroForm(), form);
    EXPECT_FALSE(source.IsModified());
}

} // namespace
} // namespace PDF
} // namespace vqz
