// The shadow graphics state: edits are recorded in front of another state.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/Exception.h"
#include "Common/UnicodeWhiteSpace.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/GStateShadow.h"
#include "PDF/MatrixExpect.h"

namespace vqz::PDF {
namespace {

using Common::Matrix2D;

bool ChangeListEmpty(const GStateImpl& g) { return g.ChangesBegin() == g.ChangesEnd(); }

// Each row runs against three states: an untouched one, a plain one that takes the edit, and a
// shadow in front of the untouched one. The plain state supplies the expected value, so the shadow
// is held to the result of a direct edit.
TEST(GStateShadow, EditsAreFlaggedAndHideTheShadowedValue) {
    auto obj = reinterpret_cast<SDF::Obj*>(0x10);  // compared, never read
    // Both callbacks take the GState base, so one pair of lambdas drives a GStateImpl and a
    // GStateShadow alike.
    struct Case {
        const char* name;
        std::function<void(GState&)> edit;
        std::function<double(GState&)> read;
    };
    const std::vector<Case> cases = {
        {"flatness", [](GState& g) { g.SetFlatness(7); }, [](GState& g) { return g.GetFlatness(); }},
        {"line cap", [](GState& g) { g.SetLineCap(2); }, [](GState& g) { return double(g.GetLineCap()); }},
        {"line join", [](GState& g) { g.SetLineJoin(1); }, [](GState& g) { return double(g.GetLineJoin()); }},
        {"line width", [](GState& g) { g.SetLineWidth(5); }, [](GState& g) { return g.GetLineWidth(); }},
        {"miter limit", [](GState& g) { g.SetMiterLimit(3); }, [](GState& g) { return g.GetMiterLimit(); }},
        {"dash", [](GState& g) { g.SetDashPattern({4, 2}, 1); },
         [](GState& g) {
             // Folds count and phase into one number: {4, 2} with phase 1 gives 2 * 100 + 1 = 201,
             // against 0 for the default empty dash.
             std::vector<double> d;
             g.GetDashArray(d);
             return d.size() * 100 + g.GetDashPhase();
         }},
        {"char spacing", [](GState& g) { g.SetCharSpacing(2); }, [](GState& g) { return g.GetCharSpacing(); }},
        {"word spacing", [](GState& g) { g.SetWordSpacing(2); }, [](GState& g) { return g.GetWordSpacing(); }},
        {"horizontal scale", [](GState& g) { g.SetHorizontalScale(50); },
         [](GState& g) { return g.GetHorizontalScale(); }},
        {"leading", [](GState& g) { g.SetLeading(9); }, [](GState& g) { return g.GetLeading(); }},
        {"font size", [](GState& g) { g.SetFont(Font(), 11); }, [](GState& g) { return g.GetFontSize(); }},
        {"render mode", [](GState& g) { g.SetTextRenderMode(3); },
         [](GState& g) { return double(g.GetTextRenderMode()); }},
        {"text rise", [](GState& g) { g.SetTextRise(4); }, [](GState& g) { return g.GetTextRise(); }},
        {"knockout", [](GState& g) { g.SetTextKnockout(false); },
         [](GState& g) { return double(g.IsTextKnockout()); }},
        {"intent", [](GState& g) { g.SetRenderingIntent(3); },
         [](GState& g) { return double(g.GetRenderingIntent()); }},
        {"blend mode", [](GState& g) { g.SetBlendMode(4); }, [](GState& g) { return double(g.GetBlendMode()); }},
        {"fill opacity", [](GState& g) { g.SetFillOpacity(0.5); }, [](GState& g) { return g.GetFillOpacity(); }},
        {"stroke opacity", [](GState& g) { g.SetStrokeOpacity(0.25); },
         [](GState& g) { return g.GetStrokeOpacity(); }},
        {"alpha is shape", [](GState& g) { g.SetAlphaIsShape(true); },
         [](GState& g) { return double(g.GetAlphaIsShape()); }},
        {"stroke overprint", [](GState& g) { g.SetStrokeOverprint(true); },
         [](GState& g) { return double(g.GetStrokeOverprint()); }},
        {"fill overprint", [](GState& g) { g.SetFillOverprint(true); },
         [](GState& g) { return double(g.GetFillOverprint()); }},
        {"overprint mode", [](GState& g) { g.SetOverprintMode(1); },
         [](GState& g) { return double(g.GetOverprintMode()); }},
        {"stroke adjustment", [](GState& g) { g.SetStrokeAdjustment(true); },
         [](GState& g) { return double(g.GetStrokeAdjustment()); }},
        {"smoothness", [](GState& g) { g.SetSmoothness(0.5); }, [](GState& g) { return g.GetSmoothness(); }},
        {"transfer", [obj](GState& g) { g.SetTransferFunction(obj); },
         [](GState& g) { return double(g.GetTransferFunction() != nullptr); }},
        {"black generation", [obj](GState& g) { g.SetBlackGeneration(obj); },
         [](GState& g) { return double(g.GetBlackGeneration() != nullptr); }},
        {"undercolour removal", [obj](GState& g) { g.SetUndercolorRemoval(obj); },
         [](GState& g) { return double(g.GetUndercolorRemoval() != nullptr); }},
        {"halftone", [obj](GState& g) { g.SetHalftone(obj); },
         [](GState& g) { return double(g.GetHalftone() != nullptr); }},
        {"stroke colour", [](GState& g) { g.SetStrokeColor(ColorValue{0.75}); },
         [](GState& g) { return g.GetStrokeColor()[0]; }},
        {"fill colour", [](GState& g) { g.SetFillColor(ColorValue{0.75}); },
         [](GState& g) { return g.GetFillColor()[0]; }},
        {"stroke pattern", [](GState& g) { g.SetStrokeColor(PatternColor(nullptr, 3)); },
         [](GState& g) { return double(g.GetStrokePattern().GetLevelIndex()); }},
        {"fill pattern", [](GState& g) { g.SetFillColor(PatternColor(nullptr, 3)); },
         [](GState& g) { return double(g.GetFillPattern().GetLevelIndex()); }},
        {"stroke space", [](GState& g) { g.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK()); },
         [](GState& g) { return double(g.GetStrokeColorSpace().GetType()); }},
        {"fill space", [](GState& g) { g.SetFillColorSpace(ColorSpace::CreateDeviceRGB()); },
         [](GState& g) { return double(g.GetFillColorSpace().GetType()); }},
        {"stroke space by reference", [](GState& g) { g.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK()); },
         [](GState& g) { return double(g.GetStrokeColorSpaceRef().GetType()); }},
        {"fill space by reference", [](GState& g) { g.SetFillColorSpace(ColorSpace::CreateDeviceRGB()); },
         [](GState& g) { return double(g.GetFillColorSpaceRef().GetType()); }},
    };
    for (const auto& c : cases) {
        GStateImpl under;
        GStateImpl reference;
        c.edit(reference);
        const double before = c.read(under);
        const double after = c.read(reference);
        // An edit that wrote the default would let the later checks pass whatever the shadow did,
        // so a new row needs a value that reads differently. A failure here leaves the whole test
        // and skips the rows after it.
        ASSERT_NE(before, after) << c.name;

        GStateShadow shadow;
        shadow.Attach(&under);
        EXPECT_EQ(c.read(shadow), before) << c.name;
        c.edit(shadow);
        EXPECT_EQ(c.read(shadow), after) << c.name;
        // A write that slipped through to the state behind would also satisfy the check above, so
        // its value and its change list are both inspected.
        EXPECT_EQ(c.read(under), before) << c.name << ": the shadowed state changed";
        EXPECT_TRUE(ChangeListEmpty(under)) << c.name;
        // A new recording hides the edit again.
        shadow.Attach(&under);
        // Attaching to the very same state is enough to drop the edit: the line width, for
        // example, reads 1 again after a recorded 5.
        EXPECT_EQ(c.read(shadow), before) << c.name;
    }
}

