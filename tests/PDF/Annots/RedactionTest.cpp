// The appearance of redaction annotations.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Annots/AnnotDocTest.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

using RedactionTest = testing::AnnotDocTest;

TEST_F(RedactionTest, BlackFillWithAnOutline) {
    struct Case {
        const char* entries;
        const char* content;
    };
    const Case cases[] = {
        {"/Rect [0 0 100 50]", "/G0 gs 1 0 0 RG 0 0 0 rg 0.5 0.5 99 49 re h B "},
        {"/Rect [0 0 100 50] /C [0 0 1] /CA 0.8", "/G0 gs 0 0 1 RG 0 0 0 rg 0.5 0.5 99 49 re h B "},
        {"/Rect [0 0 100 50] /C [0.5] /CA 0.3",
         "/G0 gs 0.5 0.5 0.5 RG 0 0 0 rg 0.5 0.5 99 49 re h B "},
        // Narrower than the two half-unit margins: the width term is |-0.4|.
        {"/Rect [0 0 0.6 50] /RD [1 1 1 1] /BS << /W 5 >>",
         "/G0 gs 1 0 0 RG 0 0 0 rg 0.5 0.5 0.4 49 re h B "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SDF::Obj* dict = Make(std::string("/Subtype /Redact ") + c.entries);
        const std::vector<double> rect = Rect4(dict);
        Annot::RefreshAppearance(dict, true);
        EXPECT_EQ(Content(dict), c.content);
        EXPECT_EQ(Rect4(dict), rect);
    }
    // The fill is never more than half opaque; the outline keeps /CA.
    struct Opacity {
        const char* ca;
        double fill;
        double stroke;
    };
    for (const Opacity& o : {Opacity{"", 0.5, 1}, Opacity{"/CA 0.8", 0.5, 0.8},
                             Opacity{"/CA 0.3", 0.3, 0.3}}) {
        SCOPED_TRACE(o.ca);
        SDF::Obj* dict = Make(std::string("/Subtype /Redact /Rect [0 0 10 10] ") + o.ca);
        Annot::RefreshAppearance(dict, true);
        SDF::Obj* states = Annot(dict).GetAppearance()->FindObj("Resources")->FindObj("ExtGState");
        ASSERT_NE(states, nullptr);
        SDF::Obj* gs = states->DictBegin()->second;
        // An opacity of 1 is the default and not written.
        auto value = [&](const char* key) {
            SDF::Obj* v = gs->FindObj(key);
            return v ? v->GetNumber() : 1.0;
        };
        EXPECT_DOUBLE_EQ(value("ca"), o.fill);
        EXPECT_DOUBLE_EQ(value("CA"), o.stroke);
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
