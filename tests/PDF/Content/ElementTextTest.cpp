// Text runs of the element object: glyph origins, spacing, scaling, rise,
// TJ adjustments, composite and vertical fonts, the character iterator,
// Unicode text and text bounding boxes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Common/UString.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "SDF/ResourceHandle.h"
#include "SDF/Str.h"

namespace vqz::PDF {
namespace {

using testing::AddObj;
using testing::Thrown;

// A font with fixed metrics: widths per code (or CID), composite fonts read
// two-byte codes whose CID is the code, vertical fonts advance by 1000 with
// the position vector (500, 880).
class FakeFont : public FontImpl {
public:
    FakeFont(SDF::Obj* obj, int type, bool horizontal = true)
        : mp_obj(obj), m_type(type), m_horizontal(horizontal) {}
    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    int GetType() const override { return m_type; }
    bool IsSimple() const override { return m_type != e_Type0; }
    bool IsHorizontalMode() const override { return m_horizontal; }
    double GetWidth(uint32_t code) const override {
        auto it = m_widths.find(code);
        return it != m_widths.end() ? it->second : 500;
    }
    void GetVerticalAdvance(uint32_t, double& advance, double& vx, double& vy) const override {
        advance = -1000;
        vx = 500;
        vy = 880;
    }
    uint32_t MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& code,
                      uint32_t& cid) const override {
        code = size >= 2 ? (uint32_t(bytes[0]) << 8) | bytes[1] : bytes[0];
        cid = code;
        return size >= 2 ? 2 : 1;
    }
    SDF::Obj* GetDescendant() const override { return mp_descendant; }
    double GetAscent() const override { return m_ascent; }
    double GetDescent() const override { return m_descent; }
    Rect GetBBox() const override { return m_bbox; }
    Common::Matrix2D GetType3FontMatrix() const override { return {0.01, 0, 0, 0.01, 0, 0}; }
    bool MapToUnicode(uint32_t code, UString& out) const override {
        if (code == 0xff)
            return false;
        out = UString(static_cast<UString::Unicode>(code == 0x41 ? 0x0391 : code));
        return true;
    }

    SDF::Obj* mp_obj;
    int m_type;
    bool m_horizontal;
    std::map<uint32_t, double> m_widths;
    SDF::Obj* mp_descendant = nullptr;
    double m_ascent = 700;
    double m_descent = -200;
    Rect m_bbox{0, -100, 1000, 900};
};

class ElementText : public ::testing::Test {
protected:
    // A font dictionary of the document whose cached font is a FakeFont.
    FakeFont* MakeFont(int type, bool horizontal = true) {
        SDF::Obj* dict = AddObj(m_doc, "<< /Type /Font >>");
        auto* font = new FakeFont(dict, type, horizontal);
        SDF::ResourceHandle handle;
        EXPECT_TRUE(handle.Attach(font));
        m_handles.push_back(std::move(handle));
        return font;
    }

    // A Reset element in a text object with the font at `size`.
    void Begin(FakeFont* font, double size) {
        m_e.Reset();
        m_e.BeginTextObject();
        m_e.PrepareNext();
        m_e.SetFont(font->mp_obj, size);
    }

    void ShowBytes(std::vector<uint8_t> bytes) {
        m_e.ShowText(std::make_unique<SDF::Str>(std::move(bytes)));
    }

    std::vector<double> Origins() const {
        std::vector<double> out;
        for (CharIterator it = m_e.GetCharIterator(); it != m_e.GetCharIteratorEnd(); ++it) {
            out.push_back(it.GetX());
            out.push_back(it.GetY());
        }
        return out;
    }

    GStateImpl& State() { return *m_e.GetGStateImpl(); }

