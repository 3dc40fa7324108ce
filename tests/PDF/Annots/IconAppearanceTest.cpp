// Appearances generated for note, file-attachment, sound and rubber-stamp
// annotations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Caret.h"
#include "PDF/Annots/FileAttachment.h"
#include "PDF/Annots/RubberStamp.h"
#include "PDF/Annots/Sound.h"
#include "PDF/Annots/Text.h"
#include "PDF/Folian.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

// Builds one annotation per case, has Annot::RefreshAppearance generate its appearance, and
// compares the resulting content stream, /Rect, /BBox or /RD with exact expected values. Icons are
// checked by the start, end and length of their drawing, stamps and carets by fragments of the
// content and by how their rectangle grows. The tests share only the fixture, whose helpers build
// a small document and return the annotation's dictionary, so a refresh has to come before the
// content is read.
class IconAppearanceTest : public testing::AnnotDocTest {
protected:
    // The suite hook runs once, before the first test of this fixture, so the library is
    // initialized before any test opens a document.
    static void SetUpTestSuite() { Folian::Initialize(); }

    // An annotation whose normal appearance is a stream holding `content`.
    SDF::Obj* MakeWithAppearance(const std::string& entries, const std::string& content) {
        // The stream is added before the annotation because its object number goes into the /AP
        // entry. The document is kept in m_doc, beyond this call, since the returned pointer
        // refers to an object inside it.
        testing::ContentDoc d;
        const int ap = d.Stream("", content);
        const int number = d.Object("<< " + entries + " /AP << /N " + testing::Ref(ap) + " >> >>");
        d.Page("");
        m_doc = d.Open();
        return m_doc->GetSDFDoc().GetObj(number);
    }
};

