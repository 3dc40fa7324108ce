// Form fields: qualified names, types and flags, options and selections,
// widgets, default appearances, and the walk over a form's field tree.
#include "PDF/Annots/Field.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/FieldIterator.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/TestFiles.h"

namespace vqz {
namespace PDF {
namespace {

using testing::Ref;

std::string Utf8(const UString& s) { return s.ToUtf8(); }

// A form with the tree
//   b (Btn, Ff push+radio)           obj 1
//     a (/Opt, /DR)                  obj 2
//       widget                       obj 3
//       widget                       obj 4
//       a.c (own /T, a child field)  obj 5
//   c (Tx, merged with its widget)   obj 6
//   d (Tx, widget kids and merged)   obj 7
//     widget                         obj 8
// with the form's /DA and /DR.
class FieldTree : public ::testing::Test {
protected:
    // Fonts named by the strings need the SDK's built-in font data.
    static void SetUpTestSuite() { Folian::Initialize(); }
    void SetUp() override {
        testing::ContentDoc d;
        d.Object("<< /T (b) /FT /Btn /Ff 98304 /Kids [2 0 R] >>");
        d.Object("<< /T (a) /Parent 1 0 R /Kids [3 0 R 4 0 R 5 0 R] "
                 "/Opt [(x) [(ex) (y)] 7 (z)] /DR << /Font << /F2 10 0 R >> >> >>");
        d.Object("<< /Subtype /Widget /Parent 2 0 R /AP << /N 11 0 R >> /V [(x) (q)] >>");
        d.Object("<< /Subtype /Widget /Parent 2 0 R /AP << /N 11 0 R >> /V (y) "
                 "/DA (/F2 9 Tf 0 0 1 rg) >>");
        d.Object("<< /T (C) /Subtype /Widget /Parent 2 0 R /AP << /N 11 0 R >> >>");
        d.Object("<< /T (c) /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>");
        d.Object("<< /T (d) /FT /Tx /Subtype /Widget /Kids [8 0 R] >>");
        d.Object("<< /Subtype /Widget /Parent 7 0 R >>");
        d.Object("<< /Fields [1 0 R 6 0 R 7 0 R] /DA (/Helv 12 Tf 0.5 g) "
                 "/DR << /Font << /Helv 10 0 R >> >> >>");
        d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        d.Stream("<< /Subtype /Form /BBox [0 0 1 1] >>", "");
        d.Catalog("/AcroForm 9 0 R");
        d.Page("");
        doc = d.Open();
    }
    SDF::Obj* Obj(int n) { return doc->GetSDFDoc().GetObj(n); }