    SDF::SDFDoc m_doc;
    std::vector<SDF::ResourceHandle> m_handles;
    ElementBuilderImpl m_e;
};

TEST_F(ElementText, SimpleFontSpacingAndScaling) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    font->m_widths = {{'a', 556}, {' ', 278}, {'b', 556}};
    Begin(font, 12);
    State().SetWordSpacing(2);
    ShowBytes({'a', ' ', 'b'});
    ASSERT_EQ(m_e.GetType(), Element::e_text);
    ASSERT_TRUE(m_e.ElementReady());
    const double wa = 12 * 0.001 * 556, ws = 12 * 0.001 * 278 + 2;
    EXPECT_EQ(Origins(), (std::vector<double>{0, 0, wa, 0, wa + ws, 0}));
    EXPECT_DOUBLE_EQ(m_e.GetTextLength(), 12 * 0.001 * (556 + 278 + 556) + 2);
    double x, y;
    m_e.GetTextPos(x, y);
    EXPECT_DOUBLE_EQ(x, m_e.GetTextLength());

    // Horizontal scaling 50 halves every advance; rise moves the origins up.
    m_e.PrepareNext();
    m_e.SetTextMatrixOp(1, 0, 0, 1, 0, 0);
    State().SetHorizontalScale(50);
    State().SetTextRise(3);
    ShowBytes({'a', ' ', 'b'});
    EXPECT_EQ(Origins(), (std::vector<double>{0, 3, wa / 2, 3, (wa + ws) / 2, 3}));
    EXPECT_DOUBLE_EQ(m_e.GetTextLength(), (12 * 0.001 * (556 + 278 + 556) + 2) / 2);
    m_e.GetTextPos(x, y);
    EXPECT_EQ(y, 0);  // the rise moves the glyphs, not the pen
}

TEST_F(ElementText, TJArrayYieldsOneElementPerStringWithAdjustments) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    font->m_widths = {{'a', 500}, {'b', 500}};
    Begin(font, 10);
    auto arr = std::make_unique<SDF::Array>();
    arr->PushBack(new SDF::Str("a"));
    arr->PushBackNumber(-120);
    arr->PushBack(new SDF::Str("b"));
    arr->PushBackNumber(300);
    EXPECT_FALSE(m_e.ShowTextArray(std::move(arr)));
    EXPECT_EQ(m_e.GetPosAdjustment(), 0);
    EXPECT_EQ(Origins(), (std::vector<double>{0, 0}));

    m_e.PrepareNext();
    ASSERT_EQ(m_e.GetType(), Element::e_text);
    ASSERT_TRUE(m_e.ElementReady());
    EXPECT_EQ(m_e.GetPosAdjustment(), -120);
    // -120 thousandths at size 10 move the run right by 1.2.
    EXPECT_EQ(Origins(), (std::vector<double>{5 + 1.2, 0}));
    EXPECT_TRUE(State().IsChanged(GState::e_text_pos_offset));

    // The trailing 300 is carried into the next Tj.
    m_e.PrepareNext();
    EXPECT_EQ(m_e.GetType(), Element::e_null);
    EXPECT_EQ(m_e.GetCarriedAdjustment(), 300);
    ShowBytes({'a'});
    EXPECT_EQ(m_e.GetPosAdjustment(), 300);
    EXPECT_DOUBLE_EQ(Origins()[0], 5 + 1.2 + 5 - 3);
}

TEST_F(ElementText, CarriedAdjustmentIsDroppedByCmAndTm) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    Begin(font, 10);
    auto arr = std::make_unique<SDF::Array>();
    arr->PushBack(new SDF::Str("a"));
    arr->PushBackNumber(1000);
    m_e.ShowTextArray(std::move(arr));
    m_e.PrepareNext();
    ASSERT_EQ(m_e.GetCarriedAdjustment(), 1000);
    m_e.ConcatMatrix(1, 0, 0, 1, 0, 0);
    ShowBytes({'a'});
    EXPECT_EQ(m_e.GetPosAdjustment(), 0);
}

TEST_F(ElementText, AdjustmentOf1000MovesLeftByTheFontSize) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    Begin(font, 10);
    ShowBytes({'b'});
    m_e.SetTextData(reinterpret_cast<const uint8_t*>("a"), 1);
    m_e.SetPosAdjustment(1000);
    m_e.UpdateTextMetrics();
    EXPECT_EQ(Origins(), (std::vector<double>{-10, 0}));
}

