// Separation and DeviceN spaces: tint transforms (counted), the All colorant,
// colorant mixing, the CMYK channel maps and the colorant limit.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorTestUtil.h"
#include "PDF/Color/DeviceN.h"
#include "PDF/Function/FunctionImpl.h"
#include "SDF/Obj.h"
#include "SDF/ResourceHandle.h"

namespace vqz::PDF {
namespace {

using namespace testing;

// A tint transform that counts its evaluations: every output is the sum of
// the inputs, limited to 1.
class CountingFunction : public FunctionImpl {
public:
    CountingFunction(SDF::Obj* obj, int inputs, int outputs, int type)
        : FunctionImpl(obj, inputs, outputs), type(type) {}
    int GetType() const override { return type; }
    void Eval(const double* in, double* out) const override {
        ++calls;
        double sum = 0;
        for (int i = 0; i < m_input_sz; ++i) sum += in[i];
        for (int j = 0; j < m_output_sz; ++j) out[j] = sum > 1 ? 1 : sum;
    }
    mutable int calls = 0;
    int type;
};

// Objects of a document whose object `fn` is cached as a counting function,
// so that spaces naming it evaluate through the counter. Add the spaces, then
// Open, then take them.
struct Counted : ObjectDoc {
    int fn;
    CountingFunction* counter = nullptr;
    SDF::ResourceHandle hold;
    int inputs, outputs, type;

