// The graphics state: defaults, change list, transforms and the q/Q stack.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/GStateStack.h"
#include "PDF/MatrixExpect.h"

namespace vqz::PDF {
namespace {

using Common::Matrix2D;
using Attr = GState::Attribute;

// The ids come out head first, the reverse of the order in which the attributes first changed.
// Callers compare the whole vector, so order and duplicates count too.
std::vector<int> Changes(const GStateImpl& g) {
    std::vector<int> ids;
    for (auto it = g.ChangesBegin(); !(it == g.ChangesEnd()); ++it) ids.push_back(*it);
    return ids;
}

TEST(GStateImpl, FreshStateHoldsTheDefaults) {
    GStateImpl g;
    EXPECT_EQ(g.GetTransform(), Matrix2D());
    EXPECT_EQ(g.GetCTM(), Matrix2D());
    EXPECT_EQ(g.GetSoftMaskMatrix(), Matrix2D(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(g.GetStrokeColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(g.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.GetStrokeColor()[i], 0.0);
        EXPECT_EQ(g.GetFillColor()[i], 0.0);
    }
    EXPECT_TRUE(g.GetStrokeColor().IsInline());
    EXPECT_EQ(g.GetStrokePattern().GetSDFObj(), nullptr);
    EXPECT_EQ(g.GetStrokePattern().GetLevelIndex(), -1);
    EXPECT_EQ(g.GetFillPattern().GetSDFObj(), nullptr);
    EXPECT_EQ(g.GetFillPattern().GetLevelIndex(), -1);
    EXPECT_EQ(g.GetRenderingIntent(), 1);
    EXPECT_EQ(g.GetFlatness(), 1.0);
    EXPECT_EQ(g.GetLineCap(), 0);
    EXPECT_EQ(g.GetLineJoin(), 0);
    EXPECT_EQ(g.GetLineWidth(), 1.0);
    EXPECT_EQ(g.GetMiterLimit(), 10.0);
    EXPECT_EQ(g.GetDashPhase(), 0.0);
    // Filled beforehand to show that GetDashArray replaces the caller's contents and doesn't
    // append to them.
    std::vector<double> dash{9};
    g.GetDashArray(dash);
    EXPECT_TRUE(dash.empty());
    EXPECT_EQ(g.GetTextRenderMode(), 0);
    EXPECT_EQ(g.GetCharSpacing(), 0.0);
    EXPECT_EQ(g.GetWordSpacing(), 0.0);
    EXPECT_EQ(g.GetHorizontalScale(), 100.0);
    EXPECT_EQ(g.GetLeading(), 0.0);
    EXPECT_FALSE(g.GetFont().IsValid());
    EXPECT_EQ(g.GetFontSize(), 0.0);
    EXPECT_EQ(g.GetTextRise(), 0.0);
    EXPECT_TRUE(g.IsTextKnockout());
    EXPECT_EQ(g.GetBlendMode(), 1);
    EXPECT_EQ(g.GetFillOpacity(), 1.0);
    EXPECT_EQ(g.GetStrokeOpacity(), 1.0);
    EXPECT_FALSE(g.GetAlphaIsShape());
    EXPECT_EQ(g.GetSoftMask(), nullptr);
    EXPECT_FALSE(g.GetStrokeOverprint());
    EXPECT_FALSE(g.GetFillOverprint());
    EXPECT_EQ(g.GetOverprintMode(), 0);
    EXPECT_FALSE(g.GetStrokeAdjustment());
    EXPECT_EQ(g.GetSmoothness(), 0.1);
    EXPECT_EQ(g.GetTransferFunction(), nullptr);
    EXPECT_EQ(g.GetBlackGeneration(), nullptr);
    EXPECT_EQ(g.GetUndercolorRemoval(), nullptr);
    EXPECT_EQ(g.GetHalftone(), nullptr);
    // An untouched list has its head at e_null and every link at kNotListed, and IsChanged has to
    // agree for each id.
    EXPECT_EQ(g.GetChangeHead(), GState::e_null);
    for (int i = 0; i < GState::kAttributeCount; ++i) {
        EXPECT_EQ(g.GetChangeLinks()[i], GStateImpl::kNotListed) << i;
        EXPECT_FALSE(g.IsChanged(static_cast<Attr>(i)));
    }
}

// An id goes to the head when its attribute first changes and isn't moved by later edits: width
// (6), cap (7), then width again gives {7, 6}.
TEST(GStateImpl, ChangeListKeepsFirstChangeOrder) {
    using Edit = std::function<void(GStateImpl&)>;
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::vector<int> expected;  // iteration order, head first
    };
    auto obj = reinterpret_cast<SDF::Obj*>(0x10);  // compared, never read
    // Setting a stroke space with the default argument records the space (2) and then the colour
    // (3), which leaves 3 at the head; passing false records just the space, 4 for the fill. A
    // stroke pattern shares id 3 with the stroke colour. Concat, SetTransform and ResetTransform
    // all map to 0, so the flatness (9) recorded between them stays in front.
    const std::vector<Case> cases = {
        {"repeated width keeps its place",
         {[](GStateImpl& g) { g.SetLineWidth(2); }, [](GStateImpl& g) { g.SetLineCap(1); },
          [](GStateImpl& g) { g.SetLineWidth(3); }},
         {7, 6}},
        {"colour space with initial colour",
         {[](GStateImpl& g) { g.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB()); }},
         {3, 2}},
        {"colour space without initial colour",
         {[](GStateImpl& g) { g.SetFillColorSpace(ColorSpace::CreateDeviceRGB(), false); }},
         {4}},
        {"SetCTM is not recorded",
         {[](GStateImpl& g) { g.SetCTM(Matrix2D(2, 0, 0, 2, 0, 0)); }},
         {}},
        {"transform operations share one id",
         {[](GStateImpl& g) { g.Concat(Matrix2D::Scale(2, 2)); }, [](GStateImpl& g) { g.SetFlatness(3); },
          [](GStateImpl& g) { g.ResetTransform(); }, [](GStateImpl& g) { g.SetTransform(1, 0, 0, 1, 5, 5); }},
         {9, 0}},
        {"text state",
         {[](GStateImpl& g) { g.SetFont(Font(), 12); }, [](GStateImpl& g) { g.SetCharSpacing(1); },
          [](GStateImpl& g) { g.SetWordSpacing(1); }, [](GStateImpl& g) { g.SetHorizontalScale(50); },
          [](GStateImpl& g) { g.SetLeading(2); }, [](GStateImpl& g) { g.SetTextRenderMode(3); },
          [](GStateImpl& g) { g.SetTextRise(1); }, [](GStateImpl& g) { g.SetTextKnockout(false); },
          [](GStateImpl& g) { g.MarkChanged(GState::e_text_pos_offset); }},
         {21, 20, 19, 18, 15, 14, 13, 12, 16}},
        {"line and colour values",
         {[](GStateImpl& g) { g.SetLineJoin(2); }, [](GStateImpl& g) { g.SetMiterLimit(4); },
          [](GStateImpl& g) { g.SetDashPattern({1, 2}, 0.5); }, [](GStateImpl& g) { g.SetRenderingIntent(3); },
          [](GStateImpl& g) { g.SetFillColor(ColorValue{0.5}); },
          [](GStateImpl& g) { g.SetStrokeColor(PatternColor(nullptr, 2)); }},
         {3, 5, 1, 11, 10, 8}},
        {"ExtGState values",
         {[](GStateImpl& g) { g.SetBlendMode(2); }, [](GStateImpl& g) { g.SetFillOpacity(0.5); },
          [](GStateImpl& g) { g.SetStrokeOpacity(0.5); }, [](GStateImpl& g) { g.SetAlphaIsShape(true); },
          [](GStateImpl& g) { g.SetSoftMask(nullptr); }, [](GStateImpl& g) { g.SetSmoothness(0.2); },
          [](GStateImpl& g) { g.SetStrokeAdjustment(true); }, [](GStateImpl& g) { g.SetStrokeOverprint(true); },
          [](GStateImpl& g) { g.SetFillOverprint(true); }, [](GStateImpl& g) { g.SetOverprintMode(1); },
          [obj](GStateImpl& g) { g.SetTransferFunction(obj); }, [obj](GStateImpl& g) { g.SetBlackGeneration(obj); },
          [obj](GStateImpl& g) { g.SetUndercolorRemoval(obj); }, [obj](GStateImpl& g) { g.SetHalftone(obj); }},
         {35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22}},
    };
    for (const auto& c : cases) {
        GStateImpl g;
        for (const auto& e : c.edits) e(g);
        EXPECT_EQ(Changes(g), c.expected) << c.name;
        for (int id : c.expected) EXPECT_TRUE(g.IsChanged(static_cast<Attr>(id))) << c.name << " " << id;
        // SetFont takes the size along with the font but lists one id, 16 in the text row, so the
        // size attribute doesn't show as changed.
        EXPECT_FALSE(g.IsChanged(GState::e_font_size)) << c.name;
        g.ClearChangeList();
        EXPECT_TRUE(Changes(g).empty()) << c.name;
        EXPECT_EQ(g.GetChangeHead(), GState::e_null);
    }
}

// The setters don't reject or clamp out-of-range values, so code that reads a state can't rely on
// finding legal ones in it.
TEST(GStateImpl, ValuesAreStoredUnchecked) {
    GStateImpl g;
    g.SetLineCap(7);
    g.SetLineJoin(-3);
    g.SetLineWidth(-2);
    g.SetMiterLimit(-1);
    g.SetDashPattern({-1, -2}, -4);
    g.SetBlendMode(99);
    g.SetOverprintMode(300);  // kept as 8 bits
    g.SetStrokeColor(ColorValue{0.1, 0.2, 0.3});
    g.SetStrokeColor(PatternColor(nullptr, 5));
    EXPECT_EQ(g.GetLineCap(), 7);
    EXPECT_EQ(g.GetLineJoin(), -3);
    EXPECT_EQ(g.GetLineWidth(), -2);
    EXPECT_EQ(g.GetMiterLimit(), -1);
    std::vector<double> dash;
    g.GetDashArray(dash);
    EXPECT_EQ(dash, (std::vector<double>{-1, -2}));
    EXPECT_EQ(g.GetDashPhase(), -4);
    EXPECT_EQ(g.GetBlendMode(), 99);
    // Only the low 8 bits survive: 300 - 256 = 44.
    EXPECT_EQ(g.GetOverprintMode(), static_cast<int8_t>(300));
    // Setting the pattern alone leaves the components.
    EXPECT_EQ(g.GetStrokeColor()[2], 0.3);
    EXPECT_EQ(g.GetStrokePattern().GetLevelIndex(), 5);
}

TEST(GStateImpl, TransformOperations) {
    const Matrix2D m(2, 0, 0, 3, 10, 20);
    const Matrix2D n(1, 0, 0, 1, 5, 7);
    GStateImpl g;
    g.Concat(m);
    EXPECT_EQ(g.GetCTM(), m);
    EXPECT_EQ(g.GetTransform(), m);
    // The transform is swapped out of the CTM.
    g.SetTransform(n);
    // The new CTM is the old one times the inverse of the old transform times the new transform.
    // CTM and old transform are both m here, so they cancel and n remains, up to rounding in the
    // inverse.
    ExpectNear(g.GetCTM(), n);
    EXPECT_EQ(g.GetTransform(), n);
    // Resetting clears only the transform. The CTM keeps n, which from now on counts as its part
    // outside the transform.
    g.ResetTransform();
    ExpectNear(g.GetCTM(), n);
    EXPECT_EQ(g.GetTransform(), Matrix2D());

    // A CTM set directly keeps its part outside the transform.
    GStateImpl h;
    const Matrix2D base(1, 0, 0, 1, 100, 0);
    h.SetCTM(base);
    h.Concat(2, 0, 0, 2, 0, 0);
    EXPECT_EQ(h.GetCTM(), Matrix2D(2, 0, 0, 2, 100, 0));
    // Taking out the scale by 2 leaves the base offset of 100, and the new offset goes on top: 100
    // + 3 = 103. The inverse of 2 is exact in binary, so an exact comparison holds.
    h.SetTransform(1, 0, 0, 1, 3, 4);
    EXPECT_EQ(h.GetCTM(), Matrix2D(1, 0, 0, 1, 103, 4));
    // A singular old transform is replaced as if it were the identity.
    h.SetTransform(0, 0, 0, 0, 0, 0);
    h.SetTransform(1, 0, 0, 1, 1, 1);
    EXPECT_EQ(h.GetTransform(), Matrix2D(1, 0, 0, 1, 1, 1));
}

// TransformMember hands out the stored matrix without touching the change list. GetTransform goes
// by that list: while the transform isn't recorded it answers the identity and resets the member
// as well, so the scale by 4 is gone after the read.
TEST(GStateImpl, UnrecordedTransformReadsAsIdentity) {
    GStateImpl g;
    g.TransformMember() = Matrix2D::Scale(4, 4);
    EXPECT_EQ(g.GetTransform(), Matrix2D());
    EXPECT_EQ(g.TransformMember(), Matrix2D());
}

TEST(GStateImpl, SoftMaskDashAndCopies) {
    GStateImpl g;
    g.GetSoftMaskMatrix() = Matrix2D::Scale(2, 2);
    g.SetSoftMask(nullptr);
    EXPECT_TRUE(g.IsChanged(GState::e_soft_mask));
    EXPECT_EQ(g.GetSoftMask(), nullptr);
    EXPECT_EQ(g.GetSoftMaskMatrix(), Matrix2D(0, 0, 0, 0, 0, 0));

    g.SetDashPattern({3, 1}, 0);
    // The copy must own its dash array: g gets {5} next, and a shared array would show that in the
    // copy.
    GStateImpl copy(g);
    g.SetDashPattern({5}, 2);
    std::vector<double> dash;
    copy.GetDashArray(dash);
    EXPECT_EQ(dash, (std::vector<double>{3, 1}));
    g.GetDashArray(dash);
    EXPECT_EQ(dash, (std::vector<double>{5}));
    // The copy carries the change list as it was.
    EXPECT_EQ(Changes(copy), (std::vector<int>{11, 26}));

    GStateImpl assigned;
    assigned = g;
    EXPECT_EQ(Changes(assigned), Changes(g));
    EXPECT_EQ(assigned.GetDashPhase(), 2);

    // Releasing drops the handles and the dash array, nothing else.
    g.SetLineWidth(4);
    // What remains is a shell: plain numbers survive, but the colour spaces are empty handles. The
    // state has to be assigned from a full one before it serves again, as happens when GStateStack
    // reuses it.
    g.ReleaseResources();
    EXPECT_FALSE(static_cast<bool>(g.GetStrokeColorSpace()));
    EXPECT_FALSE(static_cast<bool>(g.GetFillColorSpace()));
    g.GetDashArray(dash);
    EXPECT_TRUE(dash.empty());
    EXPECT_EQ(g.GetLineWidth(), 4);
    EXPECT_EQ(g.GetDashPhase(), 2);
}

TEST(GStateImpl, EmptyColorSpaceWithInitialColourFails) {
    GStateImpl g;
    // With the default second argument the setter needs the initial colour of the space, and an
    // empty space can't supply one. Passing false skips that step, so the empty handle is simply
    // stored.
    EXPECT_THROW(g.SetFillColorSpace(ColorSpace()), Common::Exception);
    GStateImpl h;
    h.SetFillColorSpace(ColorSpace(), false);
    EXPECT_FALSE(static_cast<bool>(h.GetFillColorSpace()));
}

// The initial CMYK colour is black, 0 0 0 1. Starting from 0.3 everywhere makes both checked
// components differ from the old ones, so a colour left behind would be noticed.
TEST(GStateImpl, ColourSpaceSetsTheInitialColour) {
    GStateImpl g;
    g.SetFillColor(ColorValue{0.3, 0.3, 0.3, 0.3});
    g.SetFillColorSpace(ColorSpace::CreateDeviceCMYK());
    EXPECT_EQ(g.GetFillColor()[0], 0.0);
    EXPECT_EQ(g.GetFillColor()[3], 1.0);
}

// A lower-case initial or a trailing blank is enough to miss. Whatever misses, the empty and the
// null name included, gives 4, one past the last known code.
TEST(RenderingIntent, NamesAreMatchedExactly) {
    const struct {
        const char* name;
        int code;
    } cases[] = {{"AbsoluteColorimetric", 0}, {"RelativeColorimetric", 1}, {"Saturation", 2},
                 {"Perceptual", 3},           {"perceptual", 4},           {"", 4},
                 {"Saturation ", 4},          {nullptr, 4}};
    for (const auto& c : cases) EXPECT_EQ(GetRenderingIntentFromName(c.name), c.code) << (c.name ? c.name : "null");
}

TEST(GStateStack, PushPopRecyclesStates) {
    GStateStack stack;
    EXPECT_EQ(stack.Current(), nullptr);
    GStateImpl base;
    base.SetLineWidth(2);
    stack.Push(base);
    GStateImpl* bottom = stack.Current();
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->GetLineWidth(), 2);

