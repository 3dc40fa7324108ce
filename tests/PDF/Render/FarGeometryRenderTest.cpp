// Pages whose geometry cannot be placed (matrices that are not finite) or
// reaches far beyond the page: what is left out is reported, what is drawn
// is exact inside the page.
#include <gtest/gtest.h>

#include <string>

#include "OnePageRender.h"

namespace vqz::PDF {
namespace {

// 1e30, written as PDF writes numbers (no exponent): eleven times as a
// factor it is infinite.
const std::string kBig = "1" + std::string(30, '0');

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

bool Reported(const test::OnePageRender& page, const std::string& what)
{
    for (const std::string& e : page.Errors())
        if (e.find(what) != std::string::npos)
            return true;
    return false;
}

TEST(FarGeometryRenderTest, FormsAndImagesThatCannotBePlacedAreLeftOutAndReported)
{
    // A form and an image under a matrix that overflows, or that maps a
    // corner of theirs beyond the largest double: nothing of them is drawn,
    // and the page says what was left out and why.
    const std::string huge = kBig + " 0 0 " + kBig + " 0 0 cm ";
    // Finite, but the unit square's far corner lies at 3e308.
    const std::string far_corner = Repeat(huge, 10) + "150000000 0 150000000 150000000 0 0 cm ";
    const test::OnePageRender::Object form =
        test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
    const test::OnePageRender::Object image = test::OnePageRender::Stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
        std::string(1, '\0'));
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    const Case cases[] = {
        {"form", "q " + Repeat(huge, 11) + "/X Do Q", "A form cannot be placed: its transform is not finite"},
        {"form whose own matrix overflows", "q " + Repeat(huge, 10) + "/Y Do Q",
         "A form cannot be placed: its transform is not finite"},
        {"form whose box's corner overflows", "q " + far_corner + "/X Do Q",
         "A form cannot be placed: the corners of its box are not finite"},
        {"image", "q " + Repeat(huge, 11) + "/I Do Q", "An image cannot be placed: its transform is not finite"},
        {"image whose corner overflows", "q " + far_corner + "/I Do Q",
         "An image cannot be placed: its corners are not finite"},
    };
    // Drawn inside a form; the converter's tests draw them on the page and
    // in other nested content too.
    for (const Case& k : cases) {
        test::OnePageRender page;
        page.Render("/XObject << /W 8 0 R >>", "/W Do",
                    {form, image,
                     test::OnePageRender::Stream(
                         "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [" + kBig + " 0 0 " + kBig + " 0 0]",
                         "0 0 10 10 re f"),
                     test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources "
                                                 "<< /XObject << /X 5 0 R /I 6 0 R /Y 7 0 R >> >>",
                                                 k.content)});
        EXPECT_TRUE(Reported(page, k.message)) << k.name << ": " << page.FirstError();
        for (int y = 0; y < 20; y += 5)
            for (int x = 0; x < 100; x += 5)
                EXPECT_EQ(page.Pixel(x, y)[0], 255) << k.name << " at " << x << "," << y;
    }
}

TEST(FarGeometryRenderTest, FarOutFormClipAndImageDrawExactlyOnThePage)
{
    // A form clipped to a box reaching 2e34 pixels out, and an image whose
    // corners lie as far: both cover the page as their exact shapes do,
    // here the whole page below the slanted edge y = 2 + x / 10 (points,
    // from the bottom).
    const std::string far = "-20000000000000000000000000000000000";  // -2e34
    const std::string clip_form = "/Type /XObject /Subtype /Form /BBox [" + far + " " + far + " 100 2]";
    struct Case {
        const char* name;
        std::string content;
    };
    // A shear that keeps the page's points: (x, y) -> (x, y + x / 10).
    const Case cases[] = {
        {"form clip", "q 1 0.1 0 1 0 0 cm /X Do Q"},
        {"image", "q 1 0.1 0 1 0 0 cm 100 0 0 -" + far.substr(1) + " 0 2 cm /I Do Q"},
    };
    for (const Case& k : cases) {
        test::OnePageRender page;
        page.Render("/XObject << /X 5 0 R /I 6 0 R >>", k.content,
                    {test::OnePageRender::Stream(clip_form, "0 0 0 rg " + far + " " + far + " 1" + far.substr(1) +
                                                                " 1" + far.substr(1) + " re f"),
                     test::OnePageRender::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                                                 "/DeviceGray /BitsPerComponent 8",
                                                 std::string(1, '\0'))});
        EXPECT_TRUE(page.Errors().empty()) << k.name << ": " << page.FirstError();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x) {
                // Height of the pixel's centre above the edge, in points.
                const double above = (19.5 - y) - (2 + (x + 0.5) / 10);
                const int v = page.Pixel(x, y)[0];
                if (above < -1) {
                    EXPECT_EQ(v, 0) << k.name << " at " << x << "," << y;
                } else if (above > 1) {
                    EXPECT_EQ(v, 255) << k.name << " at " << x << "," << y;
                }
            }
    }
}

} // namespace
} // namespace vqz::PDF
