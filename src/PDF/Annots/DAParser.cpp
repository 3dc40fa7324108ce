/*
 * Turns a short piece of content syntax into calls on an element builder. Parse resets the
 * builder, then gathers operands on the inherited stack until a keyword stops the reading, and
 * ApplyOperator picks the action from the characters in the token buffer. The helpers read that
 * same stack and buffer, so they work only between the end of one read and the next clearing of
 * the stack. Failures while applying are caught for each operator, while failures while reading
 * leave Parse. The font name, size and fill flag describe the latest Parse call.
 */
#include "PDF/Annots/DAParser.h"

#include <cmath>
#include <memory>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/RenderingIntent.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {
constexpr const char* kParseFunction = "vqz::PDF::DAParser::Parse";
constexpr size_t kReadBuffer = 1024;
constexpr size_t kOperandReserve = 256;

// Line caps, joins and render modes are small integers; anything out of the
// int range is dropped like a bad operand.
int Truncated(double v) {
    // The check comes before the cast because converting a NaN, an infinity or a value outside the
    // int range is undefined in C++. The cast drops the fraction towards zero, so 1.9 gives 1 and
    // -0.5 gives 0.
    VQZ_CHECK(std::isfinite(v) && std::fabs(v) < 2147483647.0, "Operand out of range");
    return static_cast<int>(v);
}
} // namespace

DAParser::DAParser(SDF::DocImpl* doc) : SDF::Parser(doc) {
    ReserveToken(kReadBuffer);
    ReserveStack(kOperandReserve);
}

DAParser::~DAParser() { m_font_name.clear(); }

bool DAParser::ContainerOperator(const char* token) {
    // An empty token stands for the end of the input, the same sign that ends the loop in Parse.
    // This throw arises during reading, outside the try block there, so it is not swallowed with
    // the operator errors.
    VQZ_CHECK(token[0] != '\0', "The default appearance string ends inside an array or dictionary");
    return false;
}

// The index is not checked here: callers establish the operand count first.
double DAParser::Number(size_t i) const { return m_operand_stack[i]->GetNumber(); }

void DAParser::RequireCount(bool ok, const char* condition) const {
    // The token is passed through "%s" so that a percent sign in the string being parsed is not
    // taken as a format directive.
    if (!ok)
        throw Common::Exception::Format(condition, __LINE__, "DAParser", kParseFunction, "%s",
                                        GetToken());
}

void DAParser::Parse(ElementBuilderImpl& builder, void*, SDF::Obj* da, SDF::Obj* resources1,
                     SDF::Obj* resources2) {
    // The results are cleared before anything can return or throw, so a reused parser does not
    // report the font or colour of an earlier string. The builder is reset early too: a missing or
    // non-string entry still leaves it in the fresh state.
    m_font_name.clear();
    m_font_size = 0;
    m_fill_color_set = false;
    const GStateImpl fresh;
    builder.Reset(&fresh);
    builder.SetTextMatrixOp(1, 0, 0, 1, 0, 0);

    ContentResources resources(da ? da->GetDoc() : nullptr);
    // The order of the two pushes decides which dictionary wins when both define the same name.
    resources.Push(resources1);
    resources.Push(resources2);

    if (!da || !da->IsString())
        return;
    const uint8_t* bytes = da->GetBuffer();
    static const uint8_t kEmpty = 0;
    // A null buffer is replaced by the address of a static byte with length 0, so the filter gets
    // a valid pointer and the loop below meets the end at once.
    Filters::ExtBufInputFilter input(bytes ? bytes : &kEmpty, bytes ? da->Size() : 0);
    AttachInput(input);
    // The filter is local to Parse, so the parser must let go of it on every way out, exceptions
    // included. Locals are destroyed in reverse order: because this guard is declared after the
    // filter, it runs while the filter still exists.
    struct Detach {
        DAParser& parser;
        ~Detach() {
            // Nothing may keep reading the caller's string afterwards.
            parser.ClearStack();
            parser.AttachInput(*parser.mp_no_input);
        }
    } detach{*this};

    // For "0 g /Helv 12 Tf" the first round stops at g with one operand, the second at Tf with
    // two, and the third finds an empty token and leaves the loop. Clearing at the top also
    // discards the operands of an unknown or failed operator.
    for (;;) {
        ClearStack();
        while (GetObj()) {
        }
        if (GetTokenSize() == 0)
            break;
        // Only applying is guarded. In "1 0 g /Helv 9 Tf" the g has one operand too many and is
        // dropped, yet the Tf after it still takes effect.
        try {
            ApplyOperator(builder, resources);
        } catch (const Common::Exception&) {
            // The operator is dropped; the next one is read.
        }
    }
}

