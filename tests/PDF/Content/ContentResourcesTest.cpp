/*
 * Exercises name lookup through a stack of resource dictionaries, where the search runs from the
 * last one pushed back to the first. The Stack fixture fills the dictionaries and pushes them
 * outermost first, so the page has index 0 and the form index 1. Each test builds its own stack,
 * then checks which level answers and what happens when none does: null, an exception or a
 * placeholder font.
 */
#include <gtest/gtest.h>

#include <memory>

#include "PDF/Content/ContentResources.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"

namespace vqz::PDF::testing {
namespace {

// Three resource dictionaries, outermost first: page, form, pattern.
struct Stack {
    // Declared before res, which is given their addresses, so they are destroyed after it.
    SDF::Dict page, form, pattern;
    ContentResources res;

    // Each value names the dictionary it was put in, so a test can tell from the name which level
    // answered. Im0 is in both page and form to test shadowing.
    Stack() {
        SDF::Obj* xobjects = page.PutDict("XObject");
        xobjects->PutName("Im0", "PageImage");
        xobjects->PutName("Im1", "PageOnly");
        page.PutDict("Font")->PutName("F1", "PageFont");
        page.PutDict("Pattern")->PutName("P0", "PagePattern");
        form.PutDict("XObject")->PutName("Im0", "FormImage");
        form.PutDict("Pattern")->PutName("P1", "FormPattern");
        form.PutDict("ColorSpace")->PutName("CS0", "DeviceRGB");
        pattern.PutDict("Shading")->PutName("Sh0", "Shade");
        res.Push(&page);
        res.Push(&form);
        res.Push(nullptr);  // a level without resources
        res.Push(&pattern);
    }
};

TEST(ContentResourcesTest, InnermostEntryWinsAndOuterOnesStillCount) {
    Stack s;
    // Neither 1 nor -1, so both later checks prove that the call wrote the level, on a miss too.
    int level = 7;
    EXPECT_STREQ(s.res.GetResourceOf("XObject", "Im0", &level)->GetName(), "FormImage");
    EXPECT_EQ(level, 1);
    // The form lacks Im1 and F1: the page's are found past the null entry.
    EXPECT_STREQ(s.res.GetXObject("Im1")->GetName(), "PageOnly");
    EXPECT_STREQ(s.res.GetFont("F1")->GetName(), "PageFont");
    EXPECT_STREQ(s.res.GetShading("Sh0")->GetName(), "Shade");
    EXPECT_EQ(s.res.GetResourceOf("XObject", "Nope", &level), nullptr);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(ContentResources().GetResourceOf("XObject", "Im0"), nullptr);
}

TEST(ContentResourcesTest, PatternsReportTheirStackIndex) {
    Stack s;
    int level = -1;
    EXPECT_STREQ(s.res.GetPattern("P1", level)->GetName(), "FormPattern");
    EXPECT_EQ(level, 1);
    // The form has a Pattern dictionary but no P0 in it, so finding the category must not end the
    // search.
    EXPECT_STREQ(s.res.GetPattern("P0", level)->GetName(), "PagePattern");
    EXPECT_EQ(level, 0);
}

TEST(ContentResourcesTest, MissingNamesThrowOrNot) {
    Stack s;
    EXPECT_EQ(s.res.GetColorSpace("Missing", false), nullptr);
    EXPECT_STREQ(s.res.GetColorSpace("CS0", true)->GetName(), "DeviceRGB");
    // The message names the kind and the name, its bytes escaped as in a file.
    const struct {
        void (*lookup)(ContentResources&);
        const char* message;
    } cases[] = {
        {[](ContentResources& r) { r.GetColorSpace("Missing", true); }, "Missing resource: colour space /Missing"},
        {[](ContentResources& r) { r.GetXObject("Missing"); }, "Missing resource: XObject /Missing"},
        {[](ContentResources& r) { r.GetShading("Missing"); }, "Missing resource: shading /Missing"},
        {[](ContentResources& r) { r.GetProperties("Missing"); }, "Missing resource: property list /Missing"},
        {[](ContentResources& r) {
             // Can stay unset, since the lookup is expected to throw and nothing reads it.
             int level;
             r.GetPattern("Missing", level);
         },
         "Missing resource: pattern /Missing"},
        {[](ContentResources& r) { r.GetXObject("Im 1\x1b[2J#"); }, "Missing resource: XObject /Im#201#1B#5B2J#23"},
    };
    // In the escaped row, space becomes #20, the escape byte #1B, the bracket #5B and the number
    // sign itself #23, while 1, 2 and J stay as they are.
    for (const auto& c : cases) {
        const Caught e = CaughtException([&] { c.lookup(s.res); });
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.condition, "res");
        EXPECT_EQ(e.function, "vqz::PDF::ContentResources::GetResource");
    }
}

TEST(ContentResourcesTest, MissingFontsShareThePlaceholderOfTheDocument) {
    PDFDoc doc;
    Stack s;
    EXPECT_EQ(s.res.GetFont("Missing"), nullptr);  // no document: no placeholder
    s.res.SetDoc(&doc.GetSDFDoc());
    SDF::Obj* first = s.res.GetFont("Missing");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->FindObj("BaseFont")->GetName(), "Helvetica");
    // Pointer equality: a different missing name gets the very same object, not an equal copy.
    EXPECT_EQ(s.res.GetFont("Other"), first);
}

TEST(ContentResourcesTest, ACategoryThatIsNoDictionaryThrows) {
    SDF::Dict bad;
    bad.PutName("XObject", "NotADict");
    ContentResources res;
    res.Push(&bad);
    // A category of the wrong type is an error, unlike an absent one, which the search passes
    // over.
    EXPECT_THROW(res.GetResourceOf("XObject", "Im0"), Common::Exception);
}

} // namespace
} // namespace vqz::PDF::testing
