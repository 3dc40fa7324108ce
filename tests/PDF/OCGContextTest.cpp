#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/OCGContext.h"
#include "PDF/PageTreeTestUtil.h"
#include "SDF/Array.h"

namespace vqz::PDF {
namespace {

using test::NewDict;

// A document with three groups g1, g2, g3 in /OCProperties /OCGs and a
// default configuration /D.
struct OCFixture {
    PDFDoc doc;
    SDF::Obj* config = nullptr;
    SDF::Indirect* g[3] = {};

    OCFixture() {
        SDF::Obj* props = doc.GetRoot()->PutDict("OCProperties");
        SDF::Obj* ocgs = props->PutArray("OCGs");
        for (auto& group : g) {
            group = NewDict(doc);
            group->PutName("Type", "OCG");
            ocgs->PushBack(group);
        }
        config = props->PutDict("D");
    }
    SDF::Obj* Array(std::initializer_list<SDF::Obj*> items, SDF::Obj* into) {
        for (SDF::Obj* o : items)
            into->PushBack(o);
        return into;
    }
    // A membership dictionary over `groups` with policy `policy` (none when
    // null).
    SDF::Indirect* OCMD(std::initializer_list<SDF::Obj*> groups, const char* policy) {
        SDF::Indirect* m = NewDict(doc);
        m->PutName("Type", "OCMD");
        Array(groups, m->PutArray("OCGs"));
        if (policy)
            m->PutName("P", policy);
        return m;
    }
};

TEST(OCGContextTest, BaseStateWithOnAndOffLists) {
    const struct {
        const char* base;  // null: absent
        bool on_list;      // g1 in /ON, else g2 in /OFF
        bool expected[3];
    } cases[] = {
        {"OFF", true, {true, false, false}},
        {"Unchanged", false, {true, false, true}},
        {"ON", false, {true, false, true}},
        {nullptr, true, {true, true, true}},
        {"OFF", false, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "(none)") + (c.on_list ? " ON" : " OFF"));
        OCFixture f;
        if (c.base)
            f.config->PutName("BaseState", c.base);
        if (c.on_list)
            f.config->PutArray("ON")->PushBack(f.g[0]);
        else
            f.config->PutArray("OFF")->PushBack(f.g[1]);
        OCG::Context ctx(f.config);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ctx.GetState(f.g[i]), c.expected[i]) << i;
    }
}

TEST(OCGContextTest, MembershipPolicies) {
    OCFixture f;
    f.config->PutArray("OFF")->PushBack(f.g[1]);  // g1 on, g2 off
    OCG::Context ctx(f.config);
    const struct {
        const char* policy;
        bool mixed;  // over [g1 g2]
        bool empty;  // over []
        bool single_off;  // over the dictionary g2
    } cases[] = {
        {"AllOn", false, true, false},  {"AnyOn", true, false, false},
        {"AnyOff", true, false, true},  {"AllOff", false, true, true},
        {nullptr, true, false, false},  {"Bogus", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy ? c.policy : "(none)");
        EXPECT_EQ(OCG::EvalOCMD(f.OCMD({f.g[0], f.g[1]}, c.policy), ctx), c.mixed);
        EXPECT_EQ(OCG::EvalOCMD(f.OCMD({}, c.policy), ctx), c.empty);
        SDF::Indirect* single = f.OCMD({}, c.policy);
        single->Put("OCGs", f.g[1]);
        EXPECT_EQ(OCG::EvalOCMD(single, ctx), c.single_off);
    }
    // Members that are no groups of the document are skipped.
    EXPECT_TRUE(OCG::EvalOCMD(f.OCMD({NewDict(f.doc), f.g[0]}, "AllOn"), ctx));
    SDF::Indirect* no_ocgs = NewDict(f.doc);
    no_ocgs->PutName("Type", "OCMD");
    EXPECT_TRUE(OCG::EvalOCMD(no_ocgs, ctx));
}

