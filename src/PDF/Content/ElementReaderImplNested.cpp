// Nested content of the element reader: the descents into forms,
// transparency groups, soft-mask groups, tiling-pattern cells and Type 3
// glyph procedures, and the matrices they are read with.
//
// Every descent checks everything that can fail (preconditions, the nesting
// bound, an owner that is already open, the /Matrix, the content stream's
// filters) before it changes anything, so a failed descent leaves the
// reading exactly as it was.
#include <memory>
#include <utility>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Content/CharIterator.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/ISoftMask.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Font/Font.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// The six numbers of a /Matrix entry (fewer than six entries make the
// object layer throw).
Common::Matrix2D ReadMatrix(SDF::Obj* m) {
    // Entries 4 and 5 are the translation, which Matrix2D keeps as m_h and m_v.
    return Common::Matrix2D(m->GetAt(0)->GetNumber(), m->GetAt(1)->GetNumber(),
                            m->GetAt(2)->GetNumber(), m->GetAt(3)->GetNumber(),
                            m->GetAt(4)->GetNumber(), m->GetAt(5)->GetNumber());
}

} // namespace

// Throws unless one more level may be opened. The owner is the object that stands for the content
// about to be read; testing it against the open levels also catches a longer cycle, such as form A
// drawing B, which draws A again.
void ElementReaderImpl::CheckDescent(const SDF::Obj* owner, bool owner_required) {
    VQZ_CHECK(m_depth > 0, "No content is being read");
    // m_depth counts the levels already open, so a descent from kMaxLevels - 1 succeeds and one
    // from kMaxLevels throws.
    VQZ_CHECK(m_depth < kMaxLevels, "Content nests more than %d levels deep", kMaxLevels);
    if (owner_required)
        VQZ_CHECK(!IsOpen(owner), "The content draws itself");
}

// Shared last step of the descents: pushes the resources, the level and, if there is one, the
// content stream. Callers finish their checks first and afterwards set the matrix and context of
// the new level. Without a stream mp_element is null on return, so a caller that allows this must
// reach the element through m_elements.
void ElementReaderImpl::OpenNestedLevel(SDF::Obj* resources, const GStateImpl* gs,
                                        ElementBuilderImpl* parent, SDF::Obj* struct_owner,
                                        SDF::Obj* owner, std::unique_ptr<Filters::Filter> stream) {
    // Pushed even when null, so that resources and levels grow together; ResourceLevelToLevel
    // depends on their counts.
    m_resources.Push(resources);
    PushLevel(gs, parent, GetStructParentEntry(struct_owner), owner);
    if (stream) {
        PushStream(std::move(stream));
        MarkLevelStream();
        m_content_end = false;
    } else {
        // An empty level: Next answers null until End.
        mp_element = nullptr;
        m_content_end = true;
    }
}

// Opens the form held by the current element. The new level starts from the parent's graphics
// state, then applies the form's /Matrix on top of the parent's CTM.
void ElementReaderImpl::FormBegin() {
    VQZ_CHECK(mp_element && mp_element->ElementReady() && mp_element->GetType()==Element::e_form && mp_element->GetXObject(),
              "Failed to open a Form XObject");
    SDF::Obj* form = mp_element->GetXObject();
    CheckDescent(form, true);
    SDF::Obj* m = form->FindObj("Matrix");
    const Common::Matrix2D matrix = m ? ReadMatrix(m) : Common::Matrix2D();
    std::unique_ptr<Filters::Filter> stream = OpenContentStream(form);

    // Kept now, because opening the level makes mp_element refer to another element.
    ElementBuilderImpl* parent = mp_element;
    const Common::Matrix2D base = parent->GetCTM();
    OpenNestedLevel(form->FindObj("Resources"), parent->GetGStateImpl(), parent, form, form,
                    std::move(stream));
    NameLevelStream(form, ContentOmission::e_form);
    ElementBuilderImpl& e = *mp_element;
    // A form drawn by a glyph that is a shape only is part of that shape.
    if (parent->IsShapeOnly())
        e.SetShapeOnly();
    Common::Matrix2D default_matrix = base;
    if (m) {
        e.ConcatMatrix(matrix.m_a, matrix.m_b, matrix.m_c, matrix.m_d, matrix.m_h, matrix.m_v);
        // The right-hand matrix applies first: with a base that scales by 2 and a /Matrix that
        // moves by (10, 0), the form's origin lands at (20, 0).
        default_matrix = base * matrix;
    }
    // The new level has index m_depth - 1, so m_depth - 2 is the level that draws the form.
    e.SetContext(default_matrix, 3, m_depth - 2);
}