// In a GStateImpl, setting a space also installs its initial colour. The shadow records the space
// alone, so the colour still comes from the state behind, and by reference, as the equal addresses
// prove.
TEST(GStateShadow, ColourSpaceLeavesTheColour) {
    GStateImpl under;
    under.SetStrokeColor(ColorValue{0.4});
    GStateShadow shadow;
    shadow.Attach(&under);
    shadow.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK());
    EXPECT_EQ(shadow.GetStrokeColorSpace().GetType(), ColorSpace::e_device_cmyk);
    EXPECT_EQ(&shadow.GetStrokeColor(), &under.GetStrokeColor());
    EXPECT_EQ(shadow.GetStrokeColor()[0], 0.4);
}

TEST(GStateShadow, TransformFlags) {
    GStateImpl under;
    under.Concat(Matrix2D::Scale(3, 3));
    GStateShadow shadow;
    shadow.Attach(&under);
    EXPECT_EQ(&shadow.GetTransform(), &under.GetTransform());
    EXPECT_FALSE(shadow.IsCTMSet());

    const Matrix2D m(1, 0, 0, 1, 4, 5);
    // The recording starts from the identity, not from the shadowed matrix: the result is the
    // plain translation (4, 5) with no factor 3 in it.
    shadow.Concat(m);
    EXPECT_TRUE(shadow.IsCTMSet());
    EXPECT_EQ(shadow.GetTransform(), m);
    EXPECT_EQ(shadow.GetCTM(), m);
    EXPECT_EQ(under.GetTransform(), Matrix2D::Scale(3, 3));

    // Resetting withdraws the recorded transform, so reads fall back to the scale by 3 and not to
    // the identity. The CTM is flagged separately and keeps its translation for the next step.
    shadow.ResetTransform();
    EXPECT_EQ(shadow.GetTransform(), Matrix2D::Scale(3, 3));  // the shadowed state's again
    EXPECT_TRUE(shadow.IsCTMSet());

    // SetTransform removes the transform it answers (here the shadowed one)
    // from its own CTM.
    shadow.SetTransform(Matrix2D::Scale(2, 2));
    EXPECT_EQ(shadow.GetTransform(), Matrix2D::Scale(2, 2));
    // The old CTM is the translation (4, 5). Taking out the scale by 3 and putting in the scale by
    // 2 gives factors of 2/3 and leaves the offsets alone; the division rounds, hence the tolerant
    // comparison.
    ExpectNear(shadow.GetCTM(), Matrix2D(2.0 / 3, 0, 0, 2.0 / 3, 4, 5));

    // A CTM set directly also replaces the recorded transform with the identity. Reads don't fall
    // back to the shadowed scale by 3 as they do after a reset.
    shadow.SetCTM(Matrix2D::Scale(7, 7));
    EXPECT_EQ(shadow.GetCTM(), Matrix2D::Scale(7, 7));
    EXPECT_EQ(shadow.GetTransform(), Matrix2D());

    shadow.Attach(&under);
    EXPECT_FALSE(shadow.IsCTMSet());
    EXPECT_EQ(&shadow.GetTransform(), &under.GetTransform());
}