// Because only both ends and the length of each drawing are compared, any change in the drawing
// data or number formatting that alters the length shows up here, while a same-length change in
// the middle does not.
TEST_F(IconAppearanceTest, EveryIconDrawing) {
    struct Case {
        const char* entries;
        // Goes to the page and not the annotation. A /Rotate of 90, 180 or -90 wraps the note's
        // drawing in q, a matrix and Q; 45 is no quarter turn and adds nothing. For 90 the matrix
        // 0 1 -1 0 20 0 sends (x, y) to (20 - y, x), so the 20 x 20 box lands on itself.
        const char* page;    // page dictionary entries (for /Rotate)
        const char* begins;  // the first bytes of the content
        const char* ends;    // its last bytes
        // Counts every byte, trailing space included. "0.5 0.5 0.5 rg " has 15 bytes against 9 for
        // white, hence 898 + 6. For a rotated page the prefix "q 0 1 -1 0 20 0 cm " adds 19 and
        // the closing " Q " adds 3, hence 137 + 22.
        size_t size;         // its length
    };
    // Sizes and ends are those of the drawings with the white colour
    // "1 1 1 rg " (nine bytes) unless the case gives another colour.
    const Case cases[] = {
        {"/Subtype /Sound /Name /Mic", "", "1 1 1 rg 0 G 0 i 0.59 w 4 M 1 j", "1.87 2.72 v S ", 566},
        {"/Subtype /Sound", "", "0 G 0 i 0.59 w 4 M 0 j 1 J []0 d  12.08",
         "5.19 10.07 m 5.19 5.09 l S ", 327},
        {"/Subtype /Sound /Name /Foo", "", "0 G 0 i 0.59 w 4 M 0 j 1 J", "5.09 l S ", 327},
        {"/Subtype /Sound /Name /Speaker /C [1 0 0]", "", "0 G 0 i", "5.09 l S ", 327},
        {"/Subtype /FileAttachment /Name /Graph", "", "1 1 1 rg 0 G 0 i 0.39 w",
         "17.79 1.90 l h B ", 673},
        {"/Subtype /FileAttachment", "", "1 1 1 rg 0 G 0 i 0.61 w", "9.86 10.11 y S ", 426},
        {"/Subtype /FileAttachment /Name /PushPin", "", "1 1 1 rg 0 G 0 i 0.61 w",
         "9.86 10.11 y S ", 426},
        // An unknown icon draws the push pin.
        {"/Subtype /FileAttachment /Name /Star", "", "1 1 1 rg 0 G 0 i 0.61 w", "10.11 y S ", 426},
        {"/Subtype /FileAttachment /Name /Paperclip", "", "1 1 1 rg 0 G 0 i 0.59 w",
         "0.51 13.63 c h B ", 1043},
        {"/Subtype /FileAttachment /Name /Tag", "", "1 1 1 rg 0 i  18.32 15.63 m",
         "1.28 6.43 c h S ", 1714},
        {"/Subtype /Text /Name /Comment", "", "1 1 1 rg 0 G 0 i 0.60 w", "3.87 8.05 l h f ", 847},
        {"/Subtype /Text /Name /Key", "", "1 1 1 rg 0 G 0 i  9.17", "9.26 9.04 l h f ", 1483},
        {"/Subtype /Text /Name /Help", "", "1 1 1 rg  0 G 0 i 0.59 w", "9.90 3.07 c h B ", 1540},
        {"/Subtype /Text /Name /NewParagraph", "", "1 1 1 rg 0 G 0 i 0.58 w",
         "9.46 3.85 l h f ", 846},
        {"/Subtype /Text /Name /Paragraph", "", "1 1 1 rg 0 G 0 i 0.59 w", "0.52 14.81 c h B ",
         366},
        {"/Subtype /Text /Name /Insert", "", "1 1 1 rg 0 G 0 i 0.59 w 4 M 0 j",
         "10.01 0.33 l h B ", 137},
        {"/Subtype /Text /Name /Note", "", "1 1 1 rg 0 G 0 i 0.61 w", "4.36 8.41 l h f ", 898},
        {"/Subtype /Text", "", "1 1 1 rg 0 G 0 i 0.61 w", "4.36 8.41 l h f ", 898},
        {"/Subtype /Text /Name /Foo", "", "1 1 1 rg 0 G 0 i 0.61 w", "4.36 8.41 l h f ", 898},
        // Colours in the shortest notation, gray and CMYK turned to RGB.
        {"/Subtype /Text /C [1 0 0]", "", "1 0 0 rg 0 G", "l h f ", 898},
        {"/Subtype /Text /C [0.5]", "", "0.5 0.5 0.5 rg 0 G", "l h f ", 898 + 6},
        {"/Subtype /Text /C [0 0.333333333 1]", "", "0 0.333333 1 rg 0 G", "l h f ", 898 + 7},
        // The note turns against the page's rotation.
        {"/Subtype /Text /Name /Insert", "/Rotate 90", "q 0 1 -1 0 20 0 cm 1 1 1 rg 0 G",
         "10.01 0.33 l h B  Q ", 137 + 22},
        {"/Subtype /Text /Name /Insert", "/Rotate 180", "q  -1 0 0 -1 20 20 cm 1 1 1 rg",
         "l h B  Q ", 137 + 25},
        {"/Subtype /Text /Name /Insert", "/Rotate -90", "q 0 -1 1 0 0 20 cm 1 1 1 rg",
         "l h B  Q ", 137 + 22},
        {"/Subtype /Text /Name /Insert", "/Rotate 45", "1 1 1 rg 0 G", "l h B ", 137},
    };
    for (const Case& c : cases) {
        // Names the failing case by its entries and page, since all cases share the same
        // assertions.
        SCOPED_TRACE(std::string(c.entries) + " " + c.page);
        SDF::Obj* dict = MakeOnPage(std::string(c.entries) + " /Rect [100 100 120 120]", c.page);
        Annot::RefreshAppearance(dict, true);
        const std::string content = RawContent(dict);
        EXPECT_EQ(content.substr(0, std::string(c.begins).size()), c.begins);
        // Must stop the test when it fails: the subtraction below is unsigned and would wrap for
        // content shorter than the expected end, making substr throw.
        ASSERT_GE(content.size(), std::string(c.ends).size());
        EXPECT_EQ(content.substr(content.size() - std::string(c.ends).size()), c.ends);
        EXPECT_EQ(content.size(), c.size);
        // Icons are drawn in their own space starting at 0 0, whatever the annotation's position;
        // /Rect itself must stay as it was.
        EXPECT_EQ(Rect4(Annot(dict).GetAppearance(), "BBox"), std::vector<double>({0, 0, 20, 20}));
        EXPECT_EQ(Rect4(dict), std::vector<double>({100, 100, 120, 120}));
    }
}

