/*
 * Builds documents in memory, edits their dictionaries directly and checks how the document calls
 * read the result: page count, catalog repair, optional content, form refresh and the PDF/X
 * string. Each test owns its document, so an edit such as erasing /Root cannot reach another test.
 * The steps inside a test do depend on order, since later checks read what earlier lines left in
 * the dictionaries. The widget annotation factory outlives a document, so the test that swaps it
 * puts the old one back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFXConformance.h"
#include "PDF/PageTreeTestUtil.h"
#include "SDF/Str.h"
#include "support/FailingAnnot.h"

namespace vqz::PDF {
namespace {

using test::NewDict;

TEST(PDFDocTest, NewDocumentHasACatalogOverAnEmptyPageTree) {
    PDFDoc doc;
    SDF::Obj* root = doc.GetRoot();
    EXPECT_STREQ(root->FindObj("Type")->GetName(), "Catalog");
    EXPECT_STREQ(root->FindObj("Version")->GetName(), "1.4");
    SDF::Obj* pages = doc.GetPages();
    EXPECT_STREQ(pages->FindObj("Type")->GetName(), "Pages");
    EXPECT_EQ(pages->FindObj("Kids")->Size(), 0u);
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_TRUE(doc.PageBegin() == doc.PageEnd());
    EXPECT_TRUE(doc.GetFileName().IsEmpty());
    EXPECT_FALSE(doc.HasOC());
    EXPECT_EQ(doc.GetAcroForm(), nullptr);
    EXPECT_TRUE(doc.GetFieldIterator() == doc.FieldEnd());
}

TEST(PDFDocTest, PageCountReadsCountButNeverBeyondTheTree) {
    PDFDoc doc;
    SDF::Obj* pages = doc.GetPages();
    for (int i = 0; i < 4; ++i)
        test::AddPage(doc, pages, i + 1);
    // The number is cut toward zero (3.9 gives 3) and a negative one comes through as it is. A
    // claim above the four pages present, such as 1e9, gives way to the real number, 4.
    const struct {
        double count;
        int32_t expected;
    } cases[] = {{3.9, 3}, {-2, -2}, {4, 4}, {1e9, 4}};
    for (const auto& c : cases) {
        pages->PutNumber("Count", c.count);
        EXPECT_EQ(doc.GetPageCount(), c.expected) << c.count;
    }
    // With no /Count the answer is 1, although four kids are still there. A /Count of the wrong
    // type, set below, throws instead.
    pages->Erase("Count");
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.PageBegin().GetPageNumber(), 1);
    pages->PutName("Count", "Four");
    EXPECT_THROW(doc.GetPageCount(), Common::Exception);
}

TEST(PDFDocTest, MissingCatalogAndPagesAreReported) {
    PDFDoc doc;
    doc.GetRoot()->Erase("Pages");
    EXPECT_THROW(doc.GetPages(), Common::Exception);
    // /Root goes second because /Pages can be erased only while the catalog is still reachable.
    // The two throws thus come from two different missing keys.
    doc.GetTrailer()->Erase("Root");
    EXPECT_THROW(doc.GetPages(), Common::Exception);
    EXPECT_THROW(PDFDoc(UString(std::string("/nonexistent/file.pdf"))), Common::Exception);
}

TEST(PDFDocTest, RepairRootTakesTheFirstCatalogWithPages) {
    auto sdf = std::make_unique<SDF::SDFDoc>();
    SDF::DocImpl& impl = sdf->GetImpl();
    // The first two candidates each fail one condition: one has /Pages but no /Type, the other has
    // a number where the /Pages dictionary belongs. The repair has to pass over both to reach the
    // third object.
    SDF::Indirect* not_catalog = SDF::CreateIndirectDict(impl);
    not_catalog->PutDict("Pages");
    SDF::Indirect* no_pages = SDF::CreateIndirectDict(impl);
    no_pages->PutName("Type", "Catalog");
    no_pages->PutNumber("Pages", 3);
    SDF::Indirect* first = SDF::CreateIndirectDict(impl);
    first->PutName("Type", "Catalog");
    first->PutDict("Pages");
    SDF::Indirect* second = SDF::CreateIndirectDict(impl);
    second->PutName("Type", "Catalog");
    second->PutDict("Pages");
    // Moving the pointer hands over the same SDFDoc object, so the dictionaries made above can
    // still be compared by address.
    PDFDoc doc(std::move(sdf));
    doc.RepairRoot();
    EXPECT_EQ(doc.GetTrailer()->FindObj("Root"), first);

    // A /Root that is no dictionary gives way to the catalog too; a sound
    // one stays.
    doc.GetTrailer()->PutNumber("Root", 7);
    doc.RepairRoot();
    EXPECT_EQ(doc.GetTrailer()->FindObj("Root"), first);
    // The second catalog is used here because finding the first one again would look the same as a
    // fresh search.
    doc.GetTrailer()->Put("Root", second);
    doc.RepairRoot();
    EXPECT_EQ(doc.GetTrailer()->FindObj("Root"), second);
}

TEST(PDFDocTest, OptionalContentNeedsGroupsAndADefaultConfiguration) {
    PDFDoc doc;
    SDF::Obj* props = doc.GetRoot()->PutDict("OCProperties");
    SDF::Obj* ocgs = props->PutArray("OCGs");
    props->PutDict("D");
    EXPECT_EQ(doc.GetOCGs(), ocgs);
    EXPECT_FALSE(doc.HasOC());  // an empty /OCGs
    ocgs->PushBack(NewDict(doc));
    EXPECT_TRUE(doc.HasOC());
    // The group is still in /OCGs, so this result comes from /D alone: a number there reads as no
    // configuration.
    props->PutNumber("D", 1);
    EXPECT_EQ(doc.GetOCGConfig(), nullptr);
    EXPECT_FALSE(doc.HasOC());
}

TEST(PDFDocTest, FieldRefreshRunsOnlyForBooleanTrueAndReportsFailure) {
    PDFDoc doc;
    SDF::Obj* form = doc.GetRoot()->PutDict("AcroForm");
    SDF::Obj* fields = form->PutArray("Fields");
    SDF::Indirect* parent = NewDict(doc);
    SDF::Indirect* widget = NewDict(doc);
    parent->PutArray("Kids")->PushBack(widget);
    parent->PutName("FT", "Tx");
    widget->Put("Parent", parent);
    widget->PutName("Subtype", "Widget");
    // The number 1 stands in for an appearance, so that the last checks can tell whether it was
    // replaced.
    widget->PutDict("AP")->PutNumber("N", 1);
    fields->PushBack(parent);
    fields->PushBack(NewDict(doc));
    int terminal = 0;
    for (FieldIterator it = doc.GetFieldIterator(); it != doc.FieldEnd(); ++it)
        ++terminal;
    // The parent with its widget kid counts once, and the empty dictionary is the second field.
    EXPECT_EQ(terminal, 2);

    // Neither a name spelled true nor the number 1 is a boolean, so neither starts a refresh.
    form->PutName("NeedAppearances", "true");
    EXPECT_NO_THROW(doc.RefreshFieldAppearances());
    form->PutNumber("NeedAppearances", 1);
    EXPECT_NO_THROW(doc.RefreshFieldAppearances());
    // A text widget without /Rect keeps its appearance and a field without
    // a widget is passed over; the form is done.
    form->PutBool("NeedAppearances", true);
    EXPECT_NO_THROW(doc.RefreshFieldAppearances());
    EXPECT_FALSE(form->FindObj("NeedAppearances")->GetBool());
    // A failure reaches the caller, the form still asks for new appearances
    // and the widgets keep theirs.
    const Annots::AnnotFactory widgets = Annots::SetAnnotFactory(
        Annot::e_Widget, &Annots::MakeAnnot<::vqz::test::FailingAnnot>);
    // The successful refresh above cleared the flag, so it must be set again or the failing
    // factory would not be reached.
    form->PutBool("NeedAppearances", true);
    EXPECT_THROW(doc.RefreshFieldAppearances(), Common::Exception);
    // The factory is restored before the checks below, because a failed ASSERT leaves the test at
    // once and would keep the failing one installed for later tests.
    Annots::SetAnnotFactory(Annot::e_Widget, widgets);
    EXPECT_TRUE(form->FindObj("NeedAppearances")->GetBool());
    ASSERT_NE(widget->FindObj("AP"), nullptr);
    EXPECT_EQ(widget->FindObj("AP")->FindObj("N")->GetNumber(), 1);
    // The three keys are /Parent, /Subtype and /AP.
    EXPECT_EQ(widget->Size(), 3u);  // nothing left behind
}

TEST(PDFDocTest, PDFXConformanceIsTheInfoString) {
    PDFDoc doc;
    SDF::Obj* trailer = doc.GetTrailer();
    SDF::Obj* info = trailer->FindObj("Info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(FindPDFXConformance(trailer), nullptr);
    // A name is found by the lookup but yields an empty text; the value has to be a string to be
    // read.
    info->PutName("GTS_PDFXConformance", "PDF/X-1a:2001");
    EXPECT_NE(FindPDFXConformance(trailer), nullptr);
    EXPECT_TRUE(GetPDFXConformance(trailer).IsEmpty());
    // 12 is the length of the text without its terminating zero.
    info->Put("GTS_PDFXConformance", new SDF::Str(reinterpret_cast<const uint8_t*>("PDF/X-3:2002"), 12));
    EXPECT_EQ(GetPDFXConformance(trailer), UString(std::string("PDF/X-3:2002")));
    trailer->Erase("Info");
    EXPECT_TRUE(GetPDFXConformance(trailer).IsEmpty());
}

} // namespace
} // namespace vqz::PDF