TEST_F(ElementText, CompositeFontTwoByteCodes) {
    FakeFont* font = MakeFont(FontImpl::e_Type0);
    FakeFont* descendant = MakeFont(FontImpl::e_CIDType0);
    font->mp_descendant = descendant->mp_obj;
    descendant->m_widths = {{32, 250}, {0x4e2d, 1000}};
    Begin(font, 10);
    State().SetWordSpacing(5);
    ShowBytes({0, 32, 0x4e, 0x2d});
    // Code 32 as two bytes takes no word spacing.
    EXPECT_EQ(Origins(), (std::vector<double>{0, 0, 2.5, 0}));
    EXPECT_EQ(m_e.GetCodeLengths(), (std::vector<int32_t>{2, 2}));
    std::vector<uint32_t> codes;
    for (CharIterator it = m_e.GetCharIterator(); it != m_e.GetCharIteratorEnd(); ++it) {
        codes.push_back(it.GetCharCode());
        EXPECT_EQ(it.GetByteCount(), 2u);
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{32, 0x4e2d}));
    EXPECT_DOUBLE_EQ(m_e.GetTextLength(), 12.5);
}

TEST_F(ElementText, VerticalFontMovesAlongYAndScalesOnlyTheOriginShift) {
    FakeFont* font = MakeFont(FontImpl::e_Type0, false);
    FakeFont* descendant = MakeFont(FontImpl::e_CIDType0);
    font->mp_descendant = descendant->mp_obj;
    Begin(font, 10);
    State().SetHorizontalScale(50);
    State().SetTextRise(3);
    ShowBytes({0, 1, 0, 2});
    // Origins shift by the position vector (500, 880) x 0.01, its x narrowed
    // by the scaling like the glyph itself (so the glyph stays centred); the
    // pen moves down by 10 per glyph, unscaled; the rise does not apply.
    EXPECT_EQ(Origins(), (std::vector<double>{-2.5, -8.8, -2.5, -10 - 8.8}));
    double x, y;
    m_e.GetTextPos(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, -20);
}

TEST_F(ElementText, ShowTextWithoutFontYieldsNoElement) {
    m_e.Reset();
    m_e.BeginTextObject();
    m_e.PrepareNext();
    ShowBytes({'a'});
    EXPECT_FALSE(m_e.ElementReady());
    // Measuring a run without a font names the font operation.
    const auto e = Thrown([&] { m_e.UpdateTextMetrics(); });
    EXPECT_EQ(e.GetMessage(), "Bad font");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Font::GetType");
}

TEST_F(ElementText, QuoteOperatorYieldsNewLineThenText) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    Begin(font, 10);
    State().SetLeading(12);
    m_e.MoveToNextLineShowText(std::make_unique<SDF::Str>("x"));
    EXPECT_EQ(m_e.GetType(), Element::e_text_new_line);
    double dx, dy;
    m_e.GetNewTextLineOffset(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, -12);
    m_e.PrepareNext();
    ASSERT_EQ(m_e.GetType(), Element::e_text);
    EXPECT_TRUE(m_e.ElementReady());
    EXPECT_EQ(Origins(), (std::vector<double>{0, -12}));
    EXPECT_EQ(m_e.GetTextDataSize(), 1u);
}

TEST_F(ElementText, TextPositioning) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    Begin(font, 10);
    EXPECT_TRUE(m_e.SetTextMatrixOp(2, 0, 0, 2, 100, 200));
    EXPECT_TRUE(m_e.HasTextMatrix());
    EXPECT_FALSE(m_e.MoveTextPosSetLeading(5, -14));
    EXPECT_EQ(State().GetLeading(), 14);
    m_e.PrepareNext();
    EXPECT_FALSE(m_e.HasTextMatrix());
    m_e.NextLine();
    double x, y;
    m_e.GetTextLineStart(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, -28);
    m_e.GetTextPos(x, y);
    EXPECT_EQ(y, -28);
    EXPECT_EQ(m_e.GetTextMatrix(), Common::Matrix2D(2, 0, 0, 2, 100, 200));
}