TEST_F(IconAppearanceTest, WholeDrawingsAndTheSpeakersColour) {
    SDF::Obj* dict = Make("/Subtype /Text /Name /Insert /C [0 0 1]");
    Annot::RefreshAppearance(dict, true);
    // The complete content is compared once for the shortest drawing in the table above, which
    // covers the middle that the table leaves out.
    EXPECT_EQ(RawContent(dict),
              "0 0 1 rg 0 G 0 i 0.59 w 4 M 0 j 0 J []0 d  10.01 0.33 m 0.54 0.33 l 5.27 8.35 l "
              "10.01 16.36 l 14.74 8.35 l 19.47 0.33 l 10.01 0.33 l h B ");
    // The speaker sets its colour between the sound waves and the box.
    dict = Make("/Subtype /Sound /C [0 1 0]");
    Annot::RefreshAppearance(dict, true);
    const std::string speaker = RawContent(dict);
    // This is why the speaker cases in the table start with "0 G" and not with a colour.
    EXPECT_NE(speaker.find("15.74 0.35 v S 0 1 0 rg  1 j 0 J  9.68 14.38 m"), std::string::npos)
        << speaker;
}

TEST_F(IconAppearanceTest, ExistingStreamIsRewrittenInPlace) {
    SDF::Obj* dict = MakeWithAppearance("/Subtype /FileAttachment /Rect [0 0 20 20]", "0 0 m");
    // Taken before the refresh so the numbers can be compared: an equal number means the same
    // stream object was reused, and the new length of 426, the push pin's, shows that its old five
    // bytes were replaced.
    const uint32_t stream = Annot(dict).GetAppearance()->GetObjNum();
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Annot(dict).GetAppearance()->GetObjNum(), stream);
    EXPECT_EQ(RawContent(dict).size(), 426u);
}

TEST_F(IconAppearanceTest, IconCodes) {
    EXPECT_EQ(Annots::Sound(Make("/Subtype /Sound /Name /Mic")).GetIcon(), Annots::Sound::e_Mic);
    // The code reports a missing name as unknown even though the drawing falls back to the
    // speaker. A note without a name differs: it reports e_Note.
    EXPECT_EQ(Annots::Sound(Make("/Subtype /Sound")).GetIcon(), Annots::Sound::e_Unknown);
    EXPECT_EQ(Annots::FileAttachment(Make("/Subtype /FileAttachment /Name /Foo")).GetIcon(),
              Annots::FileAttachmentIcon::e_Unknown);
    EXPECT_EQ(Annots::Text(Make("/Subtype /Text")).GetIcon(), Annots::NoteIcon::e_Note);
    EXPECT_EQ(Annots::RubberStamp(Make("/Subtype /Stamp")).GetIconName(), "Draft");
    EXPECT_EQ(Annots::RubberStamp(Make("/Subtype /Stamp /Name /Foo")).GetIcon(),
              Annots::StampName::e_Unknown);
    // A space goes before each capital after the first character, then everything is upper-cased.
    // "my Stamp" already has a space before its S, so it ends up with two.
    EXPECT_EQ(Annots::StampCaption("NotForPublicRelease"), "NOT FOR PUBLIC RELEASE");
    EXPECT_EQ(Annots::StampCaption("AsIs"), "AS IS");
    EXPECT_EQ(Annots::StampCaption("my Stamp"), "MY  STAMP");
    EXPECT_EQ(Annots::StampCaption(""), "");
}