    stack.Push(*stack.Current());
    GStateImpl* top = stack.Current();
    EXPECT_NE(top, bottom);
    top->SetLineWidth(5);
    // The pointer top is still used after this. That works because Pop moves the object to the
    // free list and doesn't destroy it.
    stack.Pop();
    EXPECT_EQ(stack.Current(), bottom);
    EXPECT_EQ(bottom->GetLineWidth(), 2);
    EXPECT_EQ(stack.FreeCount(), 1u);
    // The popped state holds no resources while it waits.
    EXPECT_FALSE(static_cast<bool>(top->GetStrokeColorSpace()));

    // Reuse must overwrite what the object held: its stale width of 5 becomes the 2 of the pushed
    // state, and the colour space handles dropped by Pop are filled in again.
    stack.Push(*stack.Current());
    EXPECT_EQ(stack.Current(), top);  // same object, reassigned
    EXPECT_EQ(top->GetLineWidth(), 2);
    EXPECT_TRUE(static_cast<bool>(top->GetStrokeColorSpace()));
    EXPECT_EQ(stack.FreeCount(), 0u);

    stack.Clear();
    EXPECT_EQ(stack.Current(), nullptr);
    EXPECT_EQ(stack.Depth(), 0u);
    EXPECT_EQ(stack.FreeCount(), 2u);
    stack.Push(base);
    EXPECT_EQ(stack.Current(), top);  // the last one freed comes back first
}

} // namespace
// The current state and the saved ones below it all count against the budget. By line width the
// stack goes from [1, 2, 3] to [1, 3, 4] and then [1, 4, 5]: the bottom entry stays and the one
// above it goes.
TEST(GStateStack, SavesPastTheBudgetForgetTheOldestAboveTheBottom) {
    SavedStateBudget budget(3);
    GStateStack stack(&budget);
    GStateImpl base;
    base.SetLineWidth(1);
    EXPECT_TRUE(stack.Push(base));
    // The copy on top gets the new width, while the entry below keeps the one being saved. A false
    // result means that an older save was forgotten, not that this one failed.
    auto save_width = [&](double w) {
        const bool kept_all = stack.Push(*stack.Current());
        stack.Current()->SetLineWidth(w);
        return kept_all;
    };
    EXPECT_TRUE(save_width(2));   // saves the width 1
    EXPECT_TRUE(save_width(3));   // saves 2
    EXPECT_TRUE(budget.Spent());
    // Spent: each further save forgets the oldest saved state above the
    // bottom one and is kept itself.
    EXPECT_FALSE(save_width(4));  // saves 3, forgets 2
    EXPECT_FALSE(save_width(5));  // saves 4, forgets 3
    EXPECT_EQ(stack.Depth(), 3u);
    EXPECT_EQ(budget.Used(), 3u);
    EXPECT_EQ(stack.ForgottenSaves(), 2u);
    EXPECT_EQ(stack.FreeCount(), 0u);
    // A pair on the full stack restores what it saved.
    EXPECT_FALSE(save_width(9));  // saves 5, forgets 4
    EXPECT_TRUE(stack.Pop());
    EXPECT_EQ(stack.Current()->GetLineWidth(), 5);
    EXPECT_EQ(stack.ForgottenSaves(), 3u);
    // The newest save restores; then the bottom state is current, and the
    // restores of forgotten saves leave it so: closing every save ends in
    // the state the stack started with.
    EXPECT_TRUE(stack.Pop());
    EXPECT_EQ(stack.Current()->GetLineWidth(), 1);
    EXPECT_EQ(stack.Depth(), 1u);
    // These pops answer the three forgotten saves. Each returns false and leaves the bottom entry
    // in place, and together they bring the count to 0, which keeps later pops matched with their
    // pushes.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(stack.Pop());
        EXPECT_EQ(stack.Current()->GetLineWidth(), 1);
    }
    EXPECT_EQ(stack.ForgottenSaves(), 0u);
    EXPECT_EQ(budget.Used(), 1u);

    // Clear forgets the forgotten saves too, and gives the budget back.
    EXPECT_TRUE(stack.Push(*stack.Current()));
    EXPECT_TRUE(stack.Push(*stack.Current()));
    EXPECT_FALSE(stack.Push(*stack.Current()));
    stack.Clear();
    EXPECT_EQ(stack.ForgottenSaves(), 0u);
    EXPECT_EQ(budget.Used(), 0u);
}

