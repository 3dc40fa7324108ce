/*
 * Draws single colours and short spans through a RenderState into tiny in-memory buffers and
 * checks the resulting bytes. Most tests build a Target, whose zeroed pixels are a transparent
 * backdrop, then turn a colour into premultiplied device bytes with GetBaseColor and write them
 * with CompositeSpan. GetBaseColor also sets the colour class that the overprint rules read, so a
 * test that wants another class sets it afterwards. The plate tests call MapColorToPlates first,
 * which fills the plate list and the values that GetBaseColor then takes. Masks, layers and plate
 * lists are handed over as pointers to locals, and UpdateFastPath has to be called again after a
 * setting changes.
 */
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/PixelSpanWriter.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include "CMS/DefaultProfiles.h"
#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Resource.h"
#include "FakeColorSpaces.h"
#include "PDF/ElementTestUtil.h"
#include "SDF/SDFDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vqz::PDF {
namespace {

// A small output of n bytes per pixel with a state drawing into it.
struct Target {
    // rbuf points into the storage of bytes, and rs is given the address of rbuf. A Target must
    // therefore stay where it was built, and bytes must not be resized once it exists.
    Target(int w, int h, int bpp) : bytes(static_cast<size_t>(w * h * bpp), 0), bpp(bpp)
    {
        rbuf.attach(bytes.data(), static_cast<unsigned>(w), static_cast<unsigned>(h), w * bpp);
        rs.SetTarget(&rbuf, bpp);
    }
    // The address doubles as the pixel's position: CompositeSpan and MaskValueAt get no
    // coordinates, so a test picks mask and layer entries just by the pixel it passes.
    uint8_t* Px(int x, int y) { return rbuf.row_ptr(y) + x * bpp; }
    std::vector<uint8_t> bytes;
    int bpp;
    agg::rendering_buffer rbuf;
    RenderState rs;
};

TEST(RenderState, DeviceColoursFromProcessSpaces)
{
    Target bgra(4, 4, 4);
    DeviceColor out;
    ColorValue scratch;
    // Opacity 0.5 becomes alpha 128, and red is premultiplied by it, so it is 128 too instead of
    // 255. The bytes run blue, green, red, alpha. The return value counts spot colorants, which is
    // 0 for a process space.
    EXPECT_EQ(bgra.rs.GetBaseColor(ColorSpace::CreateDeviceRGB(), ColorValue{1, 0, 0}, scratch, out, 0.5, false, 3),
              0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 128);
    EXPECT_EQ(out[3], 128);
    EXPECT_EQ(bgra.rs.GetColorClass(), e_class_rgb);

    Target cmyka(4, 4, 5);
    // Inks are stored as complements: no ink is 255 and full black is 0. Alpha follows the four
    // inks at index 4 and is not inverted.
    cmyka.rs.GetBaseColor(ColorSpace::CreateDeviceCMYK(), ColorValue{0, 0, 0, 1}, scratch, out, 1.0, false, 3);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(cmyka.rs.GetColorClass(), e_class_cmyk_opm);
    // The class depends on the source space as well as the output. RGB converted to CMYK gets
    // e_class_cmyk, not e_class_cmyk_opm, and so does not keep unpainted inks under overprint mode
    // 1.
    cmyka.rs.GetBaseColor(ColorSpace::CreateDeviceRGB(), ColorValue{1, 1, 1}, scratch, out, 1.0, false, 3);
    EXPECT_EQ(cmyka.rs.GetColorClass(), e_class_cmyk);

    Target gray(4, 4, 2);
    // Process colours are rounded: 0.5 * 255 = 127.5 gives 128. Spot colorants are truncated
    // instead, so the same 0.5 gives 127 there.
    gray.rs.GetBaseColor(ColorSpace::CreateDeviceGray(), ColorValue{0.5}, scratch, out, 1.0, false, 3);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 255);
}

// The built-in RGB profile's bytes, as an ICC-based space's stream holds them.
std::string BuiltInRGBProfile()
{
    auto f = CMS::OpenBuiltInRGBProfile();
    Filters::FilterReader reader(*f);
    std::string out;
    char chunk[4096];
    // A read may return fewer bytes than the chunk holds, so just the bytes received are appended;
    // a read of 0 ends the loop.
    while (const uint64_t got = reader.Read(reinterpret_cast<uint8_t*>(chunk), sizeof chunk))
        out.append(chunk, static_cast<size_t>(got));
    return out;
}