TEST(GStateShadow, SoftMask) {
    GStateImpl under;
    under.GetSoftMaskMatrix() = Matrix2D::Scale(2, 2);
    GStateShadow shadow;
    shadow.Attach(&under);
    // The same call on a GStateImpl leaves an all-zero soft mask matrix. The shadow records the
    // mask only and keeps answering with the matrix of the state behind.
    shadow.SetSoftMask(nullptr);
    EXPECT_EQ(shadow.GetSoftMask(), nullptr);
    EXPECT_EQ(&shadow.GetSoftMaskMatrix(), &under.GetSoftMaskMatrix());
    EXPECT_EQ(shadow.GetSoftMaskMatrix(), Matrix2D::Scale(2, 2));
    EXPECT_FALSE(under.IsChanged(GState::e_soft_mask));
}

// With nothing attached, an attribute that hasn't been edited has no source and the read throws.
// Once the width is set, the shadow answers for it alone.
TEST(GStateShadow, WithoutAShadowedStateReadsFail) {
    GStateShadow shadow;
    EXPECT_THROW(shadow.GetLineWidth(), Common::Exception);
    shadow.SetLineWidth(2);
    EXPECT_EQ(shadow.GetLineWidth(), 2);
}

// The accepted set differs from Unicode's own White_Space property: it takes 0x0001 and the
// zero-width 0x200B, yet refuses the ideographic space 0x3000.
TEST(UnicodeWhiteSpace, Ranges) {
    for (uint16_t ch : {0x0001, 0x0009, 0x0020, 0x00A0, 0x2000, 0x200B, 0x200F, 0x2028, 0x2029, 0x202F, 0x206A,
                        0x206F})
        EXPECT_TRUE(IsUnicodeWhiteSpace(ch)) << std::hex << ch;
    // Mostly direct neighbours of accepted values, to catch a bound that is off by one: 0x1FFF
    // before 0x2000, 0x2010 after 0x200F, 0x2069 and 0x2070 around 0x206A to 0x206F.
    for (uint16_t ch : {0x0000, 0x0021, 0x009F, 0x00A1, 0x1FFF, 0x2010, 0x2027, 0x2030, 0x2069, 0x2070, 0x3000,
                        0xFFFF})
        EXPECT_FALSE(IsUnicodeWhiteSpace(ch)) << std::hex << ch;
}

} // namespace
} // namespace vqz::PDF