void DAParser::ApplyOperator(ElementBuilderImpl& builder, const ContentResources& resources) {
    const char* k = GetToken();
    const size_t n = m_operand_stack.size();
    GStateImpl& gs = *builder.GetGStateImpl();
    // The token is not empty here, and a later character is looked at only once the one before it
    // has matched, so short keywords are not read past their terminator.
    switch (k[0]) {
    case 'c':
        if (k[1] == 's') {
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            ApplyColorSpace(builder, resources, false);
            // Set after the colour call, here and in the other fill cases, so an operator that
            // throws leaves the flag as it was.
            m_fill_color_set = true;
        }
        return;
    case 'C':
        RequireCount(n == 1, "m_operand_stack.size() == 1");
        ApplyColorSpace(builder, resources, true);
        return;
    case 'd':
        // The whole keyword must match, which keeps d0 and d1 out. "[3 2] 0 d" gives the dashes 3
        // and 2 with phase 0.
        if (k[1] == '\0') {
            RequireCount(n == 2, "m_operand_stack.size() == 2");
            SDF::Obj* array = m_operand_stack[0];
            std::vector<double> dash;
            if (array->IsArray()) {
                for (size_t i = 0; i < array->Size(); ++i)
                    dash.push_back(array->GetAt(i)->GetNumber());
            } else {
                array->GetNumber();  // anything but an array is a bad operand
            }
            gs.SetDashPattern(dash, Number(1));
        }
        return;
    case 'g':
        if (k[1] == '\0') {
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            builder.SetFillGray(Number(0));
            m_fill_color_set = true;
        } else if (k[1] == 's') {
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            // A name without an entry in either dictionary leaves the state unchanged and raises
            // no error.
            if (SDF::Obj* ext = resources.GetResourceOf("ExtGState", m_operand_stack[0]->GetName()))
                builder.SetExtGState(ext);
        }
        return;
    case 'G':
        RequireCount(n == 1, "m_operand_stack.size() == 1");
        builder.SetStrokeGray(Number(0));
        return;
    case 'i':
        RequireCount(n == 1, "m_operand_stack.size() == 1");
        gs.SetFlatness(Number(0));
        return;
    case 'j':
        RequireCount(n == 1, "m_operand_stack.size() == 1");
        gs.SetLineJoin(Truncated(Number(0)));
        return;
    case 'J':
        RequireCount(n == 1, "m_operand_stack.size() == 1");
        gs.SetLineCap(Truncated(Number(0)));
        return;
    case 'k':
        RequireCount(n == 4, "m_operand_stack.size() == 4");
        builder.SetFillCMYK(Number(0), Number(1), Number(2), Number(3));
        m_fill_color_set = true;
        return;
    case 'K':
        RequireCount(n == 4, "m_operand_stack.size() == 4");
        builder.SetStrokeCMYK(Number(0), Number(1), Number(2), Number(3));
        return;
    case 'r':
        if (k[1] == 'g') {
            RequireCount(n == 3, "m_operand_stack.size() == 3");
            builder.SetFillRGB(Number(0), Number(1), Number(2));
            m_fill_color_set = true;
        } else if (k[1] == 'i') {
            // A missing or non-name operand is passed over without a throw, and operands after the
            // first are ignored.
            if (n > 0 && m_operand_stack[0]->IsName())
                gs.SetRenderingIntent(GetRenderingIntentFromName(m_operand_stack[0]->GetName()));
        }
        return;
    case 'R':
        RequireCount(n == 3, "m_operand_stack.size() == 3");
        builder.SetStrokeRGB(Number(0), Number(1), Number(2));
        return;
    case 's':
        if (k[1] == 'c') {
            if (k[2] == '\0') {
                ApplyColor(builder, false);
                m_fill_color_set = true;
            } else if (k[2] == 'n') {
                ApplyColorN(builder, resources, false);
                m_fill_color_set = true;
            }
        }
        return;
    case 'S':
        if (k[1] == 'C') {
            if (k[2] == '\0')
                ApplyColor(builder, true);
            else if (k[2] == 'N')
                ApplyColorN(builder, resources, true);
        }
        return;
    case 'T':
        // The second character alone decides, so operators that show text or move the line, such
        // as Tj, Td and T*, end in the default case and do nothing.
        switch (k[1]) {
        case 'c':
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            gs.SetCharSpacing(Number(0));
            return;
        case 'f':
            RequireCount(n == 2, "m_operand_stack.size() == 2");
            ApplyFont(builder, resources);
            return;
        case 'L':
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            gs.SetLeading(Number(0));
            return;
        case 'm':
            RequireCount(n == 6, "m_operand_stack.size() == 6");
            builder.SetTextMatrixOp(Number(0), Number(1), Number(2), Number(3), Number(4),
                                    Number(5));
            return;
        case 'r':
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            gs.SetTextRenderMode(Truncated(Number(0)));
            return;
        case 's':
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            gs.SetTextRise(Number(0));
            return;
        case 'w':
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            gs.SetWordSpacing(Number(0));
            return;
        case 'z':
            RequireCount(n == 1, "m_operand_stack.size() == 1");
            gs.SetHorizontalScale(Number(0));
            return;
        default:
            return;
        }
    case 'w':
        RequireCount(n == 1, "m_operand_stack.size() == 1");
        gs.SetLineWidth(Number(0));
        return;
    default:
        return;
    }
}