TEST(RenderState, ColoursConvertedTogetherGiveTheRecordsOfEachOne)
{
    // GetBaseColors gives GetBaseColor's records, whether the space converts
    // them together (an ICC-based space with an engine) or one by one, and
    // under a grey soft-mask group's rule.
    Resource::SetColorManagement(0);
    SDF::SDFDoc doc;
    const ColorSpace icc(testing::MakeStream(doc, "<< /N 3 >>", BuiltInRGBProfile()));
    ASSERT_EQ(icc.GetType(), ColorSpace::e_icc);
    std::vector<ColorValue> colours;
    for (int i = 0; i < 200; ++i)
        colours.push_back({i / 199.0, 0.3, (i % 3) / 2.0});
    // Values below 0, above 1 and not a number have no expected bytes here. What counts is that
    // the joint conversion and the single one treat them alike.
    colours.push_back({-1, 2, std::nan("")});
    for (const ColorSpace& cs : {icc, ColorSpace::CreateDeviceRGB()}) {
        for (MaskGroupColors rule : {MaskGroupColors::e_managed, MaskGroupColors::e_gray}) {
            Target t(1, 1, 4);
            // The rule has to be in place before either conversion, since both read it from the
            // same state.
            t.rs.SetMaskGroupColors(rule);
            std::vector<DeviceColor> together(colours.size());
            t.rs.GetBaseColors(cs, colours.data(), static_cast<int>(colours.size()), together.data(), 5);
            for (size_t i = 0; i < colours.size(); ++i) {
                DeviceColor one;
                ColorValue scratch;
                // GetBaseColors takes no opacity, so the single call uses 1.0 to be comparable.
                // The closing 5 has to be the same in both calls.
                t.rs.GetBaseColor(cs, colours[i], scratch, one, 1.0, false, 5);
                EXPECT_EQ(std::vector<uint8_t>(one.Data(), one.Data() + 4),
                          std::vector<uint8_t>(together[i].Data(), together[i].Data() + 4))
                    << "colour " << i;
            }
            EXPECT_EQ(t.rs.GetColorClass(), e_class_rgb);
        }
    }
    // The setting is static and outlives this test, so the tests that run after it in the same
    // process see mode 2, not the 0 used above.
    Resource::SetColorManagement(2);
}

TEST(RenderState, SeparationNoneIsTransparent)
{
    Target t(4, 4, 4);
    // The third argument makes the fake space a None colorant. Its colour comes out with alpha 0,
    // so even a full cover of 255 leaves the pixel as it was.
    FakeCs::FakeSpace none(ColorSpace::e_separation, 1, true);
    DeviceColor out;
    ColorValue scratch;
    t.rs.GetBaseColor(none.cs, ColorValue{1.0}, scratch, out, 1.0, false, 3);
    EXPECT_EQ(out[3], 0);
    t.rs.CompositeSpan(t.Px(0, 0), out.Data(), 255);
    EXPECT_EQ(t.Px(0, 0)[3], 0);
}

TEST(RenderState, SpotColoursBeyondThirtyTwoColorantsAreRefused)
{
    Target t(4, 4, 5);
    t.rs.SetOverprintSimulation(true);
    DeviceColor out;
    ColorValue scratch;
    ColorValue v;
    // One value more than the limit. Both routes to a spot colour must throw: the direct
    // conversion and the mapping to plates.
    v.Resize(33);
    for (int i = 0; i < 33; ++i)
        v[static_cast<size_t>(i)] = 0.5;
    FakeCs::FakeSpace wide(ColorSpace::e_device_n, 33);
    EXPECT_THROW(t.rs.GetBaseColor(wide.cs, v, scratch, out, 1.0, false, 3), Common::Exception);
    std::vector<double> values;
    EXPECT_THROW(t.rs.MapColorToPlates(wide.cs, &v, values), Common::Exception);

    FakeCs::FakeSpace ok(ColorSpace::e_device_n, 32);
    // Exactly 32 colorants are accepted, and their count is returned. The record then holds 32
    // colorant bytes at 0 to 31 and the alpha at index 32, so DeviceColor needs room for 33 bytes.
    EXPECT_EQ(t.rs.GetBaseColor(ok.cs, v, scratch, out, 1.0, false, 3), 32);
    EXPECT_EQ(out[0], 127);  // trunc(0.5 * 255)
    EXPECT_EQ(out[32], 255);
    EXPECT_EQ(t.rs.GetColorClass(), e_class_spot);
}

TEST(RenderState, PremultiplyIntensitiesAndInks)
{
    uint8_t a[4] = {200, 100, 0, 128};
    // The flag says whether the bytes are intensities (true) or inks (false). Intensities are
    // scaled directly: 200 * 128 / 255 gives 100 and 100 * 128 / 255 gives 50.
    RenderState::Premultiply(a, 3, true);
    EXPECT_EQ(a[0], 100);
    EXPECT_EQ(a[1], 50);
    uint8_t b[2] = {55, 128};  // ink byte 55: complement 200 -> 100
    // Inks are scaled through their complement and turned back: 255 - 55 = 200, scaled to 100,
    // stored as 255 - 100 = 155. Scaling the ink byte itself would darken the colour as alpha
    // falls.
    RenderState::Premultiply(b, 1, false);
    EXPECT_EQ(b[0], 155);
    uint8_t c[2] = {55, 0};
    RenderState::Premultiply(c, 1, true);
    EXPECT_EQ(c[0], 0);
}