TEST_F(ElementText, RenderModesDecidePaint) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    Begin(font, 10);
    ShowBytes({'a'});
    const bool stroked[8] = {false, true, true, false, false, true, true, false};
    const bool filled[8] = {true, false, true, false, true, false, true, false};
    for (int mode = 0; mode < 8; ++mode) {
        State().SetTextRenderMode(mode);
        EXPECT_EQ(m_e.IsStroked(), stroked[mode]) << mode;
        EXPECT_EQ(m_e.IsFilled(), filled[mode]) << mode;
    }
}

TEST_F(ElementText, UnicodeTextInAndOut) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    Begin(font, 10);
    ShowBytes({'A', 0xff, 'b'});
    // A code without a mapping adds nothing.
    EXPECT_EQ(m_e.GetTextString(), UString(u"\u0391b"));

    m_e.SetTextString(UString(u"AB"));
    ASSERT_EQ(m_e.GetTextDataSize(), 4u);
    const uint8_t* d = m_e.GetTextData();
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{0, 65, 0, 66}));
}

TEST_F(ElementText, BoundingBoxes) {
    FakeFont* font = MakeFont(FontImpl::e_Type1);
    font->m_widths = {{'a', 500}};
    Begin(font, 10);
    m_e.SetTextMatrixOp(1, 0, 0, 1, 100, 50);
    ShowBytes({'a', 'a'});
    PDF::Rect r;
    ASSERT_TRUE(m_e.GetBBox(r));
    EXPECT_DOUBLE_EQ(r.x1, 100);
    EXPECT_DOUBLE_EQ(r.x2, 110);
    EXPECT_DOUBLE_EQ(r.y1, 48);
    EXPECT_DOUBLE_EQ(r.y2, 57);

    // Without usable ascent and descent: 950 and -350.
    font->m_ascent = font->m_descent = 0;
    ASSERT_TRUE(m_e.GetBBox(r));
    EXPECT_DOUBLE_EQ(r.y1, 46.5);
    EXPECT_DOUBLE_EQ(r.y2, 59.5);

    // Stroked text grows by half the line width times the CTM's scale.
    State().SetTextRenderMode(1);
    State().SetLineWidth(2);
    State().SetLineJoin(1);
    ASSERT_TRUE(m_e.GetBBox(r));
    EXPECT_NEAR(r.x1, 99, 1e-6);
    EXPECT_NEAR(r.x2, 111, 1e-6);

    // An empty run has no box and leaves the rectangle alone.
    m_e.PrepareNext();
    ShowBytes({});
    PDF::Rect untouched(1, 2, 3, 4);
    EXPECT_FALSE(m_e.GetBBox(untouched));
    EXPECT_EQ(untouched.x2, 3);
}

TEST_F(ElementText, Type3BoundingBox) {
    FakeFont* font = MakeFont(FontImpl::e_Type3);
    font->m_widths = {{'a', 50}};
    Begin(font, 10);
    ShowBytes({'a', 'a'});
    // Width 50 in glyph space x font matrix 0.01 x size 10 = 5 per glyph.
    EXPECT_EQ(Origins(), (std::vector<double>{0, 0, 5, 0}));
    PDF::Rect r;
    ASSERT_TRUE(m_e.GetBBox(r));
    EXPECT_DOUBLE_EQ(r.x1, 0);
    EXPECT_DOUBLE_EQ(r.x2, 5 + 100);
    EXPECT_DOUBLE_EQ(r.y1, -10);
    EXPECT_DOUBLE_EQ(r.y2, 90);

    font->m_bbox = Rect(0, 0, 0, 0);
    PDF::Rect untouched(1, 2, 3, 4);
    EXPECT_FALSE(m_e.GetBBox(untouched));
}

TEST(CharIterator, CodesRunningPastTheStringReadZero) {
    const uint8_t data[] = {0x12, 0x34, 0x56};
    const double pos[] = {0, 0, 1, 0};
    const int32_t lens[] = {2, 2};
    std::vector<uint32_t> codes;
    for (CharIterator it(2, pos, lens, data, 3); it != CharIterator(); ++it)
        codes.push_back(it.GetCharCode());
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x1234, 0x5600}));
}

} // namespace
} // namespace vqz::PDF
