// The annotation handle: what annotation dictionaries give and take, the
// helpers of the annotation classes, typed objects and their refresh.
#include "PDF/Annots/Annot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Widget.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

using testing::CaughtException;
using testing::ContentDoc;

// The result is a raw pointer that the tests never free, and they use it only while `doc` is
// alive.
SDF::Indirect* NewDict(PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

// Objects written as PDF text, read back from a document opened from bytes.
struct Objects {
    // The number of each object is kept as it is made, so a test can refer to the bodies by their
    // place in the list.
    explicit Objects(const std::vector<std::string>& bodies) {
        ContentDoc d;
        for (const std::string& body : bodies)
            numbers.push_back(d.Object(body));
        d.Page("");
        doc = d.Open();
    }
    // For tests whose objects refer to each other or are streams: they build the document
    // themselves and hand over the numbers to index.
    Objects(std::unique_ptr<PDFDoc> opened, std::vector<int> nums)
        : numbers(std::move(nums)), doc(std::move(opened)) {}
    // `i` is a position in `numbers`, not a PDF object number, and it is not range checked.
    SDF::Obj* operator[](size_t i) const { return doc->GetSDFDoc().GetObj(numbers[i]); }

    std::vector<int> numbers;
    std::unique_ptr<PDFDoc> doc;
};

// One dictionary and what every reader of the handle must return for it, defaults for missing or
// malformed entries included.
struct DictCase {
    const char* body;
    Annot::Type type;
    // Sorted corners, so /Rect [10 20 0 5] is expected as 0, 5, 10, 20. Without /Rect, or with
    // only three numbers in it, all four are -1.
    double rect[4];
    unsigned flags;  // bits 0..9 as GetFlag reads them
    int32_t comps;
    // A negative value is a marker, not a colour: the loop then compares with the converted CMYK
    // cyan.
    double rgb[3];
    BorderStyle::Kind kind;
    // From /Border [1 2 4 [3 1]] come the radii 1 and 2 and the width 4. Rows with /BS expect both
    // radii to be 0.
    double width, radius_h, radius_v;
    std::vector<double> dash;
};

TEST(Annot, DictionaryTable) {
    // Some rows hold fallbacks that are easy to break. Without /Subtype, a /URI entry makes the
    // annotation a link. A /Border of two numbers sets the radii and keeps the width 1, while one
    // whose fourth entry is a number instead of an array gives the width 0, not its third number.
    // A /W that is a string counts as 1.
    const std::vector<DictCase> cases = {
        {"<< /Subtype /Redact /Rect [10 20 0 5] /F 6 /C [0.5] >>", Annot::e_Redact,
         {0, 5, 10, 20}, 6, 1, {0.5, 0.5, 0.5}, BorderStyle::e_solid, 1, 0, 0, {}},
        {"<< /Subtype /Foo /Rect [1 2 3] >>", Annot::e_Unknown,
         {-1, -1, -1, -1}, 0, 0, {0, 0, 0}, BorderStyle::e_solid, 1, 0, 0, {}},
        {"<< /URI (http://x) /F 1023 >>", Annot::e_Link, {-1, -1, -1, -1}, 1023, 0, {0, 0, 0},
         BorderStyle::e_solid, 1, 0, 0, {}},
        // Two components are the first two of a CMYK colour (checked below).
        {"<< /Subtype /Square /C [1 0] /Border [0 0 2 5] >>", Annot::e_Square,
         {-1, -1, -1, -1}, 0, 2, {-1, -1, -1}, BorderStyle::e_solid, 0, 0, 0, {}},
        {"<< /Subtype /Circle /C [0 0 1] /Border [3 3] >>", Annot::e_Circle,
         {-1, -1, -1, -1}, 0, 3, {0, 0, 1}, BorderStyle::e_solid, 1, 3, 3, {}},
        {"<< /Subtype /Line /Border [1 2 4 [3 1]] /C [1 0 0 0] >>", Annot::e_Line,
         {-1, -1, -1, -1}, 0, 4, {-1, -1, -1}, BorderStyle::e_solid, 4, 1, 2, {3, 1}},
        // /BS wins over /Border.
        {"<< /Subtype /Ink /BS << /W 0 /S /D /D [3 2] >> /Border [0 0 5] >>", Annot::e_Ink,
         {-1, -1, -1, -1}, 0, 0, {0, 0, 0}, BorderStyle::e_dashed, 0, 0, 0, {3, 2}},
        {"<< /Subtype /Widget /BS << /S /B /W (x) >> /Rect [0 0 1 1] /C [] >>", Annot::e_Widget,
         {0, 0, 1, 1}, 0, 0, {0, 0, 0}, BorderStyle::e_beveled, 1, 0, 0, {}},
        {"<< /Subtype /3D /BS << /S /U /W 3 >> /F -1 >>", Annot::e_3D, {-1, -1, -1, -1}, 1023,
         0, {0, 0, 0}, BorderStyle::e_underline, 3, 0, 0, {}},
        {"<< /Subtype /PolyLine /BS << /S /I >> >>", Annot::e_Polyline, {-1, -1, -1, -1}, 0, 0,
         {0, 0, 0}, BorderStyle::e_inset, 1, 0, 0, {}},
        {"<< /Subtype 7 >>", Annot::e_Unknown, {-1, -1, -1, -1}, 0, 0, {0, 0, 0},
         BorderStyle::e_solid, 1, 0, 0, {}},
    };
    // CMYK converts through the colour engine.
    ColorValue cyan;
    // The expected colour comes from the same conversion the handle should use, so no converted
    // numbers are fixed here. [1 0] has to be filled up with zeros to 1 0 0 0 to match.
    ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorValue({1, 0, 0, 0}), cyan);
    std::vector<std::string> bodies;
    for (const DictCase& c : cases)
        bodies.push_back(c.body);
    // All rows share one document, and `objs[i]` is the dictionary of `cases[i]`.
    Objects objs(bodies);
    for (size_t i = 0; i < cases.size(); ++i) {
        const DictCase& c = cases[i];
        SCOPED_TRACE(c.body);
        Annot a(objs[i]);
        EXPECT_EQ(a.GetType(), c.type);
        const Rect r = a.GetRect();
        EXPECT_EQ(r.x1, c.rect[0]);
        EXPECT_EQ(r.y1, c.rect[1]);
        EXPECT_EQ(r.x2, c.rect[2]);
        EXPECT_EQ(r.y2, c.rect[3]);
        // /F 6 is binary 110, so only bits 1 and 2 read as set. /F -1 has every bit set, which
        // gives 1023 over these ten.
        for (int bit = 0; bit <= 9; ++bit)
            EXPECT_EQ(a.GetFlag(bit), ((c.flags >> bit) & 1u) != 0) << "bit " << bit;
        EXPECT_EQ(a.GetColorCompNum(), c.comps);
        const ColorValue rgb = a.GetColorAsRGB();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.rgb[k] < 0 ? cyan[k] : c.rgb[k], 1e-9) << "component " << k;
        const BorderStyle s = a.GetBorderStyle();
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.horizontal_radius, c.radius_h);
        EXPECT_EQ(s.vertical_radius, c.radius_v);
        EXPECT_EQ(s.dash, c.dash);
    }
    // Without /C the colour is opaque black in four components.
    const ColorValue none = Annot(objs[1]).GetColor();
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[3], 1);
    // The rectangle keeps a pointer to the array it was read from, even though its own coordinates
    // were sorted.
    EXPECT_EQ(Annot(objs[0]).GetRect().mp_rect, objs[0]->FindObj("Rect"));
}