TEST(RenderState, NormalCompositing)
{
    Target t(4, 1, 4);
    const DeviceColor red = DeviceColor::BGRA(0, 0, 128, 128);
    t.rs.CompositeSpan(t.Px(0, 0), red.Data(), 255);  // transparent backdrop: a copy
    EXPECT_EQ(t.Px(0, 0)[2], 128);
    EXPECT_EQ(t.Px(0, 0)[3], 128);
    const DeviceColor blue = DeviceColor::BGRA(255, 0, 0, 255);
    t.rs.CompositeSpan(t.Px(1, 0), blue.Data(), 255);
    // Half-transparent red over opaque blue: red is 128 + 0, blue is what shows through, and alpha
    // is 128 + 127 = 255, so an opaque backdrop stays opaque.
    t.rs.CompositeSpan(t.Px(1, 0), red.Data(), 255);
    EXPECT_EQ(t.Px(1, 0)[0], 127);  // 255 * (1 - 128/255)
    EXPECT_EQ(t.Px(1, 0)[2], 128);
    EXPECT_EQ(t.Px(1, 0)[3], 255);
    t.rs.CompositeSpan(t.Px(2, 0), blue.Data(), 0);  // no cover: nothing
    EXPECT_EQ(t.Px(2, 0)[3], 0);
    t.rs.SetConstantAlpha(128);
    t.rs.SetContainedAlpha(false);  // the constant alpha multiplies the cover
    // With full cover the effective cover is 255 * 128 / 255 = 128, which scales colour and alpha
    // alike and keeps the pixel premultiplied.
    t.rs.CompositeSpan(t.Px(3, 0), blue.Data(), 255);
    EXPECT_EQ(t.Px(3, 0)[0], 128);
    EXPECT_EQ(t.Px(3, 0)[3], 128);
}

TEST(RenderState, BlendModeMapping)
{
    Target t(1, 1, 4);
    t.rs.SetBlendMode(2);
    EXPECT_EQ(t.rs.GetBlendCode(), e_blend_multiply);
    const BlendFunction f = t.rs.GetBlendFunction();
    // Mode 17 is not a known one. Both the code and the function stay on multiply, so the two
    // never disagree.
    t.rs.SetBlendMode(17);
    EXPECT_EQ(t.rs.GetBlendCode(), e_blend_multiply);
    EXPECT_EQ(t.rs.GetBlendFunction(), f);
    // Luminosity over grey output has no function: pixels over a backdrop are
    // not painted.
    Target g(1, 1, 2);
    g.rs.SetBlendMode(13);
    EXPECT_EQ(g.rs.GetBlendFunction(), nullptr);
    const uint8_t src[2] = {200, 255};
    g.rs.CompositeSpan(g.Px(0, 0), src, 255);  // first write still copies
    EXPECT_EQ(g.Px(0, 0)[0], 200);
    const uint8_t src2[2] = {10, 255};
    // The backdrop now has alpha 255, so the missing function matters: the pixel keeps 200 and 10
    // is dropped.
    g.rs.CompositeSpan(g.Px(0, 0), src2, 255);
    EXPECT_EQ(g.Px(0, 0)[0], 200);
}

TEST(RenderState, OverprintModeOneKeepsUnpaintedInks)
{
    for (int cls : {e_class_cmyk_opm, e_class_cmyk}) {
        Target t(1, 1, 5);
        uint8_t* p = t.Px(0, 0);
        const uint8_t backdrop[5] = {127, 204, 178, 229, 255};  // some ink in every channel
        std::copy(backdrop, backdrop + 5, p);
        t.rs.SetOverprintSimulation(true);
        DeviceColor c;
        ColorValue scratch;
        t.rs.GetBaseColor(ColorSpace::CreateDeviceCMYK(), ColorValue{0, 1, 0, 0}, scratch, c, 1.0, false, 3);
        t.rs.SetOverprint(true);
        t.rs.SetOverprintMode(1);
        // This must come after GetBaseColor, which sets the class itself and would overwrite the
        // one under test.
        t.rs.SetColorClass(cls);  // a shading of the same colour paints as class 16
        t.rs.CompositeSpan(p, c.Data(), 255);
        EXPECT_EQ(p[1], 0) << cls;  // full magenta
        // Magenta is the one ink with a value in the source. With the first class the three empty
        // inks keep the backdrop's bytes; with the other their 255, meaning no ink, replaces them.
        if (cls == e_class_cmyk_opm) {
            EXPECT_EQ(p[0], 127);
            EXPECT_EQ(p[2], 178);
            EXPECT_EQ(p[3], 229);
        } else {
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[2], 255);
            EXPECT_EQ(p[3], 255);
        }
        // Overprint and the colour class last for one fill. FinishFill clears both, so the next
        // fill has to set them again.
        t.rs.FinishFill();
        EXPECT_FALSE(t.rs.GetOverprint());
        EXPECT_EQ(t.rs.GetColorClass(), e_class_rgb);
    }
}

