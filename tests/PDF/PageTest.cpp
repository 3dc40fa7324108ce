/*
 * Checks the geometry a page reports (boxes, rotation, size, default matrix) and how it looks up
 * attributes through /Parent. The tests write keys on a page or on its parent node, wrap the
 * dictionary in a Page and compare the answers. A Page reads its dictionary when asked, so a key
 * changed after the Page was made still shows in the next call. Box and rotation rules are tables
 * of cases, each run on a fresh document so that no key carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/PageTreeTestUtil.h"

namespace vqz::PDF {
namespace {

using test::NewDict;
using test::PutNumbers;

// One row of the box table: the boxes to write, the box to ask for and the corners expected. The
// corners are compared in the order given, so a row can tell an inverted box from a normalised
// one.
struct BoxCase {
    const char* name;
    std::vector<double> media;     // on the parent node (inherited); empty: none
    std::vector<double> crop;      // on the page; empty: none
    const char* other_key;         // another box key set on the page, or null
    std::vector<double> other;
    int box;
    Rect expected;
};

// An empty list writes no key, which keeps an absent box distinct from {0, 0, 0, 0}. The length is
// not checked, so a row can also write a short array.
void PutBox(SDF::Obj* dict, const char* key, const std::vector<double>& v) {
    if (v.empty())
        return;
    SDF::Obj* arr = dict->PutArray(key);
    for (double x : v)
        arr->PushBackNumber(x);
}

TEST(PageBoxTest, EffectiveBoxesFollowInheritanceNormalisationAndClipping) {
    // Crop, trim and bleed are clipped to the media box, the user crop to the crop box. Trim {5,
    // 5, 450, 600} in media {0, 0, 500, 500} ends at y 500, and the crop's 400 plays no part; user
    // crop {0, 0, 200, 450} in crop {10, 10, 400, 400} becomes {10, 10, 200, 400}. Without overlap
    // the results differ: a crop with area stays as written, a trim becomes empty and a user crop
    // becomes the crop. A crop of no width that misses the media box gives the media box, even
    // when trim is asked for.
    const std::vector<BoxCase> cases = {
        {"no media box anywhere", {}, {}, nullptr, {}, Page::e_media, {0, 0, 612, 792}},
        {"crop without any box", {}, {}, nullptr, {}, Page::e_crop, {0, 0, 612, 792}},
        {"inherited media box", {10, 20, 300, 400}, {}, nullptr, {}, Page::e_media, {10, 20, 300, 400}},
        // A page with no area cannot be drawn: an empty media box is Letter.
        {"empty media box is letter", {0, 0, 0, 0}, {}, nullptr, {}, Page::e_media, {0, 0, 612, 792}},
        {"zero width media box is letter", {0, 0, 0, 792}, {}, nullptr, {}, Page::e_media, {0, 0, 612, 792}},
        {"zero height media box is letter", {50, 50, 300, 50}, {}, nullptr, {}, Page::e_media, {0, 0, 612, 792}},
        {"crop of an empty media box", {0, 0, 0, 0}, {}, nullptr, {}, Page::e_crop, {0, 0, 612, 792}},
        {"crop inside an empty media box's letter", {0, 0, 0, 0}, {0, 0, 100, 200}, nullptr, {}, Page::e_crop, {0, 0, 100, 200}},
        {"inverted media box kept", {612, 792, 0, 0}, {}, nullptr, {}, Page::e_media, {612, 792, 0, 0}},
        {"crop of inverted media box", {612, 792, 0, 0}, {}, nullptr, {}, Page::e_crop, {612, 792, 0, 0}},
        {"crop clipped to media", {100, 100, 500, 500}, {0, 0, 300, 300}, nullptr, {}, Page::e_crop, {100, 100, 300, 300}},
        {"inverted crop normalised", {0, 0, 612, 792}, {300, 300, 0, 0}, nullptr, {}, Page::e_crop, {0, 0, 300, 300}},
        {"disjoint crop kept", {0, 0, 500, 500}, {600, 600, 700, 700}, nullptr, {}, Page::e_crop, {600, 600, 700, 700}},
        {"degenerate disjoint crop gives media", {0, 0, 500, 500}, {600, 600, 600, 700}, nullptr, {}, Page::e_crop, {0, 0, 500, 500}},
        {"degenerate crop gives media for trim", {0, 0, 500, 500}, {600, 600, 600, 700}, "TrimBox", {1, 1, 2, 2}, Page::e_trim, {0, 0, 500, 500}},
        {"trim absent is the crop", {0, 0, 500, 500}, {10, 10, 400, 400}, nullptr, {}, Page::e_trim, {10, 10, 400, 400}},
        {"trim clipped to media, not crop", {0, 0, 500, 500}, {10, 10, 400, 400}, "TrimBox", {5, 5, 450, 600}, Page::e_trim, {5, 5, 450, 500}},
        {"trim outside media is empty", {0, 0, 500, 500}, {}, "TrimBox", {600, 600, 700, 700}, Page::e_trim, {0, 0, 0, 0}},
        {"bleed clipped", {0, 0, 500, 500}, {}, "BleedBox", {-10, -10, 510, 510}, Page::e_bleed, {0, 0, 500, 500}},
        {"user crop clipped to crop", {0, 0, 500, 500}, {10, 10, 400, 400}, "VQZ_UserCrop", {0, 0, 200, 450}, Page::e_user_crop, {10, 10, 200, 400}},
        {"user crop outside is the crop", {0, 0, 500, 500}, {10, 10, 400, 400}, "VQZ_UserCrop", {450, 450, 480, 480}, Page::e_user_crop, {10, 10, 400, 400}},
        {"short crop array ignored", {0, 0, 500, 500}, {1, 2, 3}, nullptr, {}, Page::e_crop, {0, 0, 500, 500}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc;
        SDF::Obj* pages = doc.GetPages();
        PutBox(pages, "MediaBox", c.media);
        SDF::Obj* page = test::AddPage(doc, pages);
        PutBox(page, "CropBox", c.crop);
        if (c.other_key)
            PutBox(page, c.other_key, c.other);
        // The row holds the box as a plain int, hence the cast.
        const Rect r = Page(page).GetBox(static_cast<Page::Box>(c.box));
        EXPECT_DOUBLE_EQ(r.x1, c.expected.x1);
        EXPECT_DOUBLE_EQ(r.y1, c.expected.y1);
        EXPECT_DOUBLE_EQ(r.x2, c.expected.x2);
        EXPECT_DOUBLE_EQ(r.y2, c.expected.y2);
    }
}

TEST(PageBoxTest, BoxesRememberTheirArraysAndShortArraysThrowWhereRead) {
    PDFDoc doc;
    SDF::Obj* page = test::AddPage(doc, doc.GetPages());
    PutNumbers(page, "MediaBox", {0, 0, 500, 500});
    PutNumbers(page, "CropBox", {0, 0, 300, 300});
    // A box keeps a pointer to the array it was read from. The Letter fallback comes from no
    // array, so its pointer is null.
    EXPECT_EQ(Page(page).GetBox(Page::e_media).mp_rect, page->FindObj("MediaBox"));
    EXPECT_EQ(Page(page).GetBox(Page::e_crop).mp_rect, page->FindObj("CropBox"));
    EXPECT_EQ(Page(NewDict(doc)).GetBox(Page::e_media).mp_rect, nullptr);
    EXPECT_TRUE(Page(page).HasUsableMediaBox());
    EXPECT_FALSE(Page(NewDict(doc)).HasUsableMediaBox());
    // GetBox would answer Letter for this array, so this call is how a caller learns that the file
    // gave no media box with an area.
    PutNumbers(page, "MediaBox", {0, 0, 0, 0});
    EXPECT_FALSE(Page(page).HasUsableMediaBox());

    PutNumbers(page, "ArtBox", {1, 2});
    // Two numbers in /ArtBox throw, whereas the three-number crop in the table above is passed
    // over.
    EXPECT_THROW(Page(page).GetBox(Page::e_art), Common::Exception);

    // The box is set through one temporary Page and read through another, so it must have gone
    // into the dictionary. The media box is still all zeros here and counts as Letter, which
    // contains (5, 6, 7, 8), so clipping changes nothing.
    Page(page).SetCropBox(Rect(5, 6, 7, 8));
    const Rect set = Page(page).GetBox(Page::e_crop);
    EXPECT_DOUBLE_EQ(set.x1, 5);
    EXPECT_DOUBLE_EQ(set.y2, 8);
    EXPECT_STREQ(IMPL_VQZ_PageBoxKey(Page::e_user_crop), "VQZ_UserCrop");
    // The function takes a plain int, and 17 gets the /ArtBox key.
    EXPECT_STREQ(IMPL_VQZ_PageBoxKey(17), "ArtBox");
}

TEST(PageRotationTest, RotateValuesReadAsQuarterTurns) {
    // Whole turns drop out: 450 is 360 + 90, and -90 is 270. The fraction is cut first, so 90.7
    // reads as 90, while 45 is no quarter turn and reads as 0. 3600000090 does not fit in 32 bits
    // but is still ten million turns plus 90; 1e300 fits no integer type and reads as 0.
    const struct {
        double degrees;
        Page::Rotate expected;
    } cases[] = {{0, Page::e_0},    {90, Page::e_90},   {-90, Page::e_270}, {450, Page::e_90},
                 {45, Page::e_0},   {90.7, Page::e_90}, {180, Page::e_180}, {-720, Page::e_0},
                 {1e300, Page::e_0}, {3600000000.0 + 90, Page::e_90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        PDFDoc doc;
        SDF::Obj* pages = doc.GetPages();
        pages->PutNumber("Rotate", c.degrees);  // inherited
        EXPECT_EQ(Page(test::AddPage(doc, pages)).GetRotation(), c.expected);
    }
    EXPECT_EQ(IMPL_VQZ_PageReadRotate(nullptr), Page::e_0);
    EXPECT_EQ(Page::AddRotations(Page::e_90, Page::e_270), Page::e_0);
    EXPECT_EQ(Page::AddRotations(Page::e_180, Page::e_180), Page::e_0);
    EXPECT_EQ(Page::AddRotations(Page::e_0, Page::e_90), Page::e_90);
    // With a value outside the four rotations nothing is added and the second operand comes back:
    // 7 and e_90 give e_90, e_90 and 9 give 9.
    EXPECT_EQ(Page::AddRotations(static_cast<Page::Rotate>(7), Page::e_90), Page::e_90);
    EXPECT_EQ(Page::AddRotations(Page::e_90, static_cast<Page::Rotate>(9)), static_cast<Page::Rotate>(9));
}

TEST(PageRotationTest, WidthHeightAndDefaultMatrixFollowTheRotation) {
    PDFDoc doc;
    SDF::Obj* page = test::AddPage(doc, doc.GetPages());
    PutNumbers(page, "MediaBox", {0, 0, 612, 792});
    Page p(page);
    // Mult changes x and y in place. With the flip, the top left corner (0, 792) moves to the
    // origin and the bottom right one to (612, 792), so y runs downward.
    double x = 0, y = 792;
    p.GetDefaultMatrix(true, Page::e_crop).Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    x = 612, y = 0;
    p.GetDefaultMatrix(true, Page::e_crop).Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 612);
    EXPECT_DOUBLE_EQ(y, 792);

    // The same Page object is used on, and its width and height now change places.
    page->PutNumber("Rotate", 90);
    EXPECT_DOUBLE_EQ(p.GetPageWidth(), 792);
    EXPECT_DOUBLE_EQ(p.GetPageHeight(), 612);
    // Every rotation maps the box onto [0, w] x [0, h] of the turned page.
    for (int extra = 0; extra < 4; ++extra) {
        for (bool flip : {false, true}) {
            SCOPED_TRACE(extra * 2 + flip);
            const Common::Matrix2D m = p.GetDefaultMatrix(flip, Page::e_crop, static_cast<Page::Rotate>(extra));
            // The page already has one quarter turn, so extra 0 makes 90 degrees and a 792 by 612
            // page, and extra 1 makes 180 and 612 by 792 again.
            const bool turned = (extra + 1) % 2 == 1;
            const double w = turned ? 792 : 612, h = turned ? 612 : 792;
            // The corners are bound by value, so Mult works on copies. The checks ask that each
            // corner lands on an edge in both directions, within 1e-9 for rounding, not which
            // corner it becomes.
            for (auto [cx, cy] : {std::pair{0.0, 0.0}, {612.0, 0.0}, {0.0, 792.0}, {612.0, 792.0}}) {
                m.Mult(cx, cy);
                EXPECT_TRUE(std::abs(cx) < 1e-9 || std::abs(cx - w) < 1e-9) << cx;
                EXPECT_TRUE(std::abs(cy) < 1e-9 || std::abs(cy - h) < 1e-9) << cy;
            }
        }
    }
}

TEST(PageAttributeTest, InheritanceEndsOnParentCyclesAndResourcesAreRequired) {
    PDFDoc doc;
    SDF::Obj* pages = doc.GetPages();
    SDF::Obj* page = test::AddPage(doc, pages);
    EXPECT_THROW(Page(page).GetResourceDict(), Common::Exception);
    pages->PutDict("Resources");
    EXPECT_EQ(Page(page).GetResourceDict(), pages->FindObj("Resources"));

    // A page that is its own parent, and a two-node /Parent cycle.
    SDF::Indirect* self = NewDict(doc);
    self->Put("Parent", self);
    // The lookup has to notice the repeated node; following /Parent blindly would never return.
    EXPECT_EQ(IMPL_VQZ_PageFindInheritedAttribute(self, "Rotate"), nullptr);
    SDF::Indirect* a = NewDict(doc);
    SDF::Indirect* b = NewDict(doc);
    a->Put("Parent", b);
    b->Put("Parent", a);
    EXPECT_EQ(IMPL_VQZ_PageFindInheritedAttribute(a, "Rotate"), nullptr);
    // The value sits on the cycle itself and is found one step up from a, before the walk comes
    // round again.
    b->PutNumber("Rotate", 180);
    EXPECT_EQ(Page(a).GetRotation(), Page::e_180);

    EXPECT_FALSE(Page().IsValid());
    EXPECT_FALSE(IMPL_VQZ_PageIsValid(doc.GetSDFDoc().CreateIndirectNull()));
    EXPECT_EQ(IMPL_VQZ_PageGetContents(nullptr), nullptr);
    // A Page without a dictionary still answers with the Letter box instead of throwing.
    const Rect invalid = Page().GetBox(Page::e_crop);
    EXPECT_DOUBLE_EQ(invalid.x2, 612);
    EXPECT_DOUBLE_EQ(invalid.y2, 792);
}

} // namespace
} // namespace vqz::PDF