TEST(Annot, ErrorsNameTheOperation) {
    Objects objs({"<< /Subtype /Text >>"});
    // 10 is the first value past the accepted range; the table above reads 0 to 9.
    const testing::Caught flag = CaughtException([&] { Annot(objs[0]).GetFlag(10); });
    EXPECT_EQ(flag.message, "Enum value out of range");
    EXPECT_EQ(flag.condition, "flag>=e_invisible && flag<=e_locked_contents");

    // Despite the variable's name this is an indirect null object. It must be refused just like a
    // null pointer.
    SDF::Obj* array = objs.doc->GetSDFDoc().CreateIndirectNull();
    // The cast gives both list elements the same type; a bare `nullptr` beside `array` would not
    // compile here.
    for (SDF::Obj* bad : {static_cast<SDF::Obj*>(nullptr), array}) {
        const testing::Caught c = CaughtException([&] { Annot(bad).GetBorderStyle(); });
        EXPECT_EQ(c.message, "Operation on invalid object");
        EXPECT_EQ(c.condition, "this->IsValid()");
        EXPECT_EQ(c.function, "vqz::PDF::Annot::GetBorderStyle");
    }
    // The error must carry the name of the derived class's method, not that of the base class.
    const testing::Caught popup = CaughtException([] { Annots::Popup(nullptr).GetParent(); });
    EXPECT_EQ(popup.function, "vqz::PDF::Annots::Popup::GetParent");
    const testing::Caught app = CaughtException([] { Annot::AddDefaultApp(nullptr, Rect()); });
    EXPECT_EQ(app.message, " Annot::AddDefaultApp(): argument is a 0 pointer.");
    EXPECT_EQ(app.condition, "appini");
    const testing::Caught mk = CaughtException([] { annotdetail::GetMKDict(nullptr); });
    EXPECT_EQ(mk.message, "operation on invalid object");
}