    std::unique_ptr<PDFDoc> doc;
};

TEST_F(FieldTree, NamesTypesAndFlags) {
    EXPECT_EQ(Utf8(Field(Obj(3)).GetName()), "b.a");
    EXPECT_EQ(Utf8(Field(Obj(2)).GetName()), "b.a");
    EXPECT_EQ(Utf8(Field(Obj(5)).GetName()), "b.a.C");
    EXPECT_EQ(Utf8(Field(Obj(8)).GetName()), "d");
    // Both push-button and radio bits: a push button, inherited from the top.
    EXPECT_EQ(Field(Obj(3)).GetType(), Field::e_button);
    EXPECT_EQ(Field(Obj(3)).GetFlags(), 0x18000u);
    EXPECT_TRUE(Field(Obj(3)).GetFlag(Field::e_radio_flag));
    EXPECT_EQ(Field(Obj(8)).GetType(), Field::e_text);
    EXPECT_TRUE(Field(Obj(3)).IsValid());
    EXPECT_FALSE(Field(Obj(9)).IsValid());  // no /FT anywhere
    EXPECT_EQ(Utf8(Field(Obj(9)).GetName()), "");
    EXPECT_FALSE(Field(nullptr).IsValid());
    EXPECT_STREQ(Field::TypeNames().GetName(Field::e_radio), "RadioButton");
    EXPECT_EQ(Field::TypeNames().GetType("Nothing"), Field::e_unknown);

    SDF::Obj* node = Obj(3);
    EXPECT_NE(acroforms::FindInheritableAttribute(&node, "Ff"), nullptr);
    EXPECT_EQ(node, Obj(1));
    SDF::Obj* null_node = nullptr;
    const testing::Caught c =
        testing::CaughtException([&] { acroforms::FindInheritableAttribute(&null_node, "T"); });
    EXPECT_EQ(c.message, "Field is not valid.");
}

TEST_F(FieldTree, LeavesInDocumentOrderAndWidgets) {
    std::vector<SDF::Obj*> leaves;
    for (FieldIterator it = doc->GetFieldIterator(); it != doc->FieldEnd(); ++it)
        leaves.push_back(*it);
    EXPECT_EQ(leaves, (std::vector<SDF::Obj*>{Obj(3), Obj(4), Obj(5), Obj(6), Obj(8)}));

    // A widget without /T lists its siblings of the same name, not the child field.
    EXPECT_EQ(Field(Obj(3)).GetWidgets(), (std::vector<SDF::Obj*>{Obj(3), Obj(4)}));
    EXPECT_EQ(Field(Obj(2)).GetWidgets(), (std::vector<SDF::Obj*>{Obj(3), Obj(4)}));
    EXPECT_EQ(Field(Obj(6)).GetWidgets(), (std::vector<SDF::Obj*>{Obj(6)}));
    // Merged with its widget and with widget kids: itself first.
    EXPECT_EQ(Field(Obj(7)).GetWidgets(), (std::vector<SDF::Obj*>{Obj(7), Obj(8)}));
    EXPECT_TRUE(Field(Obj(9)).GetWidgets().empty());

    Field(Obj(2)).EraseWidgetAppearances();
    EXPECT_EQ(Obj(3)->FindObj("AP"), nullptr);
    EXPECT_EQ(Obj(4)->FindObj("AP"), nullptr);
    EXPECT_NE(Obj(5)->FindObj("AP"), nullptr);
}

TEST_F(FieldTree, OptionsAndSelections) {
    Field f(Obj(3));
    EXPECT_EQ(f.GetOptArray(), Obj(2)->FindObj("Opt"));
    std::vector<UString> shown;
    f.GetOptDisplayValues(shown);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Utf8(shown[1]), "y");
    EXPECT_EQ(Utf8(f.GetOptExportValue(UString("y"))), "ex");
    EXPECT_EQ(Utf8(f.GetOptExportValue(UString("x"))), "");
    EXPECT_EQ(Utf8(f.GetOptExportValue(UString("none"))), "");
    // The merged widget 5 has its own /T and no /Opt.
    EXPECT_EQ(Field(Obj(5)).GetOptArray(), nullptr);