TEST(RenderState, KnockoutReplacesAgainstTheBackdrop)
{
    Target t(2, 1, 4);
    // The knockout buffer has four bytes a pixel like the target, while the group alpha layer has
    // one. Results go to ko, not to the target.
    std::vector<uint8_t> ko(8, 0), group_alpha(2, 0);
    t.rs.SetKnockoutBuffer(ko.data());
    t.rs.SetGroupAlphaLayer(group_alpha.data());
    const DeviceColor a = DeviceColor::BGRA(255, 0, 0, 255);
    const DeviceColor b = DeviceColor::BGRA(0, 0, 255, 255);
    t.rs.CompositeSpan(t.Px(0, 0), a.Data(), 255);
    t.rs.CompositeSpan(t.Px(0, 0), b.Data(), 255);
    EXPECT_EQ(ko[0], 0);
    EXPECT_EQ(ko[2], 255);
    EXPECT_EQ(ko[3], 255);
    EXPECT_EQ(t.Px(0, 0)[3], 0);  // the group buffer is only read
    t.rs.CompositeSpan(t.Px(1, 0), a.Data(), 255);
    // At cover 128 the second colour replaces about half of the first: blue 255 * 127 / 255 = 127,
    // red 255 * 128 / 255 = 128. Alpha stays 255 because both colours are opaque.
    t.rs.CompositeSpan(t.Px(1, 0), b.Data(), 128);
    EXPECT_NEAR(ko[4], 127, 1);
    EXPECT_NEAR(ko[6], 128, 1);
    EXPECT_EQ(ko[7], 255);
}

TEST(RenderState, ChildShapeLayerScalesKnockoutComposition)
{
    Target t(2, 1, 4);
    std::vector<uint8_t> ko(8, 0), group_alpha(2, 0);
    const uint8_t child[2] = {0, 128};
    t.rs.SetKnockoutBuffer(ko.data());
    t.rs.SetGroupAlphaLayer(group_alpha.data());
    // One shape byte for each of the two pixels: 0 means the child group did not touch the pixel,
    // so nothing may reach ko there, and 128 means it covered half of it.
    t.rs.SetChildShapeLayer(child, 0, 0, 2, 1);
    const DeviceColor c = DeviceColor::BGRA(0, 0, 64, 64);  // a pixel at half shape
    t.rs.CompositeSpan(t.Px(0, 0), c.Data(), 255);
    EXPECT_EQ(ko[3], 0);
    t.rs.CompositeSpan(t.Px(1, 0), c.Data(), 255);
    // Bytes divided by 128/255 (127 each), then composed at coverage 128.
    EXPECT_NEAR(ko[6], 64, 1);
    EXPECT_NEAR(ko[7], 64, 1);
}

TEST(RenderState, SoftMaskAndOutsideValue)
{
    Target t(3, 1, 4);
    const uint8_t mask[2] = {0, 128};
    // The last argument is the value used for pixels the mask does not reach. Here it is 255, so
    // the third pixel is painted in full; 0 would hide it.
    t.rs.SetMask(mask, 0, 0, 2, 2, 1, 255);
    const DeviceColor c = DeviceColor::BGRA(255, 255, 255, 255);
    t.rs.CompositeSpan(t.Px(0, 0), c.Data(), 255);
    t.rs.CompositeSpan(t.Px(1, 0), c.Data(), 255);
    t.rs.CompositeSpan(t.Px(2, 0), c.Data(), 255);  // outside the mask
    EXPECT_EQ(t.Px(0, 0)[3], 0);
    EXPECT_EQ(t.Px(1, 0)[3], 128);
    EXPECT_EQ(t.Px(2, 0)[3], 255);
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(2, 0)), 255);
}

TEST(RenderState, PushPopRestoreAndGuard)
{
    Target t(1, 1, 4);
    EXPECT_THROW(t.rs.Pop(), Common::Exception);
    t.rs.SetConstantAlpha(100);
    uint8_t layer = 0;
    t.rs.Push();
    t.rs.SetConstantAlpha(7);
    t.rs.SetGroupAlphaLayer(&layer);
    // Five bytes a pixel move the alpha to index 4. Pop must bring back index 3 along with the
    // alpha value and the layer, or later writes would address the wrong byte.
    t.rs.SetTarget(&t.rbuf, 5);
    t.rs.Pop();
    EXPECT_EQ(t.rs.GetConstantAlpha(), 100);
    EXPECT_EQ(t.rs.GetGroupAlphaLayer(), nullptr);
    EXPECT_EQ(t.rs.GetAlphaIndex(), 3);
    {
        RenderStateGuard guard(t.rs);
        t.rs.Push();
        // The guard is armed once the Push has happened. When the block ends it pops that level,
        // which turns the alpha from 1 back to 100 and leaves the stack empty.
        guard.Arm();
        t.rs.SetConstantAlpha(1);
    }
    EXPECT_EQ(t.rs.GetConstantAlpha(), 100);
    EXPECT_EQ(t.rs.StackDepth(), 0u);
}