TEST(Annot, AppearanceStates) {
    ContentDoc cd;
    // Both streams are empty, so the checks below tell them apart by object identity and not by
    // content.
    const int on = cd.Stream("", "");
    const int off = cd.Stream("", "");
    const int widget = cd.Object("<< /Subtype /Widget /AP << /N << /On " + testing::Ref(on) +
                                 " /Off " + testing::Ref(off) + " >> >> >>");
    const int square = cd.Object("<< /Subtype /Square /AP << /N " + testing::Ref(on) + " >> >>");
    cd.Page("");
    Objects objs(cd.Open(), {on, off, widget, square});
    Annot states(objs[2]);
    // Without /AS the first state in the dictionary's order ("Off" < "On").
    EXPECT_EQ(states.GetAppearance(), objs[1]);
    // Falling back to the first state is left to GetAppearance; the active state stays null as
    // long as /AS is missing.
    EXPECT_EQ(states.GetActiveAppearanceState(), nullptr);
    objs[2]->PutName("AS", "On");
    EXPECT_EQ(states.GetAppearance(), objs[0]);
    EXPECT_STREQ(states.GetActiveAppearanceState(), "On");
    // Once /AS is present there is no fallback: a state that /N does not have gives no appearance.
    objs[2]->PutName("AS", "Maybe");
    EXPECT_EQ(states.GetAppearance(), nullptr);

    // A state is ignored where /N is a stream: the stream is replaced.
    Annot plain(objs[3]);
    EXPECT_EQ(plain.GetAppearance(), objs[0]);
    plain.SetAppearance(objs[1], "On");
    EXPECT_EQ(objs[3]->FindObj("AP")->FindObj("N"), objs[1]);
    // This adds a third state to /N. As /AS still says Maybe, it becomes the current appearance at
    // once.
    states.SetAppearance(objs[0], "Maybe");
    EXPECT_EQ(states.GetAppearance(), objs[0]);

    // A new appearance on a bare dictionary, made a form.
    SDF::Indirect* bare = NewDict(*objs.doc);
    // The corners are in reverse order, so a sorted /BBox would begin with 1 and not 5.
    Annot::AddDefaultApp(objs[0], Rect(5, 6, 1, 2));
    Annot(bare).SetAppearance(objs[0]);
    EXPECT_EQ(Annot(bare).GetAppearance(), objs[0]);
    EXPECT_STREQ(objs[0]->FindObj("Subtype")->GetName(), "Form");
    EXPECT_EQ(objs[0]->FindObj("FormType")->GetNumber(), 1);
    EXPECT_EQ(objs[0]->FindObj("BBox")->GetAt(0)->GetNumber(), 5);  // as given
}

