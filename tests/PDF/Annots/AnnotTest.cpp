#include "PDF/Annots/Annot.h"

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/TempAnnot.h"
#include "PDF/Annots/Widget.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

SDF::Indirect* NewDict(PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

TEST(Annot, TypeFlagsAndRect) {
    PDFDoc doc;
    SDF::Indirect* a = NewDict(doc);
    Annot annot(a);
    EXPECT_EQ(annot.GetType(), Annot::e_Unknown);
    a->PutName("Subtype", "Widget");
    EXPECT_EQ(annot.GetType(), Annot::e_Widget);
    a->PutName("Subtype", "RichMedia");
    EXPECT_EQ(annot.GetType(), Annot::e_RichMedia);

    a->PutNumber("F", 2 + 4 + 32);  // Hidden, Print, NoView
    EXPECT_FALSE(annot.GetFlag(Annot::e_invisible));
    EXPECT_TRUE(annot.GetFlag(Annot::e_hidden));
    EXPECT_TRUE(annot.GetFlag(Annot::e_print));
    EXPECT_TRUE(annot.GetFlag(Annot::e_no_view));
    EXPECT_THROW(annot.GetFlag(10), Common::Exception);

    const Rect missing = annot.GetRect();
    EXPECT_EQ(missing.x1, -1);
    EXPECT_EQ(missing.y2, -1);
    a->PutRect("Rect", 50, 40, 10, 20);
    const Rect r = annot.GetRect();
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.y1, 20);
    EXPECT_EQ(r.x2, 50);
    EXPECT_EQ(r.y2, 40);

    try {
        Annot(nullptr).GetType();
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Operation on invalid object");
    }
}

TEST(Annot, AppearanceByState) {
    PDFDoc doc;
    SDF::Indirect* a = NewDict(doc);
    Annot annot(a);
    EXPECT_EQ(annot.GetAppearance(), nullptr);
    SDF::Obj* states = a->PutDict("AP")->PutDict("N");
    SDF::Indirect* on = NewDict(doc);
    states->Put("On", on);
    EXPECT_EQ(annot.GetAppearance(), nullptr);
    a->PutName("AS", "On");
    EXPECT_EQ(annot.GetAppearance(), on);
    a->PutName("AS", "Off");
    EXPECT_EQ(annot.GetAppearance(), nullptr);
}

TEST(Annot, BorderStyleFromBsOrBorder) {
    PDFDoc doc;
    SDF::Indirect* a = NewDict(doc);
    Annot annot(a);
    BorderStyle s = annot.GetBorderStyle();
    EXPECT_EQ(s.kind, BorderStyle::e_solid);
    EXPECT_EQ(s.width, 1);

    SDF::Obj* border = a->PutArray("Border");
    for (double v : {0.0, 0.0, 2.0})
        border->PushBackNumber(v);
    EXPECT_EQ(annot.GetBorderStyle().width, 2);

    SDF::Obj* bs = a->PutDict("BS");
    bs->PutName("S", "D");
    bs->PutArray("D")->PushBackNumber(3);
    s = annot.GetBorderStyle();
    EXPECT_EQ(s.kind, BorderStyle::e_dashed);
    EXPECT_EQ(s.width, 1);  // /BS without /W
    EXPECT_EQ(s.dash, std::vector<double>{3});
}

TEST(Annot, ColourAsRgb) {
    PDFDoc doc;
    SDF::Indirect* a = NewDict(doc);
    double rgb[3] = {9, 9, 9};
    SDF::Obj* c = a->PutArray("C");
    c->PushBackNumber(1);
    c->PushBackNumber(0);
    c->PushBackNumber(0.5);
    Annot(a).GetColorAsRGB(rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 1);
    EXPECT_DOUBLE_EQ(rgb[1], 0);
    EXPECT_DOUBLE_EQ(rgb[2], 0.5);
}

TEST(Annot, RefreshIsNotSupportedYetAndTempCopiesNeedATarget) {
    PDFDoc doc;
    SDF::Indirect* a = NewDict(doc);
    EXPECT_THROW(Annot(a).RefreshAppearance(true), Common::Exception);
    try {
        Annots::CreateTempAnnot(nullptr, a);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(),
                  "Unable to create temprorary annotation, missing temproary doc target.");
    }
}

TEST(Field, TypesAndInheritance) {
    PDFDoc doc;
    SDF::Indirect* parent = NewDict(doc);
    SDF::Indirect* kid = NewDict(doc);
    kid->Put("Parent", parent);
    EXPECT_EQ(Annots::Widget(kid).GetField(), nullptr);
    try {
        Field(kid).GetType();
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Required field attribute (/FT) not found");
    }
    struct Case {
        const char* ft;
        double ff;
        Field::Type type;
    };
    const Case cases[] = {{"Btn", 0, Field::e_check},      {"Btn", 65536, Field::e_button},
                          {"Btn", 32768, Field::e_radio},  {"Tx", 0, Field::e_text},
                          {"Ch", 0, Field::e_choice},      {"Sig", 0, Field::e_signature},
                          {"Xyz", 0, Field::e_null}};
    for (const Case& c : cases) {
        parent->PutName("FT", c.ft);
        parent->PutNumber("Ff", c.ff);
        EXPECT_EQ(Field(kid).GetType(), c.type) << c.ft << " " << c.ff;
    }
    EXPECT_EQ(Annots::Widget(kid).GetField(), kid);
    EXPECT_EQ(acroforms::FindInheritableAttribute(kid, "Missing"), nullptr);
    parent->Put("Parent", kid);  // a cycle ends
    EXPECT_EQ(acroforms::FindInheritableAttribute(kid, "Missing"), nullptr);
    EXPECT_THROW(acroforms::FindInheritableAttribute(nullptr, "FT"), Common::Exception);
}

} // namespace
} // namespace PDF
} // namespace vqz