    Counted(int in, int out, int type = FunctionImpl::e_exponential) : inputs(in), outputs(out), type(type) {
        fn = Add("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    }
    std::string FnRef() const { return Ref(fn); }
    // [before fn after] as a new object.
    int Add3(const std::string& before, const std::string& after = "") {
        return Add("[" + before + " " + FnRef() + " " + after + "]");
    }
    void Open() {
        counter = new CountingFunction(Get(fn), inputs, outputs, type);
        EXPECT_TRUE(hold.Attach(counter));
    }
};

TEST(SeparationColor, ThroughTheTintTransformAndAll) {
    EngineKind none(2);
    Counted c(1, 4);
    const int gold_n = c.Add3("/Separation /Gold /DeviceCMYK");
    const int all_n = c.Add3("/Separation /All /DeviceCMYK");
    const int none_n = c.Add3("/Separation /None /DeviceGray");
    c.Open();
    const ColorSpace gold = c.Space(gold_n);
    ASSERT_EQ(gold.GetType(), ColorSpace::e_separation);
    EXPECT_EQ(gold.GetComponentNum(), 1);
    EXPECT_EQ(gold.GetColorantName(0), "Gold");
    EXPECT_FALSE(gold.IsNone());
    EXPECT_FALSE(gold.GetImpl()->IsAll());
    EXPECT_EQ(gold.GetTintFunction().GetImpl(), c.counter);
    EXPECT_EQ(gold.GetAlternateColorSpace().GetType(), ColorSpace::e_device_cmyk);
    ExpectNear(Convert(gold, e_to_cmyk, {0.25}), {0.25, 0.25, 0.25, 0.25}, 1e-12, "tint");
    EXPECT_EQ(c.counter->calls, 1);

    const ColorSpace all = c.Space(all_n);
    EXPECT_TRUE(all.GetImpl()->IsAll());
    ExpectNear(Convert(all, e_to_gray, {0.3}), {0.7}, 1e-12, "all grey");
    ExpectNear(Convert(all, e_to_rgb, {0.3}), {0.7, 0.7, 0.7}, 1e-12, "all rgb");
    ExpectNear(Convert(all, e_to_cmyk, {0.3}), {0.3, 0.3, 0.3, 0.3}, 1e-12, "all cmyk");
    EXPECT_EQ(c.counter->calls, 1);  // All never evaluates

    const ColorSpace none_space = c.Space(none_n);
    EXPECT_TRUE(none_space.IsNone());
    Convert(none_space, e_to_rgb, {0.5});
    EXPECT_EQ(c.counter->calls, 2);

    // A row of one tint repeated converts once per run.
    c.counter->calls = 0;
    const auto row = ConvertRow(gold, e_to_rgb, {255, 255, 255, 0, 0, 255}, 6);
    EXPECT_EQ(c.counter->calls, 3);
    EXPECT_EQ(row[0], row[3]);
    EXPECT_EQ(row[15], row[0]);
    EXPECT_EQ(row[9], 255);  // tint 0: no ink
}

TEST(SeparationColor, TransformsWithOtherCardinalities) {
    EngineKind none(2);
    // A transform of two inputs sees the second as 0; one of a single output
    // into an RGB alternate leaves the others 0.
    Counted c(2, 1);
    const int sep_n = c.Add3("/Separation /Gold /DeviceRGB");
    c.Open();
    const ColorSpace sep = c.Space(sep_n);
    ExpectNear(Convert(sep, e_to_rgb, {0.4}), {0.4, 0, 0}, 1e-12, "padded");

    // The null object as tint transform: only All converts.
    SDF::SDFDoc doc;
    const ColorSpace all = SpaceOf(doc, "[/Separation /All /DeviceGray null]");
    ExpectNear(Convert(all, e_to_gray, {1}), {0}, 1e-12, "all");
    const ColorSpace spot = SpaceOf(doc, "[/Separation /Spot /DeviceGray null]");
    EXPECT_THROW(Convert(spot, e_to_gray, {1}), Common::Exception);
    EXPECT_THROW(SpaceOf(doc, "[/Separation /Spot /DeviceGray]"), Common::Exception);
    EXPECT_THROW(SpaceOf(doc, "[/Separation (Spot) /DeviceGray /Identity]"), Common::Exception);
}

TEST(SeparationColor, CalculatorTransformsRememberTheirTints) {
    EngineKind none(2);
    // A one-input calculator transform evaluates each exact tint once while
    // it stays in its table; other function types evaluate every time.
    Counted c(1, 4, FunctionImpl::e_postscript);
    const int sep_n = c.Add3("/Separation /Gold /DeviceCMYK");
    c.Open();
    const ColorSpace sep = c.Space(sep_n);
    for (int round = 0; round < 2; ++round)
        for (double t : {0.25, 0.5, 0.25 + 1e-15})
            ExpectNear(Convert(sep, e_to_cmyk, {t}), {t, t, t, t}, 0, "tint");
    EXPECT_EQ(c.counter->calls, 3);
    // Many tints evict each other, yet every result stays its own.
    for (int i = 0; i < 5000; ++i) {
        const double t = i / 4999.0;
        ExpectNear(Convert(sep, e_to_cmyk, {t}), {t, t, t, t}, 0, "many tints");
    }
    ExpectNear(Convert(sep, e_to_cmyk, {0.5}), {0.5, 0.5, 0.5, 0.5}, 0, "again");

    Counted plain(1, 4);
    const int plain_n = plain.Add3("/Separation /Gold /DeviceCMYK");
    plain.Open();
    const ColorSpace plain_sep = plain.Space(plain_n);
    for (int round = 0; round < 2; ++round)
        Convert(plain_sep, e_to_cmyk, {0.25});
    EXPECT_EQ(plain.counter->calls, 2);
}

TEST(SpotColor, ChannelMaps) {
    SDF::SDFDoc doc;
    const ColorSpace magenta = SpaceOf(doc, "[/Separation /Magenta /DeviceCMYK /Identity]");
    const int32_t* cmyk = magenta.GetCmykChannelMap();
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(std::vector<int32_t>(cmyk, cmyk + 4), (std::vector<int32_t>{0, 1, 0, 0}));
    ASSERT_NE(magenta.GetChannelCmykMap(), nullptr);
    EXPECT_EQ(*magenta.GetChannelCmykMap(), 1);
    const ColorSpace gold = SpaceOf(doc, "[/Separation /Gold /DeviceCMYK /Identity]");
    EXPECT_EQ(gold.GetCmykChannelMap(), nullptr);
    EXPECT_EQ(gold.GetChannelCmykMap(), nullptr);

    const ColorSpace devn = SpaceOf(doc, "[/DeviceN [/Black /Spot /Cyan] /DeviceCMYK /Identity]");
    cmyk = devn.GetCmykChannelMap();
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(std::vector<int32_t>(cmyk, cmyk + 4), (std::vector<int32_t>{3, 0, 0, 1}));
    const int32_t* channels = devn.GetChannelCmykMap();
    EXPECT_EQ(std::vector<int32_t>(channels, channels + 3), (std::vector<int32_t>{3, -1, 0}));
    EXPECT_EQ(devn.GetColorantName(1), "Spot");
    const ColorSpace spots = SpaceOf(doc, "[/DeviceN [/Gold /Silver] /DeviceGray /Identity]");
    EXPECT_EQ(spots.GetCmykChannelMap(), nullptr);
    EXPECT_EQ(spots.GetChannelCmykMap(), nullptr);

    // Asked from several threads at once, the maps are made once.
    const ColorSpace fresh = SpaceOf(doc, "[/DeviceN [/Yellow /Magenta] /DeviceCMYK /Identity]");
    std::vector<const int32_t*> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = fresh.GetChannelCmykMap(); });
    for (auto& t : threads) t.join();
    for (const int32_t* s : seen) {
        ASSERT_EQ(s, seen[0]);
        EXPECT_EQ(s[0], 2);
        EXPECT_EQ(s[1], 1);
    }
}

TEST(DeviceNColor, ColorantLimitAndNone) {
    SDF::SDFDoc doc;
    auto names = [](int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += " /C" + std::to_string(i);
        return s + "]";
    };
    const ColorSpace wide = SpaceOf(doc, "[/DeviceN " + names(32) + " /DeviceGray /Identity]");
    EXPECT_EQ(wide.GetComponentNum(), 32);
    const auto e = Thrown([&] { SpaceOf(doc, "[/DeviceN " + names(33) + " /DeviceGray /Identity]"); });
    EXPECT_EQ(e.GetMessage(), "Corrupt DeviceN ColorSpace - too many channels");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Color::DeviceN::DeviceN");

    EXPECT_TRUE(SpaceOf(doc, "[/DeviceN [/None /None] /DeviceGray /Identity]").IsNone());
    EXPECT_TRUE(SpaceOf(doc, "[/DeviceN [/None 5] /DeviceGray /Identity]").IsNone());
    EXPECT_FALSE(SpaceOf(doc, "[/DeviceN [/None /Gold] /DeviceGray /Identity]").IsNone());
    EXPECT_FALSE(SpaceOf(doc, "[/DeviceN [] /DeviceGray /Identity]").IsNone());
    EXPECT_THROW(SpaceOf(doc, "[/DeviceN [/A] /DeviceGray /Identity]").GetTintFunction(),
                 Common::Exception);

    // A 32-colorant colour set with one operand: the rest read as 0.
    EngineKind none(2);
    ColorValue one({0.5});
    ColorValue out;
    wide.InitColor(one);
    EXPECT_EQ(one.GetCount(), 32);
    Counted c(32, 1);
    const int counted_n = c.Add3("/DeviceN " + names(32) + " /DeviceGray");
    c.Open();
    const ColorSpace counted = c.Space(counted_n);
    ColorValue tint({0.25});
    counted.Convert2Gray(tint, out);
    EXPECT_NEAR(out[0], 0.25, 1e-12);
}

TEST(DeviceNColor, RowsConvertEachRunOnce) {
    EngineKind none(2);
    Counted c(2, 3);
    const int devn_n = c.Add3("/DeviceN [/Gold /Silver] /DeviceRGB");
    c.Open();
    const ColorSpace devn = c.Space(devn_n);
    struct Case {
        std::vector<uint8_t> row;
        int evaluations;
    } cases[] = {
        {{10, 20, 10, 20, 10, 20, 10, 20}, 1},
        {{10, 20, 10, 21, 10, 20, 10, 20}, 3},
        {{0, 0}, 1},
        {{0, 0, 1}, 1},  // a partial pixel is not converted
    };
    for (const Case& k : cases) {
        c.counter->calls = 0;
        const auto out = ConvertRow(devn, e_to_rgb, k.row, k.row.size() / 2);
        EXPECT_EQ(c.counter->calls, k.evaluations);
        EXPECT_EQ(out[0], static_cast<uint8_t>((k.row[0] + k.row[1]) / 255.0 * 255 + 1e-9));
    }
}

TEST(DeviceNColor, MixesColorantsThatHaveTheirOwnSpaces) {
    EngineKind none(2);
    Counted c(2, 1);
    // Colorants for both names: each tint through its own Separation into
    // DeviceGray (the counting function of one output gives the tint).
    const std::string gold = "/Gold [/Separation /Gold /DeviceGray " + c.FnRef() + "]";
    const std::string silver = "/Silver [/Separation /Silver /DeviceGray " + c.FnRef() + "]";
    const int mixed_n =
        c.Add3("/DeviceN [/Gold /Silver] /DeviceCMYK", "<< /Colorants << " + gold + silver + " >> >>");
    // A solidity of 1 makes that colorant's factor 0.
    const int hinted_n = c.Add3("/DeviceN [/Gold /Silver] /DeviceCMYK",
                                "<< /Colorants << " + gold + silver +
                                    " >> /MixingHints << /Solidities << /Silver 1 >> >> >>");
    // Without a space for every colorant, the tint transform converts.
    const int through_n =
        c.Add3("/DeviceN [/Gold /Silver] /DeviceGray", "<< /Colorants << " + gold + " >> >>");
    c.Open();

    const ColorSpace mixed = c.Space(mixed_n);
    auto* impl = static_cast<Color::DeviceN*>(mixed.GetImpl());
    ASSERT_TRUE(impl->MixesColorants());
    // Gold 0.25 gives grey 0.25, Silver 0.5 grey 0.5: RGB multiplies, CMYK adds.
    ExpectNear(Convert(mixed, e_to_gray, {0.25, 0.5}), {0.125}, 1e-12, "grey");
    ExpectNear(Convert(mixed, e_to_rgb, {0.25, 0.5}), {0.125, 0.125, 0.125}, 1e-12, "rgb");
    ExpectNear(Convert(mixed, e_to_cmyk, {0.25, 0.5}), {0, 0, 0, 1}, 1e-12, "cmyk");
    ExpectNear(Convert(mixed, e_to_cmyk, {0.9, 0.9}), {0, 0, 0, 0.2}, 1e-12, "cmyk light");

    ExpectNear(Convert(c.Space(hinted_n), e_to_rgb, {0.25, 0.5}), {0, 0, 0}, 1e-12, "solid");

    const ColorSpace through = c.Space(through_n);
    EXPECT_FALSE(static_cast<Color::DeviceN*>(through.GetImpl())->MixesColorants());
    ExpectNear(Convert(through, e_to_gray, {0.25, 0.5}), {0.75}, 1e-12, "tint transform");
}

TEST(DeviceNColor, SpacesReferringToThemselvesEnd) {
    ObjectDoc doc;
    // Its alternate is itself: an error.
    const int self = doc.Add("[/DeviceN [/A] 1 0 R /Identity]");
    // A colorant whose alternate leads back: the colorants are not mixed.
    const int devn = doc.Add("[/DeviceN [/A] /DeviceGray /Identity << /Colorants << /A [/Separation /A 2 0 R"
                             " /Identity] >> >>]");
    ASSERT_EQ(self, 1);
    ASSERT_EQ(devn, 2);
    EXPECT_EQ(Thrown([&] { doc.Space(self); }).GetMessage(), "A color space refers to itself.");
    const ColorSpace cs = doc.Space(devn);
    EXPECT_FALSE(static_cast<Color::DeviceN*>(cs.GetImpl())->MixesColorants());
}

} // namespace
} // namespace vqz::PDF