// Opens the form as usual, then changes its level kind from 3 to 2, keeping matrix and parent.
// Opacity, soft mask and blend mode belong to the group as a whole, so its content must start with
// neutral values or they would count twice. PatternBegin recognises such a level by its kind 2.
void ElementReaderImpl::FormGroupBegin() {
    FormBegin();
    ElementBuilderImpl& e = *mp_element;
    e.SetContext(e.GetDefaultMatrix(), 2, e.GetParentLevel());
    GStateImpl& gs = *e.GetGStateImpl();
    gs.SetFillOpacity(1);
    gs.SetStrokeOpacity(1);
    gs.SetSoftMask(nullptr);
    gs.SetBlendMode(1);  // Normal
}

// Opens the /G group of the soft mask in the current graphics state. No parent state is handed to
// the new level, and its CTM is set outright instead of being concatenated.
void ElementReaderImpl::SoftMaskBegin(bool use_identity) {
    VQZ_CHECK(mp_element && mp_element->ElementReady(), "Bad stream");
    GStateImpl& gs = *mp_element->GetGStateImpl();
    const ISoftMask* smask = gs.GetSoftMask();
    SDF::Obj* group = smask && smask->GetSDFObj() ? smask->GetSDFObj()->FindObj("G") : nullptr;
    // No mask, a mask without a dictionary and a /G that is missing or not a stream all end in the
    // same failure below.
    if (!group || !group->IsStream())
        smask = nullptr;
    VQZ_CHECK(smask, "Failed to open a Soft Mask.");
    SDF::Obj* mask_dict = smask->GetSDFObj();
    // The owner is the mask dictionary, not its group: ExecExtGState looks for that dictionary to
    // notice a mask being set inside its own group.
    CheckDescent(mask_dict, true);
    const Common::Matrix2D matrix =
        use_identity ? Common::Matrix2D() : gs.GetSoftMaskMatrix() * smask->GetMatrix();
    std::unique_ptr<Filters::Filter> stream = OpenContentStream(group);

    ElementBuilderImpl* parent = mp_element;
    OpenNestedLevel(group->FindObj("Resources"), nullptr, parent, group, mask_dict,
                    std::move(stream));
    NameLevelStream(group, ContentOmission::e_soft_mask);
    ElementBuilderImpl& e = *mp_element;
    e.GetGStateImpl()->SetCTM(matrix);
    e.SetContext(matrix, 1, m_depth - 2);
}

// Finds the level whose graphics state a pattern cell starts from, given the level i that supplied
// the pattern. For a form this is the level that drew it: a form at level 2 with parent 1 gives 1.
// The result is -1 if there is none. A non-negative s tells that a soft-mask level was met, and
// PatternBegin then copies no state.
int ElementReaderImpl::FindPatternBaseLevel(int i, int& s) const {
    s = -1;
    for (;;) {
        // Level 0 has nothing outside it to take a state from.
        if (i < 0 || i >= m_depth || i == 0)
            return -1;
        const ElementBuilderImpl& level = *m_elements[static_cast<size_t>(i)];
        const int k = level.GetLevelKind();
        int p = level.GetParentLevel();
        s = k == 1 ? i : -1;
        // A parent must lie below its level; otherwise the walk could go round in circles, so the
        // next lower level stands in.
        if (p >= i) {
            p = i - 1;
            s = -1;
        }
        if (p < 0) {
            s = -1;
            return -1;
        }
        if (k == 1 || k == 2 || k == 3)
            return p;
        // Level i is of kind 0, as pattern cells are, so its parent is the level the pattern came
        // from, and the search looks one step further out.
        const ElementBuilderImpl& up = *m_elements[static_cast<size_t>(p)];
        const int k2 = up.GetLevelKind();
        const int p2 = up.GetParentLevel();
        s = k2 == 1 ? p2 : -1;
        if (k2 == 3 || k2 == 1 || p2 < 0)
            return p2;
        s = -1;
        // Parents always lie below their level, so this ends.
        if (p2 >= i)
            return -1;
        i = p2;
    }
}