TEST(Annot, WritesRectBorderAndGrowsTheRectangle) {
    PDFDoc doc;
    SDF::Indirect* d = NewDict(doc);
    Annot a(d);
    // The corners are sorted before they are written: the array becomes [0 5 10 20].
    a.SetRect(Rect(10, 20, 0, 5));
    EXPECT_EQ(d->FindObj("Rect")->GetAt(0)->GetNumber(), 0);
    EXPECT_EQ(d->FindObj("Rect")->GetAt(3)->GetNumber(), 20);

    // A write puts a new array under /Rect, so comparing pointers shows whether one took place.
    SDF::Obj* before = d->FindObj("Rect");
    a.IncludeRect(Rect(1, 6, 9, 19));  // inside: nothing written
    EXPECT_EQ(d->FindObj("Rect"), before);
    // The union of [0 5 10 20] and this rectangle is [-5 5 10 30].
    a.IncludeRect(Rect(-5, 6, 9, 30));
    EXPECT_EQ(a.GetRect().x1, -5);
    EXPECT_EQ(a.GetRect().y2, 30);
    before = d->FindObj("Rect");
    // Unlike IncludeRect, this has no shortcut for a point that is already covered.
    a.IncludePoint(0, 10);  // inside, still written
    EXPECT_NE(d->FindObj("Rect"), before);
    a.IncludePoint(40, -1);
    EXPECT_EQ(a.GetRect().x2, 40);
    EXPECT_EQ(a.GetRect().y1, -1);

    BorderStyle style;
    style.kind = BorderStyle::e_dashed;
    style.width = 2;
    style.horizontal_radius = 1;
    style.dash = {4, 1};
    // The style is written twice, as /BS and as /Border, and the checks below look at both copies.
    a.SetBorderStyle(style);
    const BorderStyle back = a.GetBorderStyle();  // read from /BS
    EXPECT_EQ(back.kind, BorderStyle::e_dashed);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.dash, style.dash);
    SDF::Obj* border = d->FindObj("Border");
    // An assertion, because the fourth element, the dash array, is dereferenced next.
    ASSERT_EQ(border->Size(), 4u);
    EXPECT_EQ(border->GetAt(0)->GetNumber(), 1);
    EXPECT_EQ(border->GetAt(3)->GetAt(1)->GetNumber(), 1);
    EXPECT_STREQ(d->FindObj("BS")->FindObj("Type")->GetName(), "Border");
    // A value that matches no known kind must still produce a valid name, the one for a solid
    // border.
    style.kind = static_cast<BorderStyle::Kind>(9);
    a.SetBorderStyle(style);
    EXPECT_STREQ(d->FindObj("BS")->FindObj("S")->GetName(), "S");
    // /BS hides /Border as long as it exists, so it has to go before the radius can be read back.
    d->Erase("BS");
    EXPECT_EQ(a.GetBorderStyle().horizontal_radius, 1);  // now from /Border
}