TEST(RenderState, PushPopRestoreTheMaskPlacement)
{
    // A mask over pixels 1..2 (offset -1); a nested one of another size and
    // place is installed and popped: the outer mask reads as before.
    Target t(4, 1, 4);
    const uint8_t outer[2] = {10, 20};
    const uint8_t inner[16] = {1, 2, 3, 4};
    // The offset is added to the pixel's position: pixel 1 reads outer[1 - 1] = 10 and pixel 2
    // reads 20. Pixels 0 and 3 fall outside and read 99.
    t.rs.SetMask(outer, -1, 0, 2, 2, 1, 99);
    t.rs.Push();
    t.rs.SetMask(inner, 0, 0, 4, 16, 1, 7);
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(3, 0)), 4);
    t.rs.Pop();
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(0, 0)), 99);
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(1, 0)), 10);
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(2, 0)), 20);
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(3, 0)), 99);

    // And the other way: no mask outside, one inside.
    t.rs.SetMask(nullptr, 0, 0, 0, 0, 0, 255);
    t.rs.Push();
    t.rs.SetMask(inner, 0, 0, 4, 16, 1, 7);
    t.rs.Pop();
    EXPECT_EQ(t.rs.MaskValueAt(t.Px(3, 0)), 255);
    EXPECT_EQ(t.rs.StackDepth(), 0u);
}

TEST(RenderState, FastPathCopiesOnlyOpaqueFullCover)
{
    Target t(3, 1, 4);
    PixFmt pf(t.rbuf, 4, t.rs);
    // The fast path is a decision stored in the state, worked out from the settings in force at
    // this call.
    t.rs.UpdateFastPath(true);
    EXPECT_TRUE(t.rs.IsFastPath());
    // A backdrop with alpha: an opaque full-cover colour replaces it outright.
    for (int x = 0; x < 3; ++x) {
        uint8_t* p = t.Px(x, 0);
        p[0] = 255;
        p[3] = 255;
    }
    DeviceColor colors[3] = {DeviceColor::BGRA(10, 20, 30, 255), DeviceColor::BGRA(10, 20, 30, 254),
                             DeviceColor::BGRA(10, 20, 30, 255)};
    const uint8_t covers[3] = {255, 255, 254};
    pf.BlendColorHSpan(0, 0, 3, colors, covers, 255);
    EXPECT_EQ(t.Px(0, 0)[0], 10);
    EXPECT_EQ(t.Px(0, 0)[3], 255);
    // Source alpha 254 lets 1/255 of the backdrop through: 10 + 255 / 255 = 11. The next pixel
    // reaches 11 by its cover of 254 instead. A plain copy would give 10, so the 11 shows that
    // neither was copied.
    EXPECT_EQ(t.Px(1, 0)[0], 11);  // composited over the backdrop
    EXPECT_EQ(t.Px(2, 0)[0], 11);

    uint8_t mask_byte = 255;
    // Having a mask is enough to rule out the plain copy, even when its byte is 255. The flag is
    // refreshed by the next call to UpdateFastPath.
    t.rs.SetMask(&mask_byte, 0, 0, 1, 1, 1, 0);
    t.rs.UpdateFastPath(true);
    EXPECT_FALSE(t.rs.IsFastPath());
}