// Opens the tiling cell of the fill or stroke pattern in gs. The cell is placed by the default
// matrix of the level that supplied the pattern, not by the CTM at the point of painting, so tiles
// stay aligned wherever the pattern is used.
void ElementReaderImpl::PatternBegin(GState* gs, bool fill, bool reset_ctm) {
    VQZ_CHECK(gs, "Failed to open a Pattern.");
    // Everything needed of `gs` is copied first: it may belong to an element
    // that opening the level re-uses.
    const PatternColor pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    VQZ_CHECK(pattern.GetSDFObj(), "Failed to open a Pattern.");
    const ColorSpace pattern_space = fill ? gs->GetFillColorSpace() : gs->GetStrokeColorSpace();
    const ColorValue underlying = fill ? gs->GetFillColor() : gs->GetStrokeColor();
    SDF::Obj* pat = pattern.GetSDFObj();
    CheckDescent(pat, true);
    SDF::Obj* m = pat->FindObj("Matrix");
    const Common::Matrix2D matrix = m ? ReadMatrix(m) : Common::Matrix2D();
    std::unique_ptr<Filters::Filter> stream = OpenContentStream(pat);

    int h = pattern.GetLevelIndex();
    // An unknown level, such as the -1 from ResourceLevelToLevel, counts as the outermost one.
    if (h < 0 || h >= m_depth)
        h = 0;
    const GStateImpl* copy = nullptr;
    ElementBuilderImpl* parent = nullptr;
    bool reset_transparency = false;
    if (h != 0 && m_depth != 1) {
        int s = -1;
        const int b = FindPatternBaseLevel(h, s);
        if (b >= 0 && s < 0) {
            parent = m_elements[static_cast<size_t>(b)].get();
            copy = parent->GetGStateImpl();
            // The copied state comes from outside the group, where the resets of FormGroupBegin
            // were not made, so they are repeated on the copy.
            reset_transparency = m_elements[static_cast<size_t>(h)]->GetLevelKind() == 2;
        }
    }
    const Common::Matrix2D level_matrix = m_elements[static_cast<size_t>(h)]->GetDefaultMatrix();

    OpenNestedLevel(pat->FindObj("Resources"), copy, parent, pat, pat, std::move(stream));
    NameLevelStream(pat, ContentOmission::e_pattern);
    ElementBuilderImpl& e = *mp_element;
    GStateImpl& g = *e.GetGStateImpl();
    if (reset_transparency) {
        g.SetFillOpacity(1);
        g.SetStrokeOpacity(1);
        g.SetSoftMask(nullptr);
    }
    Common::Matrix2D default_matrix;
    // With reset_ctm the cell is read in its own space: even the pattern's /Matrix is left out,
    // and the default matrix stays the identity.
    if (reset_ctm) {
        g.SetTransform(Common::Matrix2D());
        g.SetCTM(Common::Matrix2D());
    } else {
        g.SetTransform(level_matrix);
        g.SetCTM(level_matrix);
        default_matrix = level_matrix;
        if (m) {
            e.ConcatMatrix(matrix.m_a, matrix.m_b, matrix.m_c, matrix.m_d, matrix.m_h, matrix.m_v);
            default_matrix = level_matrix * matrix;
        }
    }
    // The parent recorded here is the level that supplied the pattern, not the one that paints
    // with it; FindPatternBaseLevel follows this link for nested patterns.
    e.SetContext(default_matrix, 0, h);

    // An uncoloured pattern paints its cell in the colour given with it.
    if (pattern.GetType() == PatternColor::e_uncolored_tiling_pattern && pattern_space &&
        pattern_space.GetType() == ColorSpace::e_pattern) {
        const ColorSpace base = pattern_space.GetBaseColorSpace();
        if (base) {
            // The spaces go first, since choosing a colour space in PDF also resets the colour.
            g.SetFillColorSpace(base, false);
            g.SetStrokeColorSpace(base, false);
            g.SetFillColor(underlying);
            g.SetStrokeColor(underlying);
        }
    }
}