TEST(OCGContextTest, VisibilityExpressions) {
    OCFixture f;
    f.config->PutName("BaseState", "OFF");
    SDF::Obj* on = f.config->PutArray("ON");
    OCG::Context all_off(f.config);
    on->PushBack(f.g[0]);
    OCG::Context g1_on(f.config);

    // Each case is evaluated in an OCMD whose /P AllOn over [g1 g2] gives
    // false in both contexts, so a fallback shows as false.
    const struct {
        const char* name;
        std::vector<std::string> ve;  // "g1".."g3", "5", an operator, "[" "]"
        bool with_g1_on;
        bool with_all_off;
    } cases[] = {
        {"And", {"And", "g1", "g2"}, false, false},
        {"Or", {"Or", "g1", "g2"}, true, false},
        {"And with a non-group is invalid when reached", {"And", "g1", "5"}, false, false},
        {"Unknown operator falls back", {"Foo", "g1"}, false, false},
        {"Lower-case operator falls back", {"or", "g1"}, false, false},
        {"Operator alone falls back", {"And"}, false, false},
        {"Not of a nested Or", {"Not", "[", "Or", "g1", "g2", "]"}, false, true},
        {"Not of a group", {"Not", "g2"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDF::Indirect* m = f.OCMD({f.g[0], f.g[1]}, "AllOn");
        std::vector<SDF::Obj*> stack{m->PutArray("VE")};
        for (const std::string& t : c.ve) {
            if (t == "[")
                stack.push_back(stack.back()->PushBackArray());
            else if (t == "]")
                stack.pop_back();
            else if (t[0] == 'g')
                stack.back()->PushBack(f.g[t[1] - '1']);
            else if (t == "5")
                stack.back()->PushBackNumber(5);
            else
                stack.back()->PushBackName(t.c_str());
        }
        EXPECT_EQ(OCG::EvalOCMD(m, g1_on), c.with_g1_on);
        EXPECT_EQ(OCG::EvalOCMD(m, all_off), c.with_all_off);
    }
    // /VE [/And g1 5] with g1 on is invalid: /P AnyOn over [g1] decides.
    SDF::Indirect* m = f.OCMD({f.g[0]}, "AnyOn");
    SDF::Obj* ve = m->PutArray("VE");
    ve->PushBackName("And");
    ve->PushBack(f.g[0]);
    ve->PushBackNumber(5);
    bool result = true;
    EXPECT_FALSE(OCG::EvalVisibilityExpression(m, ve, g1_on, result));
    EXPECT_TRUE(OCG::EvalOCMD(m, g1_on));
}

TEST(OCGContextTest, SelfReferringExpressionEnds) {
    OCFixture f;
    OCG::Context ctx(f.config);  // every group on
    SDF::Indirect* m = f.OCMD({f.g[0]}, "AllOff");
    // An indirect expression [/Not <itself>].
    SDF::Indirect* expr = f.doc.GetSDFDoc().CreateIndirectNull();
    expr->SetObj(new SDF::Array(), true);
    expr->PushBackName("Not");
    expr->PushBack(expr);
    m->Put("VE", expr);
    bool result = false;
    EXPECT_FALSE(OCG::EvalVisibilityExpression(m, expr, ctx, result));
    EXPECT_FALSE(OCG::EvalOCMD(m, ctx));  // /P AllOff over [g1] decides
}

// An expression whose every level names the next, an object of its own,
// twice, [/And e2 e2] ... [/And g1 g1], is evaluated without walking each
// level once per path to it (2^levels walks); past the nesting bound it is
// invalid all the same.
TEST(OCGContextTest, SharedSubexpressionsAreWalkedOnce) {
    OCFixture f;
    f.config->PutArray("OFF")->PushBack(f.g[1]);  // g1 on, g2 off
    OCG::Context ctx(f.config);
    const struct {
        const char* op;
        int group;  // the group the last level names twice
        int levels;
        bool valid;
        bool result;
    } cases[] = {
        {"And", 0, 60, true, true},
        {"Or", 1, 60, true, false},
        {"Not", 1, 60, true, false},  // 60 negations: g2 off again
        {"And", 0, 70, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " over " + std::to_string(c.levels) + " levels");
        SDF::Indirect* next = nullptr;
        for (int level = c.levels; level >= 1; --level) {
            SDF::Indirect* expr = f.doc.GetSDFDoc().CreateIndirectNull();
            expr->SetObj(new SDF::Array(), true);
            expr->PushBackName(c.op);
            for (int i = 0; i < 2; ++i)
                expr->PushBack(next ? static_cast<SDF::Obj*>(next) : f.g[c.group]);
            next = expr;
        }
        SDF::Indirect* m = f.OCMD({}, nullptr);
        bool result = !c.result;
        EXPECT_EQ(OCG::EvalVisibilityExpression(m, next, ctx, result), c.valid);
        if (c.valid) {
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST(OCGContextTest, TestVisibilityAndMarkedContentLevels) {
    OCFixture f;
    f.config->PutArray("OFF")->PushBack(f.g[1]);
    OCG::Context ctx(f.config);
    bool visible = true;
    EXPECT_EQ(ctx.TestVisibility(f.g[1], visible), f.g[1]);
    EXPECT_FALSE(visible);
    SDF::Indirect* stranger = NewDict(f.doc);
    visible = false;
    EXPECT_EQ(ctx.TestVisibility(stranger, visible), nullptr);  // not in /OCGs
    EXPECT_FALSE(visible);  // left alone
    SDF::Indirect* ocmd = f.OCMD({f.g[0]}, nullptr);
    EXPECT_EQ(ctx.TestVisibility(ocmd, visible), ocmd);
    EXPECT_TRUE(visible);

    EXPECT_TRUE(ctx.IsVisible());
    ctx.PushState(f.g[1]);  // hidden
    EXPECT_FALSE(ctx.IsVisible());
    ctx.PushState(f.g[0]);  // a visible group inside hidden content stays hidden
    EXPECT_FALSE(ctx.IsVisible());
    ctx.m_draw_mode = OCG::Context::e_AllContent;
    EXPECT_TRUE(ctx.IsVisible());
    ctx.m_draw_mode = OCG::Context::e_VisibleContent;
    ctx.PopState();
    ctx.PopState();
    EXPECT_EQ(ctx.GetStackDepth(), 0u);
    EXPECT_TRUE(ctx.IsVisible());
    ctx.PushState(stranger);  // not optional content
    EXPECT_TRUE(ctx.IsVisible());
    EXPECT_FALSE(ctx.m_inside_oc);
}

// Asking whether content marked by one object alone shows gives what
// pushing that object on an empty stack gives, whatever the draw mode and
// the outside visibility, and leaves a page being read as it was.
TEST(OCGContextTest, VisibleAloneAsIfPushedOnAnEmptyStack) {
    OCFixture f;
    f.config->PutArray("OFF")->PushBack(f.g[1]);
    OCG::Context ctx(f.config);
    const struct {
        const char* name;
        SDF::Obj* marking;
    } markings[] = {
        {"none", nullptr},
        {"group on", f.g[0]},
        {"group off", f.g[1]},
        {"membership on", f.OCMD({f.g[0]}, nullptr)},
        {"membership off", f.OCMD({f.g[1]}, nullptr)},
        {"not optional content", NewDict(f.doc)},
    };
    // A page read so far inside a hidden group.
    ctx.PushState(f.g[1]);
    for (const int32_t mode : {OCG::Context::e_VisibleContent, OCG::Context::e_AllContent,
                               OCG::Context::e_NoContent}) {
        for (const bool outside : {true, false}) {
            for (const auto& m : markings) {
                SCOPED_TRACE(std::string(m.name) + ", draw mode " + std::to_string(mode) +
                             (outside ? "" : ", hidden outside"));
                OCG::Context pushed(f.config);
                pushed.m_draw_mode = ctx.m_draw_mode = mode;
                pushed.m_outside_visibility = ctx.m_outside_visibility = outside;
                pushed.ResetState();
                pushed.PushState(m.marking);
                EXPECT_EQ(ctx.IsVisibleAlone(m.marking), pushed.IsVisible());
                EXPECT_EQ(ctx.GetStackDepth(), 1u);
                EXPECT_TRUE(ctx.m_inside_oc);
                EXPECT_FALSE(ctx.m_current_visibility);
            }
        }
    }
}

} // namespace
} // namespace vqz::PDF
