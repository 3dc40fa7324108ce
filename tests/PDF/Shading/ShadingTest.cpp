#include <string>

#include <gtest/gtest.h>

#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Shading/AxialShading.h"
#include "PDF/Shading/RadialShading.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"

namespace vqz::PDF::testing {
namespace {

const char* kFunction = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";

std::string ShadingText(const std::string& type, const std::string& extra = "") {
    return "<< /ShadingType " + type + " /ColorSpace /DeviceRGB /Function " + kFunction + " " +
           extra + " >>";
}

TEST(ShadingTest, EveryTypeIsRecognised) {
    struct {
        const char* type;
        int code;
    } cases[] = {{"1", 0}, {"2", 1}, {"2.7", 1}, {"3", 2}, {"4", 3},
                 {"5", 4}, {"6", 5}, {"7", 6}};
    for (const auto& c : cases) {
        auto obj = ParseObj(ShadingText(c.type));
        Shading sh(obj.get());
        EXPECT_EQ(sh->GetType(), c.code) << c.type;
        EXPECT_EQ(sh->GetSDFObj(), obj.get());
        EXPECT_EQ(sh->GetColorSpace().GetType(), ColorSpace::e_device_rgb);
    }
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
    EXPECT_EQ(static_cast<Shd::RadialShading*>(radial.GetImpl())->GetFunctions().GetCount(), 3);
}

TEST(ShadingTest, CommonAttributes) {
    auto plain = ParseObj(ShadingText("2"));
    Shading sh(plain.get());
    EXPECT_FALSE(sh->HasBBox());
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

TEST(ShadingTest, OperationsOfOtherKindsAreRefused) {
    auto radial_obj = ParseObj(ShadingText("3"));
    Shading radial(radial_obj.get());
    double a, b, c, d;
    const Caught e = CaughtException([&] { radial->GetCoords(a, b, c, d); });
    EXPECT_EQ(e.message, "GetCoords() can't be applied to this shading type");
    EXPECT_EQ(e.function, "vqz::PDF::Shd::ShadingImpl::GetCoords");
    EXPECT_EQ(e.condition, "false");

    auto gouraud_obj = ParseObj("<< /ShadingType 5 /ColorSpace /DeviceGray >>");
    Shading gouraud(gouraud_obj.get());
    EXPECT_EQ(CaughtException([&] { gouraud->GetParamStart(); }).message,
              "GetParamStart() can't be applied to this shading type");
    EXPECT_EQ(CaughtException([&] { gouraud->GetMatrix(); }).message,
              "GetMatrix() can't be applied to this shading type");
    ColorValue color;
    EXPECT_EQ(CaughtException([&] { gouraud->GetColor(0.5, color); }).message,
              "GetColor() can't be applied to this shading type");
}

TEST(ShadingTest, HandlesShareTheDocumentsShading) {
    SDF::SDFDoc doc;
    SDF::Obj* stream = MakeStream(doc, "<< /ShadingType 7 /ColorSpace /DeviceCMYK >>", "");
    Shading first(stream);
    Shading second(stream);
    EXPECT_EQ(first.GetImpl(), second.GetImpl());
    // A replaced colour space is what later calls see.
    first->SetColorSpace(ColorSpace::CreateDeviceGray());
    EXPECT_EQ(second->GetColorSpace().GetType(), ColorSpace::e_device_gray);
}

} // namespace
} // namespace vqz::PDF::testing