// Opens the procedure of one glyph of the current text element. A glyph without a procedure, or
// one already being read, still gets a level, but an empty one, so the caller can end every glyph
// alike.
void ElementReaderImpl::Type3FontBegin(const CharIterator& ch, SDF::Obj* resources) {
    VQZ_CHECK(mp_element && mp_element->GetType()==Element::e_text, "Bad stream");
    ElementBuilderImpl* parent = mp_element;
    GStateImpl& text_gs = *parent->GetGStateImpl();
    const Font font = text_gs.GetFont();
    SDF::Obj* proc = font.GetType3GlyphStream(ch.GetCharCode());
    const Common::Matrix2D font_matrix = font.GetType3FontMatrix();

    // Glyph space to the text's user space: the font matrix, font size and
    // horizontal scaling, then the glyph's place in the run and the text
    // matrix.
    const double size = text_gs.GetFontSize();
    const double scale = text_gs.GetHorizontalScale() / 100.0;
    // With size 12 and horizontal scaling 50 this scales by (6, 12); under a font matrix of 0.001,
    // glyph point (500, 500) comes to (3, 6).
    const Common::Matrix2D glyph = Common::Matrix2D(scale * size, 0, 0, size, 0, 0) * font_matrix;
    const Common::Matrix2D place =
        parent->GetTextMatrix() * Common::Matrix2D::Translation(ch.GetX(), ch.GetY());
    const Common::Matrix2D t = place * glyph;

    // A procedure already open (a glyph that draws itself) reads as empty.
    const bool open = proc && IsOpen(proc);
    // No owner is tested, because a glyph that shows itself is noted and skipped instead of
    // throwing.
    CheckDescent(nullptr, false);
    SDF::Obj* font_dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
    if (open)
        NoteOmission(ContentOmission::e_glyph_shows_itself, proc, font_dict);
    std::unique_ptr<Filters::Filter> stream;
    if (proc && !open)
        stream = OpenContentStream(proc);

    SDF::Obj* font_resources = font_dict ? font_dict->FindObj("Resources") : nullptr;
    if (!font_resources)
        font_resources = resources;

    // Asked before the move below, which leaves stream null.
    const bool has_content = stream != nullptr;
    OpenNestedLevel(font_resources, &text_gs, parent, nullptr, open ? nullptr : proc,
                    std::move(stream));
    NameLevelStream(proc, ContentOmission::e_glyph, font_dict);
    // Not mp_element, which is null when the level is empty.
    ElementBuilderImpl& e = *m_elements[static_cast<size_t>(m_depth - 1)];
    GStateImpl& g = *e.GetGStateImpl();
    g.Concat(t);
    e.SetContext(t, 3, m_depth - 2);
    e.SetGlyphProcedure();
    if (!has_content)
        return;
    // Stroked glyph shapes paint in the text's fill colour.
    const ColorSpace fill_space = text_gs.GetFillColorSpace();
    g.SetStrokeColorSpace(fill_space, false);
    if (fill_space && fill_space.GetType() == ColorSpace::e_pattern)
        g.SetStrokeColor(text_gs.GetFillPattern(), text_gs.GetFillColor());
    else
        g.SetStrokeColor(text_gs.GetFillColor());
}

// Opens the form's stream only to ask its size; no level is pushed, so the reading position stays
// put. An element that is not a ready form answers false.
bool ElementReaderImpl::IsFormEmpty() {
    VQZ_CHECK(mp_element, "Bad stream");
    if (!mp_element->ElementReady() || mp_element->GetType() != Element::e_form ||
        !mp_element->GetXObject())
        return false;
    std::unique_ptr<Filters::Filter> stream = OpenContentStream(mp_element->GetXObject());
    return stream->Size() == 0;
}

// Gives the default matrix of the level that supplied the pattern. An index out of range gives the
// identity here, while PatternBegin falls back to level 0.
Common::Matrix2D ElementReaderImpl::GetDefaultMatrixAt(GState* gs, bool fill) {
    if (!gs)
        return Common::Matrix2D();
    const int h = (fill ? gs->GetFillPattern() : gs->GetStrokePattern()).GetLevelIndex();
    if (h < 0 || h >= m_depth)
        return Common::Matrix2D();
    return m_elements[static_cast<size_t>(h)]->GetDefaultMatrix();
}

} // namespace PDF
} // namespace vqz