TEST(RenderState, SpansUnderASoftMaskGiveThePixelByPixelBytes)
{
    // Runs written through BlendPixelSpan with the masked fast path give
    // what compositing each pixel gives: over backdrops of every alpha, for
    // sources of every alpha with and without an alpha byte, inside the mask
    // and outside it (to the left, right, above and below).
    constexpr int kW = 40, kH = 4;
    uint32_t seed = 12345;
    // A fixed seed makes each run draw the same numbers. The unsigned product wraps by definition,
    // and the shift keeps the top eight bits, so the result is 0 to 255.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    std::vector<uint8_t> backdrop(kW * kH * 4);
    for (size_t i = 0; i < backdrop.size(); i += 4) {
        // i advances by 4, so i % 12 runs through 0, 4 and 8: one transparent pixel, one opaque
        // one and one of random alpha, in turn.
        const uint8_t a = static_cast<uint8_t>(i % 12 == 0 ? 0 : i % 12 == 4 ? 255 : next());
        for (int k = 0; k < 3; ++k)
            backdrop[i + k] = static_cast<uint8_t>(next() * a / 255);  // premultiplied
        backdrop[i + 3] = a;
    }
    std::vector<uint8_t> mask(30 * 2);
    for (auto& m : mask)
        m = static_cast<uint8_t>(next() % 3 == 0 ? 255 : next() % 3 == 0 ? 0 : next());
    for (int bytes : {4, 3}) {
        std::vector<uint8_t> src(kW * bytes);
        for (size_t i = 0; i < src.size(); i += bytes) {
            // Neither 4 nor 3 shares a factor with 5, so in any five neighbouring pixels one is
            // transparent and one opaque. With three bytes the colours are still scaled by a, but
            // a itself is not stored.
            const uint8_t a = static_cast<uint8_t>(i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : next());
            for (int k = 0; k < 3; ++k)
                src[i + k] = static_cast<uint8_t>(next() * a / 255);
            if (bytes == 4)
                src[i + 3] = a;
        }
        Target fast(kW, kH, 4), slow(kW, kH, 4);
        for (Target* t : {&fast, &slow}) {
            // Both vectors have the same size, so the assignment reuses the storage and rbuf still
            // points at the live pixels.
            t->bytes = backdrop;
            // The mask covers columns 3 to 32 and rows 1 and 2 of the 40 x 4 output. That leaves
            // columns on both sides and a row above and below, where 77 applies.
            t->rs.SetMask(mask.data(), -3, -1, 30, 30, 2, 77);
        }
        // The two targets differ in this call alone. The slow one never has its fast path updated,
        // so it composites pixel by pixel and serves as the reference.
        fast.rs.UpdateFastPath(true);
        ASSERT_TRUE(fast.rs.IsFastNormalMasked());
        ASSERT_FALSE(slow.rs.IsFastNormalMasked());
        for (int y = 0; y < kH; ++y) {
            BlendPixelSpan(fast.rs, 0, y, kW, src.data(), bytes);
            BlendPixelSpan(slow.rs, 0, y, kW, src.data(), bytes);
        }
        EXPECT_EQ(fast.bytes, slow.bytes) << bytes << " bytes a source pixel";
    }
    // Anything else in force goes pixel by pixel.
    Target t(2, 1, 4);
    t.rs.SetMask(mask.data(), 0, 0, 2, 2, 1, 0);
    t.rs.SetShapeFlag(true);
    t.rs.UpdateFastPath(true);
    EXPECT_FALSE(t.rs.IsFastNormalMasked());
}

TEST(RenderState, FlatteningMarksSoftMaskedCandidate)
{
    // The two values lie on either side of the limit: a candidate seen through a mask value of 199
    // is marked 252, while 200 leaves its mark at 1.
    for (uint8_t mask_value : {uint8_t(199), uint8_t(200)}) {
        Target t(1, 1, 4);
        std::vector<int32_t> ids(1, -1);
        std::vector<uint8_t> pixel_bytes(1, 0), marks(4, 0);
        std::vector<uint32_t> painted(4, 0), covered(4, 0);
        std::map<int32_t, std::set<int32_t>> relations;
        marks[0] = 1;
        RenderState::Flattening f;
        // The id map and the pixel bytes have one entry for each pixel. Marks, painted and covered
        // are indexed by element id and must hold id_capacity entries, here 4.
        f.id_map = ids.data();
        f.pixel_bytes = pixel_bytes.data();
        f.marks = marks.data();
        f.painted = painted.data();
        f.covered = covered.data();
        f.id_capacity = 4;
        f.relations = &relations;
        // Limits this high cannot be reached by one pixel, so any change of the mark comes from
        // the mask.
        f.covered_ratio_limit = 1e9;
        f.covered_count_limit = 1e9;
        t.rs.SetFlattening(f);
        t.rs.SetMask(&mask_value, 0, 0, 1, 1, 1, 255);
        t.rs.SetCurrentElement(0);
        const DeviceColor c = DeviceColor::BGRA(0, 0, 255, 255);
        t.rs.CompositeSpan(t.Px(0, 0), c.Data(), 255);
        EXPECT_EQ(marks[0], mask_value == 199 ? 252 : 1);
        EXPECT_EQ(ids[0], 0);

        // A non-candidate painting with source alpha 50 changes no count.
        marks[1] = 0;
        // The mask is removed so that the source alpha of 50 is the one thing that makes this
        // paint faint. The counts of both the element below and the painting one stay at 0.
        t.rs.SetMask(nullptr, 0, 0, 0, 0, 0, 0);
        t.rs.SetCurrentElement(1);
        const DeviceColor faint = DeviceColor::BGRA(0, 0, 50, 50);
        t.rs.CompositeSpan(t.Px(0, 0), faint.Data(), 255);
        EXPECT_EQ(covered[0], 0u);
        EXPECT_EQ(painted[1], 0u);
    }
}

} // namespace
} // namespace vqz::PDF

