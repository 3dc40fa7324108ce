// Reads a default-appearance string (/DA of a form field, of the form
// dictionary or of a free-text annotation) into the graphics state of an
// element builder.
//
// A default-appearance string is a fragment of content syntax: a font and
// size with Tf, colours, text state. Each operator the parser knows is
// applied to the builder's state; an operator with the wrong operands, or
// whose operands fail to apply, is dropped alone and parsing goes on. An
// unknown keyword is dropped with its operands. Keywords are recognised by
// their first character and, where two operators share it, the characters
// that tell them apart (so "Gx" acts as "G").
//
// Syntax errors (a string, array or dictionary cut off by the end of the
// text) are thrown to the caller.
#pragma once

#include <string>

#include "SDF/Parser.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class ContentResources;
class ElementBuilderImpl;

class DAParser : public SDF::Parser {
public:
    // A parser for strings of `doc` (may be null for free-standing strings).
    explicit DAParser(SDF::DocImpl* doc);
    ~DAParser() override;

    // Resets `builder` to a fresh graphics state with a set text matrix and
    // applies the operators of the string `da` to it. Names are looked up in
    // `resources1` and then, searched first, `resources2` (either may be
    // null). `unused` is not read.
    void Parse(ElementBuilderImpl& builder, void* unused, SDF::Obj* da, SDF::Obj* resources1,
               SDF::Obj* resources2);

    // The font name and size of the last Tf ("" and 0 before the first).
    const std::string& GetFontName() const { return m_font_name; }
    double GetFontSize() const { return m_font_size; }
    // Whether an operator of the string set the fill colour or its space
    // (cs, sc, scn, g, rg or k applied without error).
    bool HasFillColor() const { return m_fill_color_set; }

protected:
    // Throws on the end of the text inside an array or dictionary; any
    // other keyword ends the container.
    bool ContainerOperator(const char* token) override;

private:
    // Applies the keyword in the token buffer to the operands on the stack.
    void ApplyOperator(ElementBuilderImpl& builder, const ContentResources& resources);
    void ApplyColorSpace(ElementBuilderImpl& builder, const ContentResources& resources,
                         bool stroke);
    // sc/SC: 1, 3 or 4 components.
    void ApplyColor(ElementBuilderImpl& builder, bool stroke);
    // scn/SCN: components, then a number or a pattern name.
    void ApplyColorN(ElementBuilderImpl& builder, const ContentResources& resources, bool stroke);
    void ApplyFont(ElementBuilderImpl& builder, const ContentResources& resources);
    // Operand `i` of the current operator as a number.
    double Number(size_t i) const;
    // Throws the failed operand-count check `condition` for the operator.
    void RequireCount(bool ok, const char* condition) const;

    std::string m_font_name;
    double m_font_size = 0;
    bool m_fill_color_set = false;
};

} // namespace PDF
} // namespace vqz