void DAParser::ApplyColorSpace(ElementBuilderImpl& builder, const ContentResources& resources,
                               bool stroke) {
    SDF::Obj* name = m_operand_stack[0];
    if (Color::ColorSpaceImpl::GetTypeFromName(name) != ColorSpace::e_null) {
        // The operand leaves the stack and its ownership moves on to the builder, so the next
        // ClearStack does not free it. The pointer in name must not be used after this.
        std::unique_ptr<SDF::Obj> owned(TakeObj());
        if (stroke)
            builder.SetStrokeColorSpaceByName(std::move(owned));
        else
            builder.SetFillColorSpaceByName(std::move(owned));
        return;
    }
    SDF::Obj* space = resources.GetColorSpace(name->GetName(), true);
    if (stroke)
        builder.SetStrokeColorSpace(ColorSpace(space));
    else
        builder.SetFillColorSpace(ColorSpace(space));
}

void DAParser::ApplyColor(ElementBuilderImpl& builder, bool stroke) {
    // Three counts are valid, so the check is made here instead of through RequireCount. Zero, two
    // or more than four operands throw, and the operator is dropped.
    switch (m_operand_stack.size()) {
    case 1:
        stroke ? builder.SetStrokeColor1(Number(0)) : builder.SetFillColor1(Number(0));
        return;
    case 3:
        stroke ? builder.SetStrokeColor3(Number(0), Number(1), Number(2))
               : builder.SetFillColor3(Number(0), Number(1), Number(2));
        return;
    case 4:
        stroke ? builder.SetStrokeColor4(Number(0), Number(1), Number(2), Number(3))
               : builder.SetFillColor4(Number(0), Number(1), Number(2), Number(3));
        return;
    default:
        throw Common::Exception::Format("false", __LINE__, "DAParser", kParseFunction,
                                        stroke ? "Invalid number of arguments for SC operator."
                                               : "Invalid number of arguments for sc operator.");
    }
}

void DAParser::ApplyColorN(ElementBuilderImpl& builder, const ContentResources& resources,
                           bool stroke) {
    const size_t n = m_operand_stack.size();
    // Zero operands must be refused first, because n - 1 is used as an index below and would wrap
    // around.
    RequireCount(n > 0, "m_operand_stack.size() > 0");
    ColorValue color;
    color.Resize(static_cast<int32_t>(n));
    for (size_t i = 0; i + 1 < n; ++i)
        color[i] = Number(i);
    SDF::Obj* last = m_operand_stack[n - 1];
    // The last operand decides the form. "0.2 0.4 0.6 /P1 scn" has n = 4: the slot kept for a
    // fourth number is cut off and three components go along with the pattern. "/P1 scn" leaves no
    // components, and "0.5 scn" skips the loop and sets its one component below.
    if (last->IsName()) {
        color.Resize(static_cast<int32_t>(n - 1));
        int level = -1;
        SDF::Obj* pattern = resources.GetPattern(last->GetName(), level);
        stroke ? builder.SetStrokePattern(pattern, color, level)
               : builder.SetFillPattern(pattern, color, level);
        return;
    }
    color[n - 1] = last->GetNumber();
    GStateImpl& gs = *builder.GetGStateImpl();
    if (stroke)
        gs.SetStrokeColor(color);
    else
        gs.SetFillColor(color);
}

void DAParser::ApplyFont(ElementBuilderImpl& builder, const ContentResources& resources) {
    SDF::Obj* name = m_operand_stack[0];
    // The size is read before either member changes, so a bad operand leaves the name and size of
    // the previous Tf together.
    const double size = Number(1);
    m_font_name = name->GetName();
    m_font_size = size;
    // The members keep what the string asked for even when the lookup fails, so the requested name
    // and size can still be read although the builder holds no font.
    SDF::Obj* font = resources.GetResourceOf("Font", m_font_name.c_str());
    if (font && font->IsDict())
        builder.SetFont(font, size);
    else
        builder.SetFont(nullptr, 0);  // callers pick a stand-in font and size
}

} // namespace PDF
} // namespace vqz