namespace vqz::PDF {
namespace {

std::string SpotName(const ColorSpace&, int index)
{
    return index == 0 ? "Gold" : index == 1 ? "None" : "Silver";
}

TEST(RenderStatePlates, SeparationUnderOverprintPaintsItsPlate)
{
    Target t(2, 1, 5);
    t.rs.SetOverprintSimulation(true);
    // The fake space has no colorant names of its own, so they come from this function. It has to
    // be set before MapColorToPlates, which looks plates up by name.
    t.rs.SetColorantNameSource(SpotName);
    FakeCs::FakeSpace sep(ColorSpace::e_separation, 1);
    std::vector<double> values;
    const ColorValue tint{0.5};
    ASSERT_EQ(t.rs.MapColorToPlates(sep.cs, &tint, values), 1);
    EXPECT_FALSE(t.rs.GetSkipFlag());
    ASSERT_EQ(t.rs.GetPlateList()->size(), 1u);
    const PlateRecord& gold = *(*t.rs.GetPlateList())[0];
    EXPECT_EQ(gold.name, "Gold");
    EXPECT_EQ(gold.type, -1);
    // A plate holds one byte a pixel, hence 2 for the 2 x 1 output. The type is -1 for a spot
    // plate.
    ASSERT_EQ(gold.tint.size(), 2u);

    DeviceColor c;
    ColorValue scratch;
    // The mapped values and their count go in here, so the colour's bytes follow the order of the
    // plates, not that of the space's components.
    EXPECT_EQ(t.rs.GetBaseColor(sep.cs, tint, scratch, c, 1.0, true, 3, values.data(), 1), 1);
    EXPECT_EQ(t.rs.GetColorClass(), e_class_spot);
    EXPECT_EQ(t.rs.GetSpotCount(), 1);
    // The ink goes to the plate as trunc(0.5 * 255) = 127. The output pixel gets the alpha, with
    // its process inks at 255, meaning none.
    t.rs.CompositeSpan(t.Px(0, 0), c.Data(), 255);
    EXPECT_EQ(gold.tint[0], 127);  // the ink lands on the plate
    EXPECT_EQ(t.Px(0, 0)[4], 255);
    EXPECT_EQ(t.Px(0, 0)[0], 255);  // no process ink
    t.rs.FinishFill();
    EXPECT_TRUE(t.rs.GetSkipFlag());

    // A DeviceN colour whose only colorants are None paints nothing.
    auto none_only = [](const ColorSpace&, int) { return std::string("None"); };
    t.rs.SetColorantNameSource(none_only);
    FakeCs::FakeSpace devn(ColorSpace::e_device_n, 2);
    const ColorValue two{1.0, 1.0};
    // No plate was selected, so the count is 0 and the skip flag is on. The composition below then
    // leaves the pixel's alpha at 0.
    EXPECT_EQ(t.rs.MapColorToPlates(devn.cs, &two, values), 0);
    EXPECT_TRUE(t.rs.GetSkipFlag());
    t.rs.GetBaseColor(devn.cs, two, scratch, c, 1.0, true, 3);
    t.rs.CompositeSpan(t.Px(1, 0), c.Data(), 255);
    EXPECT_EQ(t.Px(1, 0)[4], 0);
}

TEST(RenderStatePlates, AGroupsPlateListStartsWithUnpreparedTables)
{
    // A spot plate painted and its tables prepared for RGB; switching to a
    // group's own list, and back, marks the tables as not prepared: no plate
    // contributes until they are prepared again.
    Target t(1, 1, 4);
    FakeCs::FakeSpace sep(ColorSpace::e_separation, 1);
    PlateList* page_plates = t.rs.GetPlateList();
    // The list is empty at first, so the lookup adds the plate and returns its index. The
    // reference is to the record the list points to.
    PlateRecord& gold = *(*page_plates)[t.rs.FindSpotPlate("Gold", sep.cs, 0)];
    ASSERT_EQ(gold.tint.size(), 1u);
    gold.tint[0] = 255;
    EXPECT_EQ(t.rs.GetPlateTableMode(), -1);
    ASSERT_TRUE(t.rs.PreparePlateTables(3));
    EXPECT_EQ(t.rs.GetPlateTableMode(), 3);
    uint8_t c[4];
    EXPECT_TRUE(t.rs.ComposePlatesPixel(c, 0, 255));

    PlateList group_plates;
    t.rs.BeginPlateList(&group_plates);
    EXPECT_EQ(t.rs.GetPlateList(), &group_plates);
    EXPECT_EQ(t.rs.GetPlateTableMode(), -1);
    t.rs.BeginPlateList(page_plates);
    // The plate still holds its ink of 255, yet nothing is composed: going back to a list does not
    // bring back its tables. PreparePlateTables has to run after each BeginPlateList.
    EXPECT_FALSE(t.rs.ComposePlatesPixel(c, 0, 255));
    EXPECT_TRUE(t.rs.PreparePlateTables(3));
    EXPECT_TRUE(t.rs.ComposePlatesPixel(c, 0, 255));
}

TEST(RenderStatePlates, PlatesAreNamedByTheColourSpaces)
{
    // Real Separation and DeviceN spaces give their own colorant names: a
    // process colorant selects its process plate, the others spot plates.
    Target t(2, 1, 5);
    t.rs.SetOverprintSimulation(true);
    SDF::SDFDoc doc;
    const ColorSpace gold(testing::AddObj(doc, "[/Separation /Gold /DeviceCMYK /Identity]"));
    const ColorSpace devn(testing::AddObj(doc, "[/DeviceN [/Cyan /Gold /None] /DeviceCMYK /Identity]"));
    std::vector<double> values;
    const ColorValue tint{0.5};
    ASSERT_EQ(t.rs.MapColorToPlates(gold, &tint, values), 1);
    ASSERT_EQ(t.rs.GetPlateList()->size(), 1u);
    EXPECT_EQ((*t.rs.GetPlateList())[0]->name, "Gold");

    const ColorValue three{0.1, 0.2, 0.3};
    // Gold is found again and not added twice, so Cyan becomes the second plate. The values keep
    // the colorant order of the space, with 0.3 left out because it belongs to None.
    ASSERT_EQ(t.rs.MapColorToPlates(devn, &three, values), 2);  // None selects nothing
    EXPECT_EQ(values, (std::vector<double>{0.1, 0.2}));
    ASSERT_EQ(t.rs.GetPlateList()->size(), 2u);
    EXPECT_EQ((*t.rs.GetPlateList())[1]->name, "Cyan");
    EXPECT_EQ((*t.rs.GetPlateList())[1]->type, 0);

    // An Indexed colour over a Separation maps the tint of its palette entry.
    const ColorSpace indexed(testing::AddObj(doc, "[/Indexed [/Separation /Gold /DeviceCMYK /Identity] 1 <00FF>]"));
    const ColorValue index{1};
    ASSERT_EQ(t.rs.MapColorToPlates(indexed, &index, values), 1);
    EXPECT_EQ(values, (std::vector<double>{1.0}));

    // A space of another family has no colorant names.
    FakeCs::FakeSpace fake(ColorSpace::e_separation, 1);
    // The fake claims to be a Separation, but no name source is set on this state, so there is no
    // name to find a plate by and the call throws.
    EXPECT_THROW(t.rs.MapColorToPlates(fake.cs, nullptr, values), Common::Exception);
}

} // namespace
} // namespace vqz::PDF