// Stacks that share a budget: a stack with no saved state of its own to
// forget pushes all the same, so each keeps its bottom state and the one it
// works on; the entries of a destroyed stack go back to the budget.
TEST(GStateStack, StacksThatShareABudget) {
    SavedStateBudget budget(4);
    GStateStack outer(&budget);
    GStateImpl g;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(outer.Push(g));
    {
        GStateStack inner(&budget);
        EXPECT_TRUE(inner.Push(g));
        EXPECT_TRUE(inner.Push(g));
        EXPECT_TRUE(inner.Push(g));
        EXPECT_EQ(budget.Used(), 7u);
        // Only entries between bottom and top can be forgotten. The third push found none and went
        // past the budget, 4 + 3 = 7; this one finds one, so the depth stays at 3.
        EXPECT_FALSE(inner.Push(g));  // the fourth forgets the oldest above its bottom
        EXPECT_EQ(inner.Depth(), 3u);
        EXPECT_EQ(budget.Used(), 7u);
    }
    EXPECT_EQ(budget.Used(), 4u);
    // Deep nesting closed leaves a bounded free list behind.
    GStateStack unbounded;
    // With no budget nothing is forgotten, so Clear meets three times kMaxFree states and keeps
    // just kMaxFree of them for reuse.
    for (size_t i = 0; i < 3 * GStateStack::kMaxFree; ++i)
        unbounded.Push(g);
    unbounded.Clear();
    EXPECT_EQ(unbounded.FreeCount(), GStateStack::kMaxFree);
}

} // namespace vqz::PDF
