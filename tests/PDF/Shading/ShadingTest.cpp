/*
 * Exercises shading objects made from PDF dictionaries and streams: how ShadingType picks the
 * implementation, which entries are needed at construction and which are read only on request, and
 * how colours are evaluated. A Shading handle wraps an implementation built over the SDF object it
 * is given; the tests call through the handle or cast GetImpl() to the concrete class. Most inputs
 * are parsed from text, but where a function has to be a stream the test builds it inside an
 * SDFDoc. Refusals are compared by the text that CaughtException brings back, so a reworded
 * message breaks these tests.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Function/FunctionTestUtil.h"
#include "SDF/Array.h"
#include "PDF/Shading/AxialShading.h"
#include "PDF/Shading/FunctionShading.h"
#include "PDF/Shading/RadialShading.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"

namespace vqz::PDF::testing {
namespace {

const char* kFunction = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";

// ColorSpace and Function are written in every time, so a test of a missing required key has to
// spell out its own dictionary.
std::string ShadingText(const std::string& type, const std::string& extra = "") {
    return "<< /ShadingType " + type + " /ColorSpace /DeviceRGB /Function " + kFunction + " " +
           extra + " >>";
}

TEST(ShadingTest, EveryTypeIsRecognised) {
    // The expected code is ShadingType minus one. A fractional type is cut, not rounded: "2.7"
    // counts as 2 and gives code 1.
    struct {
        const char* type;
        int code;
    } cases[] = {{"1", 0}, {"2", 1}, {"2.7", 1}, {"3", 2}, {"4", 3},
                 {"5", 4}, {"6", 5}, {"7", 6}};
    for (const auto& c : cases) {
        auto obj = ParseObj(ShadingText(c.type));
        Shading sh(obj.get());
        EXPECT_EQ(sh->GetType(), c.code) << c.type;
        // The same pointer comes back, so the shading refers to the parsed dictionary and does not
        // copy it; `obj` is declared first and therefore outlives `sh`.
        EXPECT_EQ(sh->GetSDFObj(), obj.get());
        EXPECT_EQ(sh->GetColorSpace().GetType(), ColorSpace::e_device_rgb);
    }
    // Both neighbours of the range 1 to 7, a negative number, and one too large for a 32-bit
    // integer, which must be refused too and not wrap round to some valid type.
    for (const char* type : {"0", "8", "-1", "99999999999"}) {
        auto obj = ParseObj(ShadingText(type));
        const Caught e = CaughtException([&] { Shd::ShadingImpl::Create(obj.get()); });
        EXPECT_EQ(e.message, "Unknown shading type.") << type;
        EXPECT_EQ(e.function, "vqz::PDF::Shd::ShadingImpl::Create");
    }
    // Required entries: ColorSpace always, Function for types 1 to 3 only.
    auto no_cs = ParseObj("<< /ShadingType 4 >>");
    EXPECT_EQ(CaughtException([&] { Shading sh(no_cs.get()); }).message,
              "The dictionary does not contain required key: ColorSpace");
    auto no_function = ParseObj("<< /ShadingType 2 /ColorSpace /DeviceGray >>");
    EXPECT_EQ(CaughtException([&] { Shading sh(no_function.get()); }).message,
              "The dictionary does not contain required key: Function");
    // Type 6 builds without a Function, and even without a stream or any mesh entries:
    // construction does not ask for the mesh data.
    auto mesh = ParseObj("<< /ShadingType 6 /ColorSpace /DeviceGray >>");
    EXPECT_EQ(Shading(mesh.get())->GetType(), Shd::ShadingImpl::e_coons_shading);
}

TEST(ShadingTest, FunctionsAreOneOrAnArray) {
    auto single = ParseObj(ShadingText("2"));
    auto* axial = static_cast<Shd::AxialShading*>(Shading(single.get()).GetImpl());
    EXPECT_EQ(axial->GetFunctions().GetCount(), 1);
    auto listed = ParseObj(
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Function [/Identity /Identity /Identity] >>");
    Shading radial(listed.get());
    // The static_cast is unchecked, so the ShadingType in the text must be the one that creates
    // the class named here.
    EXPECT_EQ(static_cast<Shd::RadialShading*>(radial.GetImpl())->GetFunctions().GetCount(), 3);
}

TEST(ShadingTest, CommonAttributes) {
    auto plain = ParseObj(ShadingText("2"));
    Shading sh(plain.get());
    EXPECT_FALSE(sh->HasBBox());
    // A missing BBox is not an error: the result is an all-zero rectangle whose null mp_rect tells
    // it from one that was read from the dictionary.
    const Rect none = sh->GetBBox();
    EXPECT_EQ(none.x1 + none.y1 + none.x2 + none.y2, 0);
    EXPECT_EQ(none.mp_rect, nullptr);
    EXPECT_FALSE(sh->HasBackground());
    EXPECT_FALSE(sh->GetAntialias());

    auto full = ParseObj(ShadingText("2", "/BBox [10 20 0 5] /Background [0.1 0.2 0.3] "
                                          "/AntiAlias true"));
    Shading sf(full.get());
    EXPECT_TRUE(sf->HasBBox());
    const Rect box = sf->GetBBox();  // as stored, not normalised
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y1, 20);
    EXPECT_EQ(box.x2, 0);
    EXPECT_EQ(box.y2, 5);
    EXPECT_NE(box.mp_rect, nullptr);
    EXPECT_TRUE(sf->GetAntialias());
    const ColorValue bg = sf->GetBackground();
    // Three numbers were given but the count is 4, because a small colour reports its inline
    // slots. The number of components has to come from the colour space, as AxialColor does below.
    EXPECT_EQ(bg.GetCount(), 4);  // inline storage
    EXPECT_DOUBLE_EQ(bg[2], 0.3);

    // A one-component background suits DeviceGray, not DeviceRGB.
    auto wrong = ParseObj(ShadingText("2", "/Background [0.5]"));
    const Caught e = CaughtException([&] { Shading(wrong.get())->GetBackground(); });
    EXPECT_EQ(e.message, "Invalid background color in shading dictionary");
    EXPECT_EQ(e.condition, "num_components == m_base_cs.GetComponentNum()");
    auto gray = ParseObj(
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Function /Identity /Background [0.5] >>");
    EXPECT_DOUBLE_EQ(Shading(gray.get())->GetBackground()[0], 0.5);
}

TEST(ShadingTest, AxialAndRadialGeometry) {
    // With neither Domain nor Extend present, the parameter runs from 0 to 1 and neither end is
    // extended.
    auto plain_obj = ParseObj(ShadingText("2", "/Coords [1 2 3 4]"));
    Shading plain(plain_obj.get());
    EXPECT_EQ(plain->GetParamStart(), 0.0);
    EXPECT_EQ(plain->GetParamEnd(), 1.0);
    EXPECT_FALSE(plain->IsExtendStart());
    EXPECT_FALSE(plain->IsExtendEnd());
    double x0, y0, r0, x1, y1, r1;
    plain->GetCoords(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<double>({x0, y0, x1, y1}), std::vector<double>({1, 2, 3, 4}));
    EXPECT_EQ(CaughtException([&] { plain->GetCoords(x0, y0, r0, x1, y1, r1); }).message,
              "GetCoords() can't be applied to this shading type");

    auto radial_obj =
        ParseObj(ShadingText("3", "/Coords [0 0 1 5 6 7] /Domain [2 -3] /Extend [true false]"));
    Shading radial(radial_obj.get());
    // Six numbers in the order of the array: centre (0, 0) with radius 1, then centre (5, 6) with
    // radius 7. The overload with four outputs belongs to axial shadings.
    radial->GetCoords(x0, y0, r0, x1, y1, r1);
    EXPECT_EQ(std::vector<double>({x0, y0, r0, x1, y1, r1}),
              std::vector<double>({0, 0, 1, 5, 6, 7}));
    // A falling Domain is handed back as written, 2 then -3, without sorting, so callers cannot
    // assume that start is less than end.
    EXPECT_EQ(radial->GetParamStart(), 2.0);
    EXPECT_EQ(radial->GetParamEnd(), -3.0);
    EXPECT_TRUE(radial->IsExtendStart());
    EXPECT_FALSE(radial->IsExtendEnd());

    // Missing and short arrays fail in the operation that reads them.
    auto short_obj = ParseObj(ShadingText("3", "/Coords [0 0 1 5] /Extend [true] /Domain [0]"));
    Shading broken(short_obj.get());
    // Elements are fetched one at a time: Extend [true] still answers for the start at index 0,
    // and only the question about the end, at index 1, fails.
    EXPECT_TRUE(broken->IsExtendStart());
    const std::string out_of_range = "Array::GetAt - Index is out of range";
    EXPECT_EQ(CaughtException([&] { broken->IsExtendEnd(); }).message, out_of_range);
    EXPECT_EQ(CaughtException([&] { broken->GetParamEnd(); }).message, out_of_range);
    EXPECT_EQ(CaughtException([&] { broken->GetCoords(x0, y0, r0, x1, y1, r1); }).message,
              out_of_range);
    EXPECT_EQ(CaughtException([&] { plain->GetCoords(x0, y0, r0, x1, y1, r1); }).message,
              "GetCoords() can't be applied to this shading type");
    // The same dictionary builds a shading in CommonAttributes without trouble, so the exception
    // comes from GetCoords and not from the constructor.
    auto no_coords = ParseObj(ShadingText("2"));
    EXPECT_EQ(CaughtException([&] { Shading(no_coords.get())->GetCoords(x0, y0, x1, y1); })
                  .message,
              "The dictionary does not contain required key: Coords");
}

// Component j of the colour at t of an axial shading over `functions`.
std::vector<double> AxialColor(const std::string& color_space, const std::string& functions,
                               double t) {
    auto obj = ParseObj("<< /ShadingType 2 /ColorSpace " + color_space +
                        " /Coords [0 0 1 0] /Function " + functions + " >>");
    ColorValue color;
    Shading(obj.get())->GetColor(t, color);
    // Inline colours hold four slots: as many as the space has components.
    const int n = color.IsInline() ? Shading(obj.get())->GetColorSpace().GetComponentNum()
                                   : color.GetCount();
    // Data() is a bare pointer, so n must not pass the slots held. A colour space of more than
    // four components would need a colour that is not inline.
    return std::vector<double>(color.Data(), color.Data() + n);
}

TEST(ShadingTest, ParametricColoursComeFromTheFunctions) {
    // An array of three functions: component j from function j, t unclipped
    // by the shading (each function clamps to its own Domain).
    const std::string three =
        "[<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 2 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]";
    // The functions give 0.5, 0.5 squared = 0.25, and 1 - 0.5 = 0.5. Where C0 and C1 are left out
    // they default to 0 and 1.
    EXPECT_EQ(AxialColor("/DeviceRGB", three, 0.5), std::vector<double>({0.5, 0.25, 0.5}));
    // Each function clamps 2.0 to its upper limit 1, which gives 1, 1 and, for the falling third
    // function, 0.
    EXPECT_EQ(AxialColor("/DeviceRGB", three, 2.0), std::vector<double>({1, 1, 0}));

    // One function of three outputs sizes the colour, whatever it held.
    auto obj = ParseObj(ShadingText("2", "/Coords [0 0 1 0]"));
    ColorValue color;
    // Seven slots are more than fit inline, so the count of 3 afterwards shows that GetColor sets
    // the size itself and leaves nothing of the old one.
    color.Resize(7);
    Shading(obj.get())->GetColor(0.25, color);
    EXPECT_EQ(color.GetCount(), 3);
    EXPECT_EQ(std::vector<double>(color.Data(), color.Data() + 3),
              std::vector<double>({0.25, 0.25, 0.25}));
}

TEST(ShadingTest, MalformedFunctionsStayWithinTheColour) {
    // Too few outputs for DeviceRGB: the components no function gives are 0.
    EXPECT_EQ(AxialColor("/DeviceRGB", "<< /FunctionType 2 /Domain [0 1] /N 1 >>", 0.5),
              std::vector<double>({0.5, 0, 0}));
    EXPECT_EQ(AxialColor("/DeviceRGB", "[/Identity]", 0.5), std::vector<double>({0.5, 0, 0}));
    // Functions of two outputs in an array give their first; two inputs see
    // 0 for the second.
    const std::string two_out = "<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 1] /N 1 >>";
    // At 0.5 each function yields 0.5 and 1. Had a second output spilled into the following slot,
    // a 1 would show up in the result.
    EXPECT_EQ(AxialColor("/DeviceRGB", "[" + two_out + " " + two_out + "]", 0.5),
              std::vector<double>({0.5, 0.5, 0}));
    SDF::SDFDoc doc;
    // A calculator function is a stream, hence the document here. The program computes first + 10
    // * second, so any second input other than 0 stands out: with 0 the result is 0.5, with 0.5 it
    // would be 5.5.
    SDF::Obj* ps = MakeStream(doc, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 10] >>",
                              "{ 10 mul add }");
    SDF::Obj* obj = MakeStream(doc, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] >>", "");
    obj->GetDirectObj()->Put("Function", ps);
    ColorValue color;
    Shading(obj)->GetColor(0.5, color);
    EXPECT_DOUBLE_EQ(color[0], 0.5);
    // More functions than components: each still has its slot.
    const std::vector<double> five = AxialColor(
        "/DeviceRGB", "[/Identity /Identity /Identity /Identity /Identity]", 0.5);
    // An ASSERT, because the next line indexes the fifth element and would read past a shorter
    // vector.
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[4], 0.5);
}

TEST(ShadingTest, FunctionBasedShading) {
    auto plain_obj = ParseObj(ShadingText("1"));
    Shading plain(plain_obj.get());
    double xmin, xmax, ymin, ymax;
    // The outputs are paired by axis, xmin and xmax before ymin and ymax, in the order of the
    // Domain array.
    plain->GetDomain(xmin, xmax, ymin, ymax);
    EXPECT_EQ(std::vector<double>({xmin, xmax, ymin, ymax}), std::vector<double>({0, 1, 0, 1}));
    EXPECT_EQ(plain->GetMatrix(), Common::Matrix2D());

    // A sampled function of two inputs and three outputs: 2 x 2 samples.
    SDF::SDFDoc doc;
    // Four samples of three one-byte outputs make 12 bytes. The length is passed explicitly
    // because the data holds zero bytes, at which a plain C string would end.
    SDF::Obj* sampled = MakeStream(
        doc,
        "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] "
        "/BitsPerSample 8 >>",
        std::string("\x00\x00\xFF\xFF\x00\x00\x00\xFF\x00\xFF\xFF\xFF", 12));
    SDF::Obj* shading = MakeStream(
        doc, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [-1 2 3 4] "
             "/Matrix [2 0 0 2 10 20] >>", "");
    shading->GetDirectObj()->Put("Function", sampled);
    Shading sh(shading);
    sh->GetDomain(xmin, xmax, ymin, ymax);
    EXPECT_EQ(std::vector<double>({xmin, xmax, ymin, ymax}), std::vector<double>({-1, 2, 3, 4}));
    EXPECT_EQ(sh->GetMatrix(), Common::Matrix2D(2, 0, 0, 2, 10, 20));
    ColorValue color;
    // The point has y = 0.75, outside the shading's own Domain of 3 to 4, and the Matrix is not
    // the identity. The colour must still be the function's at exactly this point: GetColor
    // neither clips nor transforms its arguments.
    sh->GetColor(0.25, 0.75, color);
    std::vector<double> expected(3);
    // Eval writes through a raw pointer, so `expected` is sized for all three outputs beforehand.
    // The temporary input vector lives until the end of the full expression, long enough for the
    // call.
    Function(sampled).Eval(std::vector<double>({0.25, 0.75}).data(), expected.data());
    for (int j = 0; j < 3; ++j)
        EXPECT_DOUBLE_EQ(color[j], expected[j]) << j;

    // Four functions on DeviceCMYK: component j from function j.
    SDF::Obj* cmyk = MakeStream(doc, "<< /ShadingType 1 /ColorSpace /DeviceCMYK >>", "");
    auto* list = new SDF::Array();
    // With x = 0.5 and y = 0.25 the programs leave x = 0.5, y = 0.25, (x + y) / 2 = 0.375 and x *
    // y = 0.125. Four different values reveal any mix-up in the order of the components.
    for (const char* program : {"{ pop }", "{ exch pop }", "{ add 2 div }", "{ mul }"})
        list->PushBack(MakeStream(doc, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>",
                                  program));
    cmyk->GetDirectObj()->Put("Function", list);
    Shading(cmyk)->GetColor(0.5, 0.25, color);
    EXPECT_EQ(std::vector<double>(color.Data(), color.Data() + 4),
              std::vector<double>({0.5, 0.25, 0.375, 0.125}));

    // Three numbers instead of four: ymax at index 3 is the one that cannot be read.
    auto short_domain = ParseObj(ShadingText("1", "/Domain [0 1 0]"));
    EXPECT_EQ(CaughtException([&] {
                  Shading(short_domain.get())->GetDomain(xmin, xmax, ymin, ymax);
              }).message,
              "Array::GetAt - Index is out of range");
}

TEST(ShadingTest, OperationsOfOtherKindsAreRefused) {
    auto radial_obj = ParseObj(ShadingText("3"));
    Shading radial(radial_obj.get());
    double a, b, c, d;
    const Caught e = CaughtException([&] { radial->GetCoords(a, b, c, d); });
    EXPECT_EQ(e.message, "GetCoords() can't be applied to this shading type");
    // The refusal is reported from ShadingImpl itself, and its condition is a plain "false": the
    // operation is rejected whatever the dictionary holds.
    EXPECT_EQ(e.function, "vqz::PDF::Shd::ShadingImpl::GetCoords");
    EXPECT_EQ(e.condition, "false");

    auto gouraud_obj = ParseObj("<< /ShadingType 5 /ColorSpace /DeviceGray >>");
    Shading gouraud(gouraud_obj.get());
    EXPECT_EQ(CaughtException([&] { gouraud->GetParamStart(); }).message,
              "GetParamStart() can't be applied to this shading type");
    EXPECT_EQ(CaughtException([&] { gouraud->GetMatrix(); }).message,
              "GetMatrix() can't be applied to this shading type");
    // A type 5 mesh has no parametric colour to evaluate, so the one-argument form is refused
    // before any Function is looked for.
    ColorValue color;
    EXPECT_EQ(CaughtException([&] { gouraud->GetColor(0.5, color); }).message,
              "GetColor() can't be applied to this shading type");
}

TEST(ShadingTest, HandlesShareTheDocumentsShading) {
    SDF::SDFDoc doc;
    SDF::Obj* stream = MakeStream(doc, "<< /ShadingType 7 /ColorSpace /DeviceCMYK >>", "");
    Shading first(stream);
    Shading second(stream);
    // Two handles on one stream share a single implementation, so a change made through either is
    // visible through both.
    EXPECT_EQ(first.GetImpl(), second.GetImpl());
    // A replaced colour space is what later calls see.
    first->SetColorSpace(ColorSpace::CreateDeviceGray());
    EXPECT_EQ(second->GetColorSpace().GetType(), ColorSpace::e_device_gray);
}

} // namespace
} // namespace vqz::PDF::testing