namespace vqz::PDF {
namespace {

TEST(RenderStatePlates, PlateBuffersFollowTheOutputSize)
{
    Target t(3, 2, 5);
    t.rs.SetOverprintSimulation(true);
    t.rs.SetColorantNameSource(SpotName);
    FakeCs::FakeSpace sep(ColorSpace::e_separation, 1);
    std::vector<double> values;
    // A null colour is allowed here: the plate is still created, at the size of the output.
    t.rs.MapColorToPlates(sep.cs, nullptr, values);
    PlateRecord& gold = *(*t.rs.GetPlateList())[0];
    gold.tint = {1, 2, 3, 4, 5, 6};
    // Pixels keep their coordinates. The rows 1 2 3 and 4 5 6 are cut to 1 2 and 4 5, and the new
    // third row is 0, meaning no ink. Copying the bytes straight through would shift the second
    // row.
    t.rs.ResizePlates(2, 3);
    EXPECT_EQ(gold.tint, (std::vector<uint8_t>{1, 2, 4, 5, 0, 0}));
}

TEST(RenderStatePlates, CopiesForWorkerThreadsShareTargetSettingsAndPlates)
{
    Target t(2, 1, 4);
    t.rs.SetOverprintSimulation(true);
    t.rs.SetColorantNameSource(SpotName);
    FakeCs::FakeSpace sep(ColorSpace::e_separation, 1);
    std::vector<double> values;
    t.rs.MapColorToPlates(sep.cs, nullptr, values);
    t.rs.SetConstantAlpha(128);
    t.rs.SetContainedAlpha(false);
    // The copy takes over the settings made so far and points to the same target and plate list.
    // Threads that use such copies therefore have to write to different pixels, as the two calls
    // below do.
    RenderState copy(t.rs);
    EXPECT_EQ(copy.GetTarget(), t.rs.GetTarget());
    EXPECT_EQ(copy.GetPlateList(), t.rs.GetPlateList());
    EXPECT_EQ(copy.GetConstantAlpha(), 128);
    // Both composite the same way into their own pixel.
    const DeviceColor blue = DeviceColor::BGRA(255, 0, 0, 255);
    t.rs.CompositeSpan(t.Px(0, 0), blue.Data(), 255);
    copy.CompositeSpan(t.Px(1, 0), blue.Data(), 255);
    EXPECT_EQ(std::vector<uint8_t>(t.Px(0, 0), t.Px(0, 0) + 4), std::vector<uint8_t>(t.Px(1, 0), t.Px(1, 0) + 4));
}

} // namespace
} // namespace vqz::PDF