TEST(Annot, ContentsAndRotation) {
    PDFDoc doc;
    SDF::Indirect* markup = NewDict(doc);
    markup->PutName("Subtype", "Square");
    markup->PutString(SDF::Names::e_Contents, "note");
    // The fraction shows that the angle is truncated: rounding would give 91.
    markup->PutNumber("Rotate", 90.7);
    SDF::Indirect* popup = NewDict(doc);
    popup->PutName("Subtype", "Popup");
    popup->PutString(SDF::Names::e_Contents, "own");
    EXPECT_EQ(Annot(popup).GetContents().ToUtf8(), "own");
    // From here on the parent's text takes the place of the popup's own.
    popup->Put("Parent", markup);
    EXPECT_EQ(Annot(popup).GetContents().ToUtf8(), "note");
    EXPECT_EQ(Annots::Popup(popup).GetParent().GetSDFObj(), markup);
    // Two popups that name each other end.
    SDF::Indirect* other = NewDict(doc);
    other->PutName("Subtype", "Popup");
    other->Put("Parent", popup);
    popup->Put("Parent", other);
    // The popup's own text is not used as a way out of the loop; the result is empty.
    EXPECT_EQ(Annot(popup).GetContents().ToUtf8(), "");

    EXPECT_EQ(Annot(markup).GetRotation(), 90);
    SDF::Indirect* widget = NewDict(doc);
    widget->PutName("Subtype", "Widget");
    widget->PutNumber("Rotate", 90);  // not a widget's entry
    EXPECT_EQ(Annot(widget).GetRotation(), 0);
    ASSERT_NE(widget->FindObj("MK"), nullptr);  // left behind, empty
    EXPECT_EQ(widget->FindObj("MK")->Size(), 0u);
    // This relies on the /MK that GetRotation created above. For a widget the angle comes from /R
    // in there.
    widget->FindObj("MK")->PutNumber("R", 270);
    EXPECT_EQ(Annot(widget).GetRotation(), 270);
}

TEST(Annot, LongNumberArraysAreCutToTheRoom) {
    std::string forty = "[";
    // Counting from 1 puts ones at the even indices: 1 0 1 0 and so on.
    for (int i = 1; i <= 40; ++i)
        forty += std::to_string(i % 2) + " ";
    forty += "]";
    Objects objs({"<< /Subtype /Square /C " + forty + " /MK << /BG " + forty + " >> >>"});
    SDF::Obj* dict = objs[0];
    Annot a(dict);
    // The count is the full length of the array, although only the leading components are kept in
    // the colour.
    EXPECT_EQ(a.GetColorCompNum(), 40);
    const ColorValue c = a.GetColor();
    EXPECT_TRUE(c.IsInline());
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[3], 0);
    // CMYK of the first four.
    ColorValue rgb_of_four;
    ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorValue({1, 0, 1, 0}), rgb_of_four);
    const ColorValue rgb = a.GetColorAsRGB();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(rgb[k], rgb_of_four[k]);
    EXPECT_EQ(annotdetail::GetMKColorCompNum(dict, "BG"), 40);
    EXPECT_EQ(annotdetail::GetMKColor(dict, "BG")[2], 1);

    // The room after the caller's buffer is never written.
    double buffer[6] = {-7, -7, -7, -7, -7, -7};
    // The buffer has six places but only four are offered, so the last two act as guards. The
    // result is the number of values stored, not the array's length of 40.
    EXPECT_EQ(annotdetail::ReadNumberArray(dict->FindObj("C"), buffer, 4), 4u);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[4], -7);
    EXPECT_EQ(annotdetail::ReadNumberArray(dict->FindObj("Subtype"), buffer, 4), 0u);
    EXPECT_EQ(annotdetail::ReadNumberArray(nullptr, buffer, 4), 0u);
}