TEST_F(IconAppearanceTest, Stamps) {
    // Approved on a 10 x 10 rectangle grows to 40 x 15 (8 characters x 5).
    SDF::Obj* dict = Make("/Subtype /Stamp /Name /Approved /Rect [10 10 20 20]");
    Annot::RefreshAppearance(dict, true);
    // The lower left corner stays at 10 10 and the growth goes right and up: 10 + 40 = 50 and 10 +
    // 15 = 25. Unlike the icons, the stamp's /BBox uses the same coordinates as /Rect.
    EXPECT_EQ(Rect4(dict), std::vector<double>({10, 10, 50, 25}));
    EXPECT_EQ(Rect4(Annot(dict).GetAppearance(), "BBox"), std::vector<double>({10, 10, 50, 25}));
    std::string content = Content(dict);
    // The fill is 215, 240 and 200 out of 255, printed with six decimals.
    EXPECT_NE(content.find("0.843137 0.941176 0.784314 rg"), std::string::npos) << content;
    EXPECT_NE(content.find("0.15 0.5 0 "), std::string::npos) << content;
    EXPECT_NE(content.find("(APPROVED) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find(" B"), std::string::npos) << content;

    // Red and blue stamps; a large rectangle keeps its size.
    dict = Make("/Subtype /Stamp /Rect [0 0 200 60]");
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 200, 60}));
    content = Content(dict);
    EXPECT_NE(content.find("1 0 0 sc"), std::string::npos) << content;
    EXPECT_NE(content.find("(DRAFT) Tj"), std::string::npos) << content;
    // Here /Rotate belongs to the annotation, not the page. It turns the caption through the text
    // matrix, whose 0 1 -1 0 is a quarter turn counterclockwise.
    dict = Make("/Subtype /Stamp /Name /Sold /Rect [0 0 200 60] /Rotate 90");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    EXPECT_NE(content.find("0 0 1 sc"), std::string::npos) << content;
    EXPECT_NE(content.find("BT 0 1 -1 0 "), std::string::npos) << content;

    // An unknown stamp keeps the appearance it has; without one it gets the
    // green frame with its name.
    dict = MakeWithAppearance("/Subtype /Stamp /Name /Mine /Rect [0 0 20 20]", "0 0 m");
    Annot::RefreshAppearance(dict, true);
    // The old content survives although a refresh was asked for, in contrast to the file
    // attachment above, whose stream is overwritten.
    EXPECT_EQ(RawContent(dict), "0 0 m");
    dict = Make("/Subtype /Stamp /Name /Mine /Rect [0 0 20 20]");
    Annot::RefreshAppearance(dict, true);
    EXPECT_NE(Content(dict).find("(MINE) Tj"), std::string::npos) << Content(dict);
}

TEST_F(IconAppearanceTest, Carets) {
    // A caret without size grows to 4 x 4 first.
    SDF::Obj* dict = Make("/Subtype /Caret /Rect [10 10 10 10] /C [0 0 1]");
    Annot::RefreshAppearance(dict, true);
    // The growth is centred: 2 points on each side of 10 10 give 8 to 12.
    EXPECT_EQ(Rect4(dict), std::vector<double>({8, 8, 12, 12}));
    EXPECT_EQ(Rect4(dict, "RD"), std::vector<double>({0.5, 0.5, 0.5, 0.5}));
    std::string content = Content(dict);
    // The outline starts half a point inside the rectangle, 8 + 0.5 = 8.5, matching the /RD
    // insets.
    EXPECT_NE(content.find("0.5 w 8.5 8.5 m"), std::string::npos) << content;
    EXPECT_NE(content.find(" h B"), std::string::npos) << content;
    EXPECT_EQ(Annots::Caret(dict).GetSymbol(), "None");

    // With the paragraph symbol /Rect grows by 10 to the right and 15 down;
    // the caret keeps its place.
    dict = Make("/Subtype /Caret /Rect [0 20 10 40] /Sy /P");
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 5, 20, 40}));
    // The insets absorb the growth: 0.5 + 15 at the bottom and 0.5 + 10 at the right. The caret
    // therefore still spans 0.5 to 9.5 across and 20.5 to 39.5 up, as it would in the original
    // rectangle.
    EXPECT_EQ(Rect4(dict, "RD"), std::vector<double>({0.5, 15.5, 10.5, 0.5}));
    content = Content(dict);
    // The symbol's strokes lie between x 16 and 20 and y 5 and 20, inside the strip added to the
    // right and below.
    EXPECT_NE(content.find("19 5 m 19 20 l S"), std::string::npos) << content;
    EXPECT_NE(content.find("20 20 m 16 20 l 16 5 l S"), std::string::npos) << content;
    EXPECT_EQ(Rect4(Annot(dict).GetAppearance(), "BBox"), std::vector<double>({0, 5, 20, 40}));
}

} // namespace
} // namespace PDF
} // namespace vqz