    EXPECT_EQ(Field::GetSelectedOptions(Obj(3)), (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(Field::GetSelectedOptions(Obj(4)), (std::vector<int32_t>{1}));
    EXPECT_TRUE(Field::GetSelectedOptions(Obj(6)).empty());
    EXPECT_TRUE(Field::GetSelectedOptions(Obj(9)).empty());
    EXPECT_EQ(Field::FindOptIndex(Obj(2)->FindObj("Opt"), Obj(2)->FindObj("Opt")), -1);
}

TEST_F(FieldTree, DefaultAppearance) {
    // The widget's own /DA with the field's resources.
    Field own(Obj(4));
    GState& gs = own.GetDAGState();
    EXPECT_EQ(gs.GetFontSize(), 9);
    EXPECT_EQ(gs.GetFont().GetName(), "Helvetica");
    EXPECT_EQ(gs.GetFillColor()[2], 1);
    EXPECT_EQ(&own.GetDAGState(), &gs);  // parsed once
    // The form's /DA and /DR for a field without its own.
    Field inherited(Obj(6));
    EXPECT_EQ(inherited.GetDA(), Obj(9)->FindObj("DA"));
    EXPECT_EQ(inherited.GetDAGState().GetFontSize(), 12);
    EXPECT_EQ(inherited.GetDAGState().GetFillColor()[0], 0.5);
    // No /DA anywhere: a fresh state.
    Obj(9)->Erase("DA");
    Field none(Obj(8));
    EXPECT_EQ(none.GetDA(), nullptr);
    EXPECT_EQ(none.GetDAGState().GetFontSize(), 0);
}

TEST(FieldLoops, KidsOrParentsThatComeBackEndWithAnError) {
    PDFDoc doc;
    auto new_dict = [&doc] { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); };
    SDF::Obj* fields = doc.GetRoot()->PutDict("AcroForm")->PutArray("Fields");
    SDF::Obj* top = new_dict();
    SDF::Obj* mid = new_dict();
    SDF::Obj* leaf = new_dict();
    fields->PushBack(top);
    top->PutArray("Kids")->PushBack(mid);
    mid->PutArray("Kids")->PushBack(leaf);
    mid->FindObj("Kids")->PushBack(top);  // back to the top
    FieldIterator it = doc.GetFieldIterator();
    EXPECT_EQ(*it, leaf);
    const testing::Caught c = testing::CaughtException([&] { ++it; });
    EXPECT_EQ(c.message, "The form field tree loops through /Kids");
    EXPECT_TRUE(it == doc.FieldEnd());

    // A shared subtree is walked once; an empty /Kids makes a leaf.
    mid->FindObj("Kids")->EraseAt(1);
    fields->PushBack(mid);
    SDF::Obj* empty_kids = new_dict();
    empty_kids->PutArray("Kids");
    fields->PushBack(empty_kids);
    std::vector<SDF::Obj*> leaves;
    for (FieldIterator i = doc.GetFieldIterator(); i != doc.FieldEnd(); ++i)
        leaves.push_back(*i);
    EXPECT_EQ(leaves, (std::vector<SDF::Obj*>{leaf, empty_kids}));

    while (fields->Size() > 0)
        fields->EraseAt(0);
    EXPECT_TRUE(doc.GetFieldIterator() == doc.FieldEnd());

    // /Parent loops: lookups stop, names report the loop.
    testing::ContentDoc d;
    d.Object("<< /T (x) /Parent 2 0 R >>");
    d.Object("<< /T (m) /Parent 1 0 R >>");
    d.Page("");
    std::unique_ptr<PDFDoc> looped = d.Open();
    SDF::Obj* x = looped->GetSDFDoc().GetObj(1);
    EXPECT_EQ(acroforms::FindInheritableAttribute(x, "FT"), nullptr);
    const testing::Caught name = testing::CaughtException([&] { Field(x).GetName(); });
    EXPECT_EQ(name.message, "The form field tree loops through /Parent");
}

// Every form of the corpus: each leaf gives its name, type, widgets,
// selections and default appearance, or a clear error; nothing crashes or
// hangs on the hostile ones.
TEST(FieldCorpus, EveryFormIsReadOrRefused) {
    FOLIAN_REQUIRE_CORPUS();
    Folian::Initialize();
    size_t forms = 0, leaves = 0, parsed = 0, refused = 0;
    for (const std::string& path : vqz::test::CorpusFiles()) {
        if (vqz::test::ReadFileBytes(path).find("AcroForm") == std::string::npos)
            continue;
        std::unique_ptr<PDFDoc> doc;
        try {
            doc = std::make_unique<PDFDoc>(UString(path));
            if (!doc->GetAcroForm())
                continue;
        } catch (const std::exception&) {
            continue;
        }
        ++forms;
        SCOPED_TRACE(path);
        try {
            for (FieldIterator it = doc->GetFieldIterator(); it != doc->FieldEnd(); ++it) {
                ++leaves;
                try {
                    Field field(*it);
                    if (!field.IsValid())
                        continue;
                    field.GetName();
                    field.GetType();
                    field.GetWidgets();
                    Field::GetSelectedOptions(*it);
                    field.GetDAGState();
                    ++parsed;
                } catch (const Common::Exception&) {
                    ++refused;
                }
            }
        } catch (const Common::Exception&) {
            ++refused;  // a looping or unreadable tree
        }
    }
    std::cout << forms << " forms, " << leaves << " leaves, " << parsed << " read, " << refused
              << " refused\n";
    EXPECT_GT(parsed, 0u);
}

} // namespace
} // namespace PDF
} // namespace vqz
