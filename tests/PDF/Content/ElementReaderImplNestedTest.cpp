/*
 * Checks how a reader descends from a page into forms, tiling patterns, soft masks and Type 3
 * glyphs, and how it finds its way back. The usual path is Begin on the page, Next until an
 * element that can be entered comes, one of the nested Begin calls, Next for the content of that
 * level, and End to return to the level below. End is expected to give false when it closes a
 * nested level and true when it closes the page. What the reader leaves out, such as a form that
 * draws itself, is fetched with TakeOmissions, while the document's issue log shows malformed
 * content. Several tests write object numbers like 1 0 R into dictionaries, so the order in which
 * they create objects matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "PDF/Content/CharIterator.h"
#include "PDF/Content/ContentOmission.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/OCGContext.h"

namespace vqz::PDF::testing {
namespace {

// Dictionary entries of a form stream. The extra text goes after the fixed entries, so a caller
// can add /Resources, /Matrix, /Group or /OC without repeating them.
std::string Form(const std::string& extra = "") {
    return "/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra;
}

// Reads the current level to its end, descending into every form with
// content; returns the element types, forms written as "form(...)".
std::string ReadAll(ElementReaderImpl& reader) {
    // Recursion follows the nesting: the inner call reads until Next gives null, which marks the
    // end of that level and not of the page. After End the loop here goes on with whatever follows
    // the form in its parent.
    std::string out;
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (!out.empty())
            out += ' ';
        out += TypeName(e->GetType());
        // Both calls ask about the element Next has just returned, so they must come before the
        // next Next. A form without content is not entered and appears as a bare "form" without
        // parentheses.
        if (e->GetType() == Element::e_form && !reader.IsFormEmpty()) {
            reader.FormBegin();
            out += "(" + ReadAll(reader) + ")";
            // False because the level that drew the form is still open.
            EXPECT_FALSE(reader.End());
        }
    }
    return out;
}

// What the reader left out since last asked, as "kind number" items
// ("glyph 1 of 2" for a glyph procedure of a Type 3 font).
std::string Omitted(ElementReaderImpl& reader) {
    // Indexed by the numeric value of ContentOmission's kind, so the names must stand in the order
    // of its enumerators. A new kind needs a name here too, or the lookup runs past the end of the
    // array.
    static const char* const kKinds[] = {"form", "pattern", "mask", "glyph", "saves", "damaged"};
    std::string out;
    for (const ContentOmission& o : reader.TakeOmissions()) {
        if (!out.empty())
            out += ", ";
        out += std::string(kKinds[o.kind]) + " " + std::to_string(o.obj_num);
        // The object number alone gives the procedure; the font is added because a glyph is
        // identified by both.
        if (o.kind == ContentOmission::e_glyph_shows_itself)
            out += " of " + std::to_string(o.font_num);
    }
    return out;
}

// Covers a form inside a form, an empty form and content that follows them on the page.
TEST(NestedContentTest, FormsReadAsNestedLevels) {
    ContentDoc d;
    const int inner = d.Stream(Form(), "0 0 m S");
    const int empty = d.Stream(Form(), "");
    // /In is named in the outer form's own resources and not in the page's, so the inner form is
    // found only if the descent brings in the resources of the form.
    const int outer = d.Stream(Form("/Resources << /XObject << /In " + Ref(inner) + " >> >>"),
                               "q /In Do Q");
    const int page = d.Stream("", "/Out Do /Empty Do 0 0 m S");
    d.Page(Ref(page), "<< /XObject << /Out " + Ref(outer) + " /Empty " + Ref(empty) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    // The q and Q come out as elements of the outer form's level, around the inner form. The
    // page's path comes last, which shows that both descents returned to the right place.
    EXPECT_EQ(ReadAll(reader), "form(q form(path) Q) form path");
    EXPECT_TRUE(reader.End());
}

// The dictionaries refer to forms by literal numbers, some of them before the form exists, so the
// asserts on the returned numbers guard the whole setup.
TEST(NestedContentTest, FormsThatDrawThemselvesEnd) {
    ContentDoc d;
    // 1 draws itself; 2 draws 3, which draws 2.
    ASSERT_EQ(d.Stream(Form("/Resources << /XObject << /Fm0 1 0 R >> >>"), "0 0 m S /Fm0 Do"), 1);
    ASSERT_EQ(d.Stream(Form("/Resources << /XObject << /B 3 0 R >> >>"), "2 2 m S /B Do"), 2);
    ASSERT_EQ(d.Stream(Form("/Resources << /XObject << /A 2 0 R >> >>"), "1 1 m S /A Do"), 3);
    d.Page(Ref(d.Stream("", "/Fm0 Do /A Do")), "<< /XObject << /Fm0 1 0 R /A 2 0 R >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    // Form 1 is entered once and its own Do yields no element. Form 2 is entered, then 3, and the
    // Do in 3 that names 2 is dropped because 2 is still open two levels up. A check of the
    // innermost level alone would miss this second loop.
    EXPECT_EQ(ReadAll(reader), "form(path) form(path form(path))");
    EXPECT_TRUE(Issues(*doc).IsSeen(ElementReaderImpl::kIssueMalformed));
    EXPECT_TRUE(reader.End());
    // Each left-out form is recorded once for the caller, until taken; a
    // second reading records them again.
    EXPECT_EQ(Omitted(reader), "form 1, form 2");
    // Taking the omissions empties the list, so a second request without further reading gives
    // nothing.
    EXPECT_EQ(Omitted(reader), "");
    reader.Begin(PageObj(*doc), nullptr);
    ReadAll(reader);
    EXPECT_TRUE(reader.End());
    EXPECT_EQ(Omitted(reader), "form 1, form 2");
}

// A q past the bound of saved states forgets the oldest save of the level
// where it stands, so the q/Q pairs that follow still restore; every q and
// every Q that closes one hands out its element, and forms keep their own
// balance: the level below theirs is as they found it.
TEST(NestedContentTest, SavesPastTheBoundForgetTheOldestPerLevel) {
    const size_t bound = ElementBuilderImpl::kMaxSavedStates;
    // Writes the operator n times; callers include the trailing blank that keeps the operators
    // apart.
    auto repeat = [](const char* op, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += op;
        return out;
    };
    ContentDoc d;
    // The form saves deeper than the bound and never restores.
    const int form = d.Stream(Form(), "q 9 w 0 0 m S Q 0 0 m S " + repeat("q ", bound + 5) + "3 w 0 0 m S");
    // Three saves past the bound, then a pair on the full stack: it restores
    // the width 2 it saved. The Q that close the forgotten saves (of width
    // 1, as are the others) restore nothing.
    d.Page(Ref(d.Stream("", "1 w " + repeat("q ", bound + 3) + "2 w q 5 w Q 0 0 m S /Fm Do " +
                                repeat("Q ", bound + 3) + "0 0 m S")),
           "<< /XObject << /Fm " + Ref(form) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);

    // Per level: the widths of its paths, and its q and Q elements.
    std::string widths;
    size_t saves = 0, restores = 0;
    // A std::function, since the lambda calls itself for every form and a lambda held in an auto
    // variable could not name itself.
    std::function<void()> read = [&] {
        for (Element* e = reader.Next(); e; e = reader.Next()) {
            if (e->GetType() == Element::e_group_begin) {
                ++saves;
            } else if (e->GetType() == Element::e_group_end) {
                ++restores;
            } else if (e->GetType() == Element::e_path) {
                // The widths in this test are whole numbers, so the cast loses nothing and keeps
                // the expected text short.
                widths += std::to_string(static_cast<int>(e->GetGState()->GetLineWidth())) + " ";
            } else if (e->GetType() == Element::e_form) {
                widths += "(";
                reader.FormBegin();
                read();
                EXPECT_FALSE(reader.End());
                widths += ") ";
            }
        }
    };
    read();
    // The page's first path has width 2, given back by the Q after 5 w. In the form, 9 is the path
    // inside its pair, 2 the inherited width after its Q, and 3 the path after the saves it never
    // closes. Those leave the page's own saves alone: its closing Q elements still bring back
    // width 1 for the last path.
    EXPECT_EQ(widths, "2 (9 2 3 ) 1 ");
    // Every q of the page (bound + 4) and of the form (bound + 6) is handed
    // out, and every Q that closes one: all of the page's, one of the form's.
    EXPECT_EQ(saves, 2 * bound + 10);
    EXPECT_EQ(restores, bound + 5);
    EXPECT_TRUE(reader.End());
    // Both the page and the form lose saves, yet there is a single record, and its number is 0
    // instead of that of an object.
    EXPECT_EQ(Omitted(reader), "saves 0");
}

// The forms are all different objects, so the check for forms that draw themselves never stops the
// chain and the bound on open levels has to.
TEST(NestedContentTest, NestingDepthIsBounded) {
    // F0 draws F1, ... each a distinct form: a chain deeper than the bound.
    constexpr int kForms = ElementReaderImpl::kMaxLevels + 10;
    ContentDoc d;
    for (int i = 0; i < kForms; ++i) {
        const std::string next = i + 1 < kForms ? "/N Do" : "";
        // The form made in round i is object i + 1, so its successor is i + 2. The last form has
        // an /N entry as well, but no Do that would look it up.
        const int num = d.Stream(Form("/Resources << /XObject << /N " + Ref(i + 2) + " >> >>"),
                                 "0 0 m S " + next);
        ASSERT_EQ(num, i + 1);
    }
    d.Page(Ref(d.Stream("", "/N Do 5 5 m S")), "<< /XObject << /N 1 0 R >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);

    int deepest = 0;
    int failures = 0;
    std::function<void()> read = [&] {
        // The depth counts the page as 1, so the first descent makes it 2.
        deepest = std::max(deepest, reader.GetDepth());
        for (Element* e = reader.Next(); e; e = reader.Next()) {
            if (e->GetType() != Element::e_form)
                continue;
            try {
                // At the bound this throws instead of opening a level. There is then nothing to
                // close, and calling End for the refused form would close the level that drew it.
                reader.FormBegin();
            } catch (const Common::Exception& ex) {
                ++failures;
                EXPECT_NE(std::string(ex.GetMessage()).find("levels deep"), std::string::npos);
                continue;  // the failed descent changed nothing
            }
            read();
            reader.End();
        }
    };
    read();
    // The bound includes the page, so the deepest level that opens is the form numbered kMaxLevels
    // - 1.
    EXPECT_EQ(deepest, ElementReaderImpl::kMaxLevels);
    // Each form draws one further form, so the descent is refused in one place. The levels above
    // it then read on to their ends as usual.
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(reader.End());
}

// Tries three descents that must fail, at different stages, and checks after them that the page
// reads on as if none had been tried.
TEST(NestedContentTest, FailedDescentsChangeNothing) {
    ContentDoc d;
    StreamOptions jbig2;
    jbig2.filters = {"JBIG2Decode"};
    const int bad = d.Stream(Form(), "0 0 m S", jbig2);
    // Three numbers where a matrix needs six: reading the fourth is what throws.
    const int short_matrix = d.Stream(Form("/Matrix [1 0 0]"), "0 0 m S");
    d.Page(Ref(d.Stream("", "0 0 m S /Short Do /Bad Do 1 1 m S")),
           "<< /XObject << /Bad " + Ref(bad) + " /Short " + Ref(short_matrix) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    ASSERT_EQ(reader.Next()->GetType(), Element::e_path);
    // The current element is a path, so the check on its type fails before any form is looked at.
    const Caught e = CaughtException([&] { reader.FormBegin(); });
    EXPECT_EQ(e.message, "Failed to open a Form XObject");
    // The condition and the function name are compared as text, so rewording that check or
    // renaming the method in the reader fails this test.
    EXPECT_EQ(e.condition,
              "mp_element && mp_element->ElementReady() && mp_element->GetType()==Element::e_form && mp_element->GetXObject()");
    EXPECT_EQ(e.function, "vqz::PDF::ElementReaderImpl::FormBegin");
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    EXPECT_EQ(CaughtException([&] { reader.FormBegin(); }).message,
              "Array::GetAt - Index is out of range");
    // The matrix failed in the middle of the descent, and still no half-opened level is left on
    // the stack.
    EXPECT_EQ(reader.GetDepth(), 1);
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    // A form encoded as an image is refused as content.
    EXPECT_THROW(reader.FormBegin(), Common::Exception);
    // The question whether the form is empty fails as well, instead of being answered with true or
    // false. A caller that asks before descending has to expect the exception here too.
    EXPECT_THROW(reader.IsFormEmpty(), Common::Exception);
    EXPECT_EQ(reader.GetDepth(), 1);
    // The page goes on right after the last Do, with the path 1 1 m.
    Element* next = reader.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetType(), Element::e_path);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_TRUE(reader.End());
}

// A pattern belongs to the level whose resources name it. The form selects /P0 from its own
// resources and /PP from the page's, and the two must get different default matrices.
TEST(NestedContentTest, FormLevelsKeepTheirResourcesAndMatrices) {
    ContentDoc d;
    const int pattern = d.Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                                 "0 0 m S");
    const int form = d.Stream(
        Form("/Matrix [1 0 0 1 50 0] /Resources << /Pattern << /P0 " + Ref(pattern) +
             " >> /ColorSpace << /DefaultRGB /DeviceGray >> >>"),
        "/Pattern cs /P0 scn 0 0 m f /Pattern cs /PP scn 0 0 m f");
    d.Page(Ref(d.Stream("", "2 0 0 2 0 0 cm /Fm0 Do /PP scn 0 0 m f")),
           "<< /XObject << /Fm0 " + Ref(form) + " >> /Pattern << /PP " + Ref(pattern) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    reader.FormBegin();
    Element* own = reader.Next();
    ASSERT_NE(own, nullptr);
    // The form's shift by 50 passes through the page's scale of 2: 50 * 2 = 100, with the scale
    // itself kept.
    EXPECT_EQ(own->GetCTM(), Common::Matrix2D(2, 0, 0, 2, 100, 0));
    EXPECT_EQ(reader.GetDefaultMatrixAt(own->GetGState(), true), Common::Matrix2D(2, 0, 0, 2, 100, 0));

    // The tiling cell of the pattern selected inside the form, read with a
    // reset CTM.
    reader.PatternBegin(own->GetGState(), true, true);
    Element* cell = reader.Next();
    ASSERT_NE(cell, nullptr);
    // Neither the scale of 2 nor the shift of 100 reaches the cell when the reset is asked for.
    EXPECT_EQ(cell->GetCTM(), Common::Matrix2D());
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());

    // Back in the form, this is its second path, filled with /PP.
    Element* page_pattern = reader.Next();
    ASSERT_NE(page_pattern, nullptr);
    // /PP is found in the page's resources, so its matrix is the page's: identity, without the
    // form's shift and also without the page's cm, which is part of the CTM and not of the default
    // matrix.
    EXPECT_EQ(reader.GetDefaultMatrixAt(page_pattern->GetGState(), true), Common::Matrix2D());
    // No pattern was ever selected for strokes, and the answer is then the identity as well.
    EXPECT_EQ(reader.GetDefaultMatrixAt(page_pattern->GetGState(), false), Common::Matrix2D());
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());
    // The form's resources went with its level and the page's remain.
    EXPECT_EQ(reader.GetResources().Size(), 1u);
    EXPECT_EQ(reader.Next()->GetType(), Element::e_path);
}

TEST(NestedContentTest, PatternCellsThatUseTheirPatternPaintWhite) {
    ContentDoc d;
    const int pattern = d.Stream(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"
        " /Resources << /Pattern << /P0 1 0 R >> >>",
        "/Pattern cs /P0 scn 0 0 m f");
    // The cell's own resources and the page both refer to the pattern as 1 0 R, so it has to be
    // the first object.
    ASSERT_EQ(pattern, 1);
    d.Page(Ref(d.Stream("", "/Pattern cs /P0 scn 0 0 m f")), "<< /Pattern << /P0 1 0 R >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    // Enters the cell through the fill pattern of the page's path; the graphics state passed in is
    // what says which pattern to open.
    reader.PatternBegin(e->GetGState(), true, false);
    Element* cell = reader.Next();
    ASSERT_NE(cell, nullptr);
    // The scn in the cell names the pattern that is being read. Following it would never end, so
    // the fill is left without a pattern and gets the colour white, 1 1 1.
    EXPECT_FALSE(cell->GetGState()->GetFillPattern().GetSDFObj());
    const ColorValue& white = cell->GetGState()->GetFillColor();
    EXPECT_EQ(white[0], 1);
    EXPECT_EQ(white[1], 1);
    EXPECT_EQ(white[2], 1);
    EXPECT_EQ(Omitted(reader), "pattern 1");
    // Descending into the open pattern again is refused.
    EXPECT_THROW(reader.PatternBegin(e->GetGState(), true, false), Common::Exception);
    // The refused descent left the cell as the current level. It holds a single path, already
    // read, so this is its end.
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());
    EXPECT_TRUE(reader.End());
}

// Hidden content is still handed out and merely marked: "-" follows a hidden element and "+" a
// visible one. The caller decides what to do with it.
TEST(NestedContentTest, OptionalContentHidesWhatItShould) {
    ContentDoc d;
    const int off = d.Object("<< /Type /OCG /Name (off) >>");
    const int on = d.Object("<< /Type /OCG /Name (on) >>");
    const int form = d.Stream(Form("/OC " + Ref(off)), "0 0 m S");
    const int ps = d.Stream("/Type /XObject /Subtype /PS", "");
    d.Catalog("/OCProperties << /OCGs [" + Ref(off) + " " + Ref(on) + "] /D << /OFF [" + Ref(off) +
              "] >> >>");
    d.Page(Ref(d.Stream("", "/OC /Off BDC 0 0 m S /OC /On BDC 1 1 m S EMC EMC 2 2 m S "
                            "/Fm0 Do /PS0 Do 3 3 m S")),
           "<< /Properties << /Off " + Ref(off) + " /On " + Ref(on) + " >> /XObject << /Fm0 " +
               Ref(form) + " /PS0 " + Ref(ps) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    // The reader pushes and pops groups on this context while it reads, so the context has to
    // outlive the reading.
    OCG::Context context(doc->GetOCGConfig());
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), &context);
    std::string seen;
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        seen += std::string(TypeName(e->GetType())) + (e->IsOCVisible() ? "+ " : "- ");
        if (e->GetType() == Element::e_form) {
            // Both BDC groups were closed before the form, so the one entry on the stack is the
            // form's own /OC. It is there while the form is the current element.
            EXPECT_EQ(context.GetStackDepth(), 1u);
        }
    }
    // Inside the hidden group the visible one stays hidden; after the last
    // EMC all is visible again. The PostScript XObject yields nothing and
    // leaves the context's stack as it was.
    EXPECT_EQ(seen, "BMC- path- BMC- path- EMC- EMC- path+ form- path+ ");
    // The form's entry was taken off again when reading went past it, although the form was never
    // entered.
    EXPECT_EQ(context.GetStackDepth(), 0u);
    EXPECT_TRUE(Issues(*doc).IsSeen(ElementReaderImpl::kIssueXObjectWithoutElement));
}

TEST(NestedContentTest, DefaultColorSpacesBelongToTheirLevel) {
    ContentDoc d;
    // The form's DefaultRGB is taken; a DefaultCMYK of one component is not.
    const int form = d.Stream(
        Form("/Resources << /ColorSpace << /DefaultRGB /DeviceRGB /DefaultCMYK /DeviceGray >> >>"),
        "1 0 0 rg 0 0 m f");
    d.Page(Ref(d.Stream("", "/Fm0 Do 1 0 0 rg 0 0 m f")), "<< /XObject << /Fm0 " + Ref(form) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    ASSERT_EQ(reader.Next()->GetType(), Element::e_form);
    reader.FormBegin();
    auto* inside = static_cast<ElementBuilderImpl*>(reader.Next());
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(inside->UsesDefaultColorSpaces());
    EXPECT_NE(inside->GetDefaultColorSpaceObj(ElementBuilderImpl::e_default_rgb), nullptr);
    // /DeviceGray has one component where CMYK needs four, so the entry is passed over and the
    // valid one beside it still counts.
    EXPECT_EQ(inside->GetDefaultColorSpaceObj(ElementBuilderImpl::e_default_cmyk), nullptr);
    // DefaultRGB is /DeviceRGB here, so this type would be the same without it; the check for the
    // default's object above is what shows that it was found.
    EXPECT_EQ(inside->GetGState()->GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());
    auto* outside = static_cast<ElementBuilderImpl*>(reader.Next());
    ASSERT_NE(outside, nullptr);
    // The page has no default spaces, so those of the form must not outlast its level.
    EXPECT_FALSE(outside->UsesDefaultColorSpaces());
}

TEST(NestedContentTest, SoftMaskGroupsReadWithTheMaskMatrix) {
    ContentDoc d;
    // The group sets its own mask again: that gs is skipped.
    ASSERT_EQ(d.Stream(Form("/Group << /S /Transparency >> /Matrix [1 0 0 1 10 0]"
                            " /Resources << /ExtGState << /GS0 2 0 R >> >>"),
                       "/GS0 gs 0 0 m f"),
              1);
    // The mask and the group refer to each other, as objects 1 and 2, which is why both numbers
    // are asserted.
    ASSERT_EQ(d.Object("<< /Type /ExtGState /SMask << /S /Luminosity /G 1 0 R >> >>"), 2);
    d.Page(Ref(d.Stream("", "2 0 0 2 0 0 cm /GS0 gs 0 0 m f")), "<< /ExtGState << /GS0 2 0 R >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* masked = reader.Next();
    ASSERT_NE(masked, nullptr);
    ASSERT_NE(masked->GetGState()->GetSoftMask(), nullptr);

    // Opens the mask in the graphics state of the current element, so an element painted under the
    // mask has to be read first.
    reader.SoftMaskBegin(false);
    Element* e = reader.Next();
    ASSERT_NE(e, nullptr);
    // The page's scale, in force when the gs ran, applies to the group's shift of 10: 10 * 2 = 20.
    EXPECT_EQ(e->GetCTM(), Common::Matrix2D(2, 0, 0, 2, 20, 0));
    EXPECT_EQ(e->GetGState()->GetSoftMask(), nullptr);
    EXPECT_TRUE(Issues(*doc).IsSeen(ElementReaderImpl::kIssueMalformed));
    // A search from position 0 tests the start of the text: the kind is checked and the object
    // number left open.
    EXPECT_EQ(Omitted(reader).rfind("mask ", 0), 0u);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());

    // After End the masked path is the current element again, so its mask can be entered a second
    // time without another Next.
    reader.SoftMaskBegin(true);
    e = reader.Next();
    ASSERT_NE(e, nullptr);
    // With the reset, both the page's scale and the group's own /Matrix stay out of the CTM.
    EXPECT_EQ(e->GetCTM(), Common::Matrix2D());
    // The level is closed before Next gave null; a caller may leave nested content early.
    EXPECT_FALSE(reader.End());
    EXPECT_TRUE(reader.End());
}

TEST(NestedContentTest, Type3GlyphsReadAtTheirPlace) {
    ContentDoc d;
    // The glyph draws itself with its own font: the inner glyph is empty.
    ASSERT_EQ(d.Stream("", "1000 0 d0 0 0 m 100 100 l S BT /T3 10 Tf (a) Tj ET"), 1);
    ASSERT_EQ(d.Object("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000]"
                       " /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 1 0 R >>"
                       " /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
                       " /Widths [1000] /Resources << /Font << /T3 2 0 R >> >> >>"),
              2);
    // The font's resources name the font itself, so the text inside the glyph procedure finds /T3
    // again and asks for the same glyph.
    d.Page(Ref(d.Stream("", "BT /T3 10 Tf 5 0 Td (a) Tj ET")), "<< /Font << /T3 2 0 R >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    // The next e_text element of the innermost level, or null.
    auto next_text = [&]() -> Element* {
        for (Element* e = reader.Next(); e; e = reader.Next())
            if (e->GetType() == Element::e_text)
                return e;
        return nullptr;
    };
    ASSERT_NE(next_text(), nullptr);
    // The character record of an "a" at x 5 (as the text's iterator gives it).
    const double origin[2] = {5, 0};
    const uint8_t code[1] = {'a'};
    const CharIterator ch(1, origin, nullptr, code, 1);
    ASSERT_EQ(ch.GetCharCode(), 97u);

    reader.Type3FontBegin(ch, nullptr);
    Element* path = reader.Next();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetType(), Element::e_path);
    const Common::Matrix2D& ctm = path->GetCTM();
    // The font matrix scales by 0.001 and the font size by 10, which makes 0.01. The x of 5
    // appears both in Td and in the character record, and must count once.
    EXPECT_DOUBLE_EQ(ctm.m_a, 0.01);
    EXPECT_DOUBLE_EQ(ctm.m_d, 0.01);
    EXPECT_DOUBLE_EQ(ctm.m_h, 5);
    EXPECT_DOUBLE_EQ(ctm.m_v, 0);

    ASSERT_NE(next_text(), nullptr);
    reader.Type3FontBegin(ch, nullptr);
    // Unlike an open pattern, an open glyph does not make the descent throw: a level without
    // content is opened, and it needs its own End.
    EXPECT_EQ(reader.Next(), nullptr);  // the procedure is open already
    EXPECT_EQ(Omitted(reader), "glyph 1 of 2");
    EXPECT_FALSE(reader.End());
    EXPECT_EQ(reader.GetResources().Size(), 2u);  // the glyph's resources stay
    ASSERT_NE(reader.Next(), nullptr);           // ET of the glyph's text
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());
    // Two while the glyph was open, the page's and the font's; now the page's alone is left.
    EXPECT_EQ(reader.GetResources().Size(), 1u);
}

TEST(NestedContentTest, TransparencyGroupsStartOpaqueAndNormal) {
    ContentDoc d;
    const int group = d.Stream(Form("/Group << /S /Transparency >>"), "0 0 m f");
    d.Page(Ref(d.Stream("", "/GS0 gs /G0 Do")),
           "<< /ExtGState << /GS0 << /ca 0.5 /CA 0.25 /BM /Multiply >> >> /XObject << /G0 " +
               Ref(group) + " >> >>");
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* form = reader.Next();
    ASSERT_NE(form, nullptr);
    // The form element itself carries the state of the page, since opacity and blend mode apply to
    // the group as a whole.
    EXPECT_EQ(form->GetGState()->GetFillOpacity(), 0.5);
    EXPECT_EQ(form->GetGState()->GetBlendMode(), 2);
    // Entering as a group resets these values. If the content kept the 0.5, it would be applied
    // twice, once to each object and once to the finished group.
    reader.FormGroupBegin();
    auto* e = static_cast<ElementBuilderImpl*>(reader.Next());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetLevelKind(), 2);
    EXPECT_EQ(e->GetParentLevel(), 0);
    EXPECT_EQ(e->GetGState()->GetFillOpacity(), 1);
    EXPECT_EQ(e->GetGState()->GetStrokeOpacity(), 1);
    // The blend mode is 1 for normal, where /Multiply gave 2 above.
    EXPECT_EQ(e->GetGState()->GetBlendMode(), 1);
    EXPECT_EQ(e->GetGState()->GetSoftMask(), nullptr);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_FALSE(reader.End());
    EXPECT_TRUE(reader.End());
}

// Runs every refusal on one reader with a plain path as current element, so the checks at the end
// also show that none of them disturbed the page.
TEST(NestedContentTest, DescentsCheckTheirPreconditions) {
    ContentDoc d;
    d.Page(Ref(d.Stream("", "0 0 m S")));
    std::unique_ptr<PDFDoc> doc = d.Open();
    ElementReaderImpl reader;
    reader.Begin(PageObj(*doc), nullptr);
    Element* path = reader.Next();
    ASSERT_NE(path, nullptr);
    Caught e = CaughtException([&] { reader.SoftMaskBegin(false); });
    EXPECT_EQ(e.message, "Failed to open a Soft Mask.");
    EXPECT_EQ(e.condition, "smask");
    e = CaughtException([&] { reader.PatternBegin(nullptr, true, false); });
    EXPECT_EQ(e.message, "Failed to open a Pattern.");
    EXPECT_EQ(e.condition, "gs");
    // The graphics state is valid but no pattern has been selected in it, so a later check fails
    // than for the null above.
    e = CaughtException([&] { reader.PatternBegin(path->GetGState(), true, false); });
    EXPECT_EQ(e.condition, "pattern.GetSDFObj()");
    e = CaughtException([&] { reader.Type3FontBegin(CharIterator(), nullptr); });
    EXPECT_EQ(e.message, "Bad stream");
    EXPECT_EQ(e.function, "vqz::PDF::ElementReaderImpl::Type3FontBegin");
    // For an element that is no form the answer is false, not an exception, so false alone does
    // not mean that there is a form to enter.
    EXPECT_FALSE(reader.IsFormEmpty());
    EXPECT_EQ(reader.GetDepth(), 1);
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_TRUE(reader.End());
}

} // namespace
} // namespace vqz::PDF::testing