TEST(Annot, AppearanceCharacteristicsAndPage) {
    ContentDoc d;
    // The page reference is written before the page exists: the annotation is object 1, the page
    // tree node 2 and the page 3.
    const int annot = d.Object("<< /Subtype /Widget /P 3 0 R /MK 5 >>");
    d.Page("", "<< >>", "/Rotate 270");
    std::unique_ptr<PDFDoc> doc = d.Open();
    SDF::Obj* dict = doc->GetSDFDoc().GetObj(annot);
    // Stops the test if the numbering ever changes, since the rotation checks below need /P to be
    // the page.
    ASSERT_EQ(testing::PageObj(*doc), dict->FindObj("P"));  // the page is object 3
    EXPECT_TRUE(annotdetail::HasPageDict(dict));
    // Rotation is counted in quarter turns: 270 / 90 = 3.
    EXPECT_EQ(annotdetail::GetPageRotation(dict), 3);
    // Even this read changes the file: an /MK that is not a dictionary is overwritten with an
    // empty one.
    EXPECT_EQ(annotdetail::GetMKColorCompNum(dict, "BC"), 0);  // /MK 5 replaced
    EXPECT_TRUE(dict->FindObj("MK")->IsDict());
    const ColorValue bc = annotdetail::GetMKColor(dict, "BC");
    // A missing colour in /MK has 0 as its fourth component, whereas a missing /C gives 1.
    EXPECT_EQ(bc[3], 0);
    // The /MK dictionary serves here as an annotation without /P, for which the rotation is 0.
    EXPECT_FALSE(annotdetail::HasPageDict(annotdetail::GetMKDict(dict)));
    EXPECT_EQ(annotdetail::GetPageRotation(annotdetail::GetMKDict(dict)), 0);

    EXPECT_EQ(annotdetail::CreateDeviceColorSpace(1).GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(annotdetail::CreateDeviceColorSpace(3).GetType(), ColorSpace::e_device_rgb);
    // Counts other than 1 and 3 fall through to CMYK, which is also how the two- and
    // forty-component colours above are converted.
    EXPECT_EQ(annotdetail::CreateDeviceColorSpace(0).GetType(), ColorSpace::e_device_cmyk);
}

TEST(Annot, NameTablesFallBackToUnknown) {
    EXPECT_EQ(Annots::AnnotTypeNames().GetType("Redact"), Annot::e_Redact);
    // Names are matched with their case.
    EXPECT_EQ(Annots::AnnotTypeNames().GetType("redact"), Annot::e_Unknown);
    EXPECT_STREQ(Annots::AnnotTypeNames().GetName(Annot::e_Polyline), "PolyLine");
    EXPECT_EQ(Annots::LineEndingNames().GetType("None"), Annots::LineEnding::e_None);
    EXPECT_EQ(Annots::LineEndingNames().GetType("Arrow"), Annots::LineEnding::e_Unknown);
    EXPECT_EQ(Annots::FileAttachmentIconNames().GetType("Star"),
              Annots::FileAttachmentIcon::e_Unknown);
    EXPECT_EQ(Annots::NoteIconNames().GetType("Insert"), Annots::NoteIcon::e_Insert);
    EXPECT_EQ(Annots::StampNames().GetType("TopSecret"), Annots::StampName::e_TopSecret);
    EXPECT_STREQ(Annots::ActionTypeNames().GetName(Annots::ActionType::e_URI), "URI");
}

// A kind whose appearance is one filled rectangle, counting its refreshes.
int g_refreshes = 0;
// Globals, because the refresh builds the object through the factory and the test never gets hold
// of it. They are not reset, so the order of the checks matters.
bool g_forced = false;
class CountingKind : public Annot {
public:
    explicit CountingKind(SDF::Obj* dict) : Annot(dict) {}
    void ForceRefresh() override { g_forced = true; }
    // Draws nothing and writes no /AP, so only the counter shows that it ran.
    void RefreshAppearanceImpl() override { ++g_refreshes; }
};

TEST(Annot, TypedObjectsAndRefresh) {
    PDFDoc doc;
    SDF::Indirect* d = NewDict(doc);
    // The type comes from the argument alone, since `d` has no /Subtype yet. The temporary owner
    // lives to the end of the statement, long enough for the cast.
    EXPECT_NE(dynamic_cast<Annots::Popup*>(Annot::CreateTyped(Annot::e_Popup, d).get()), nullptr);
    EXPECT_NE(dynamic_cast<Annots::Widget*>(Annot::CreateFromSubtypeName("Widget", d).get()),
              nullptr);
    // typeid asks for exactly the base class; a dynamic_cast would also accept a derived one.
    EXPECT_EQ(typeid(*Annot::CreateTyped(99, d)), typeid(Annot));
    EXPECT_EQ(typeid(*Annot::CreateTyped(-1, d)), typeid(Annot));
    EXPECT_EQ(typeid(*Annot::CreateFromSubtypeName("Watermark", d)), typeid(Annot));

    // Missing /Subtype is an error of the dictionary; a non-name does nothing.
    EXPECT_THROW(Annot(d).RefreshAppearance(true), Common::Exception);
    d->PutNumber("Subtype", 1);
    // Nothing is checked after these two calls: the test passes if neither throws.
    Annot(d).RefreshAppearance(true);
    Annot(nullptr).RefreshAppearance(true);
    // Kinds without a generated appearance refresh to nothing.
    d->PutName("Subtype", "Movie");
    Annot(d).RefreshAppearance(true);
    EXPECT_EQ(d->FindObj("AP"), nullptr);
    d->PutName("Subtype", "Square");

    // A factory put in place is used, with force, and the built-in one comes back.
    const Annots::AnnotFactory old =
        Annots::SetAnnotFactory(Annot::e_Square, &Annots::MakeAnnot<CountingKind>);
    Annot(d).RefreshAppearance(false);
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_FALSE(g_forced);
    // With force, ForceRefresh is called as well as RefreshAppearanceImpl, so the counter rises
    // here too.
    Annot::RefreshAppearance(d, true);
    EXPECT_EQ(g_refreshes, 2);
    EXPECT_TRUE(g_forced);
    // A null factory restores the built-in one, and the call returns the one it replaces. Without
    // this step the counting kind would stay registered for later tests in the same process.
    EXPECT_EQ(Annots::SetAnnotFactory(Annot::e_Square, nullptr), &Annots::MakeAnnot<CountingKind>);
    EXPECT_EQ(Annots::GetAnnotFactory(Annot::e_Square), old);
    // Registration is stricter than creation: CreateTyped turns an unknown type into a plain
    // annotation, but here it is an error.
    EXPECT_THROW(Annots::SetAnnotFactory(29, nullptr), Common::Exception);
}

TEST(Field, TypesAndInheritance) {
    PDFDoc doc;
    SDF::Indirect* parent = NewDict(doc);
    SDF::Indirect* kid = NewDict(doc);
    // The kid holds nothing but this link, so every attribute found below is inherited.
    kid->Put("Parent", parent);
    EXPECT_FALSE(Annots::Widget(kid).GetField().IsValid());
    try {
        Field(kid).GetType();
        // Reached only if GetType did not throw.
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Required field attribute (/FT) not found");
    }
    struct Case {
        const char* ft;
        double ff;
        Field::Type type;
    };
    // For /Btn the flags decide: 65536 (1 << 16) is a push button, 32768 (1 << 15) a radio button,
    // and neither a check box.
    const Case cases[] = {{"Btn", 0, Field::e_check},      {"Btn", 65536, Field::e_button},
                          {"Btn", 32768, Field::e_radio},  {"Tx", 0, Field::e_text},
                          {"Ch", 0, Field::e_choice},      {"Sig", 0, Field::e_signature},
                          {"Xyz", 0, Field::e_unknown}};
    for (const Case& c : cases) {
        // Each pass overwrites the parent's entries and asks a new Field, so no earlier result can
        // carry over.
        parent->PutName("FT", c.ft);
        parent->PutNumber("Ff", c.ff);
        EXPECT_EQ(Field(kid).GetType(), c.type) << c.ft << " " << c.ff;
    }
    // The field is the widget's own dictionary, even though /FT sits in the parent.
    EXPECT_EQ(Annots::Widget(kid).GetField().GetSDFObj(), kid);
    EXPECT_EQ(acroforms::FindInheritableAttribute(kid, "Missing"), nullptr);
    parent->Put("Parent", kid);  // a cycle ends
    EXPECT_EQ(acroforms::FindInheritableAttribute(kid, "Missing"), nullptr);
    // The cast selects the overload that takes a node; another one takes a pointer to a node, so a
    // bare `nullptr` would be ambiguous.
    EXPECT_THROW(acroforms::FindInheritableAttribute(static_cast<SDF::Obj*>(nullptr), "FT"),
                 Common::Exception);
}

} // namespace
} // namespace PDF
} // namespace vqz
