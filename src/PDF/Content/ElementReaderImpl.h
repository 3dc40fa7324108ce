// The element reader: turns PDF content (a page's content streams, a form, an
// appearance stream, a soft-mask group, a tiling-pattern cell, a Type 3 glyph
// procedure) into a sequence of elements, each with the graphics state in
// force. It is a pull reader: Next parses just enough of the stream to
// complete one element.
//
// The reader is a PDF-syntax parser: the parser tokenises the innermost
// stream and pushes operands; the reader interprets each operator, builds
// inline images and looks resources up through its resource stack. Content
// nests in reading levels (see IElementReader): each level has its element
// object (re-used for every element of the level and kept for later levels
// at the same depth), its owner object (page, form, soft-mask dictionary,
// pattern or glyph procedure), one or more resource-stack entries and,
// unless it was opened empty, a decoded stream.
//
// Robustness:
// - Content that draws itself is refused: a form drawn inside itself is
//   skipped, a pattern used inside its own cell paints white, a soft mask set
//   inside its own group is ignored, a glyph procedure drawn inside itself
//   is empty; a descent into an owner that is already open throws.
//   Each of these is recorded for the caller (TakeOmissions).
// - A content stream whose data breaks off (damaged, or ending before its
//   encoding does) is read as far as it decodes; the last operator may be
//   cut off. The fault is recorded for the caller once per stream
//   (TakeOmissions), found when the stream's end is reached; not for a
//   page's own stream of which nothing decodes, which is no content.
// - The levels keep at most ElementBuilderImpl::kMaxSavedStates saved
//   graphics states together, far more than real content nests: a q past
//   that forgets the oldest save of its level above the level's own state
//   (recorded), and the Q that would restore a forgotten save restores
//   nothing, so balanced content still ends in its own state. Every q and
//   every Q that closes one hands out its element.
// - Levels nest at most kMaxLevels deep; a deeper descent throws, so long
//   chains of distinct forms cannot exhaust the caller's stack.
// - A content stream encoded with an image-only filter (DCT, JPX, JBIG2,
//   CCITT fax) is refused with an error rather than decoded as content.
// - Unknown, malformed and under-supplied operators are skipped (and logged
//   in the document's issue log when it is on); operands of the wrong kind,
//   missing XObject/shading/pattern resources, malformed inline images and
//   syntax errors throw out of Next, after which Next resumes with the
//   following token.
// - Whatever an element keeps of an operand (a string, a TJ array, a tag, an
//   inline colour space) is moved into the element; nothing it refers to is
//   freed with the operand stack.
//
// One thread at a time; objects load under the document's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "PDF/Content/ContentOperator.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/GStateStack.h"
#include "PDF/Content/IPDFElementReader.h"
#include "SDF/Parser.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class SDFDoc;
}
namespace PDF {

class ElementBuilderImpl;
class RecordingInputFilter;
class Page;

class ElementReaderImpl : public IPDFElementReader, public SDF::Parser {
public:
    // Deepest nesting of reading levels (page, forms, groups, masks, cells,
    // glyphs). Real content nests a handful of levels; the bound stops
    // chains of distinct objects that would nest without end in effect.
    static constexpr int kMaxLevels = 64;
    // Most sample bytes of one inline image. The format meant inline images
    // to be small; this holds any real one (a letter page at 300 dpi in RGB
    // is 25 MiB) and refuses a forged /W x /H before anything is allocated.
    static constexpr uint64_t kMaxInlineImageBytes = uint64_t(64) << 20;
    // Most objects on the operand stack (arrays and dictionaries among the
    // operands included); a content stream of millions of operands without
    // an operator is refused instead of filling memory.
    static constexpr size_t kMaxOperands = size_t(1) << 20;

    // Most coordinates one path may gather before it is painted (128 MiB of
    // doubles); far beyond real drawings, it stops a decompressed stream of
    // endless segments from taking all memory.
    static constexpr int kMaxPathValues = 1 << 24;

    // Issue codes recorded in the document's issue log.
    static constexpr int32_t kIssueMalformed = 12;
    static constexpr int32_t kIssueUnknownOperator = 2101;
    static constexpr int32_t kIssueXObjectWithoutElement = 271;
    static constexpr int32_t kIssueInlineLZW = 1101;
    static constexpr int32_t kIssueInlineFilter = 1103;

    ElementReaderImpl();
    ~ElementReaderImpl() override;

    // ---- IElementReader ------------------------------------------------------
    Element* Next() override;
    Element* Current() override;
    // Throws "Failed to open a Form XObject" without a complete e_form
    // element.
    void FormBegin() override;
    // Throws "Bad stream" without a complete element, "Failed to open a Soft
    // Mask." when its graphics state has no soft mask with a group.
    void SoftMaskBegin(bool use_identity) override;
    // Throws "Failed to open a Pattern." without `gs` or a pattern object.
    void PatternBegin(GState* gs, bool fill, bool reset_ctm) override;
    // Throws "Bad stream" unless the current element is e_text, "Bad font"
    // without a font. A glyph procedure that is already open (or missing)
    // opens an empty level.
    void Type3FontBegin(const CharIterator& ch, SDF::Obj* resources) override;
    void FormGroupBegin() override;
    bool End() override;
    // Throws "Bad stream" when there is no current element.
    bool IsFormEmpty() override;
    Common::Matrix2D GetDefaultMatrixAt(GState* gs, bool fill) override;

    // ---- IPDFElementReader ---------------------------------------------------
    void BeginStream(SDF::Obj* stream, SDF::Obj* resources, OCG::Context* context,
                     bool ignore_matrix) override;
    // Throws "The page is not valid" for a page of no document, "Bad page"
    // when /Contents is neither a stream nor an array.
    void Begin(SDF::Obj* page, OCG::Context* context) override;
    void Begin(const Page& page, OCG::Context* context);
    ChangeIterator ChangesBegin() override;
    ChangeIterator ChangesEnd() override;
    bool IsChanged(GState::Attribute attribute) override;
    void ClearChangeList() override;
    std::vector<ContentOmission> TakeOmissions() override;

    // Executes one content-stream operator with the operands on the stack.
    // True when reading goes on, false when an element is complete (or
    // "endstream" asks the parse step to return).
    bool ExecOperator(const char* keyword);

    // The resource stack; callers may push extra dictionaries (for example a
    // form's default resources) after a begin operation.
    ContentResources& GetResources() { return m_resources; }
    // The number of open levels.
    int GetDepth() const { return m_depth; }

    // A number operand truncated toward zero; values beyond the int range
    // are clamped and NaN reads as 0, so no conversion overflows.
    static int TruncateToInt(double v);

protected:
    bool ContainerOperator(const char* keyword) override;

private:
    struct Level {
        const SDF::Obj* owner = nullptr;  // identity of the owner, or null
        size_t resource_base = 0;         // resource-stack size before the level
        size_t stream_index = 0;          // its stream's index in m_streams
        bool has_stream = false;          // opened with a stream
        // The object of its stream and what it is, for a fault report; for
        // a glyph procedure also its Type 3 font.
        const SDF::Obj* stream_obj = nullptr;
        ContentOmission::Source source = ContentOmission::e_page_content;
        const SDF::Obj* font = nullptr;
    };

    // Ends any reading in progress: every stream goes, the levels close.
    void Reset();
    // Opens a level; `gs` is copied (a default state when null), `parent`
    // gives default colour spaces, `owner` is recorded as open.
    void PushLevel(const GStateImpl* gs, ElementBuilderImpl* parent, SDF::Obj* struct_parent,
                   SDF::Obj* owner);
    // Looks DefaultGray/RGB/CMYK up and applies them to the new level.
    void SetDefaultColorSpaces(ElementBuilderImpl& element, ElementBuilderImpl* parent);
    // Makes `stream` (taken over) the innermost stream and the parser's input.
    void PushStream(std::unique_ptr<Filters::Filter> stream);
    // The innermost level's stream ended or is left: see the source.
    void PopStream();
    // Attaches the parser to the innermost stream with an empty window.
    void AttachTopStream();
    // The next stream of a /Contents array, or null.
    SDF::Obj* NextContentStream();
    // The decoded data of a content stream; refuses image-only filters.
    std::unique_ptr<Filters::Filter> OpenContentStream(SDF::Obj* stream);
    // One parse step; false when parsing stops.
    bool ParseStep();
    enum class ReadResult { e_keyword, e_end, e_container_operator };
    // Reads objects onto the operand stack until a keyword, the end of the
    // input, or an operator that ran inside an array or dictionary and ended
    // it.
    ReadResult ReadOperands();
    // Records that the innermost level reads from the innermost stream.
    void MarkLevelStream();
    // Names the innermost level's stream for a fault report.
    void NameLevelStream(const SDF::Obj* stream, ContentOmission::Source source,
                         const SDF::Obj* font = nullptr);
    // The innermost stream's input has ended: records its fault, if any.
    void NoteStreamFault();
    // Checks shared by the descents; throws before anything changes.
    void CheckDescent(const SDF::Obj* owner, bool owner_required);
    // Common set-up of a descent after its checks.
    void OpenNestedLevel(SDF::Obj* resources, const GStateImpl* gs, ElementBuilderImpl* parent,
                         SDF::Obj* struct_owner, SDF::Obj* owner,
                         std::unique_ptr<Filters::Filter> stream);
    void FormBeginImpl(bool group);
    int FindPatternBaseLevel(int index, int& soft_mask_level) const;
    SDF::Obj* GetStructParentEntry(SDF::Obj* owner) const;
    // The level index of a pattern found at resource-stack index `index`.
    int ResourceLevelToLevel(int index) const;
    bool IsOpen(const SDF::Obj* obj) const;
    // Records that `obj` (may be null or direct) was left out for `kind`;
    // `font` is the Type 3 font of a glyph procedure.
    void NoteOmission(ContentOmission::Kind kind, const SDF::Obj* obj, const SDF::Obj* font = nullptr);
    // Visibility for elements under the optional-content rule.
    bool OCVisibility() const;

    // Issue log of the document, against the contents object.
    void LogIssue(int32_t code, const SDF::Obj* obj = nullptr);
    void MarkIssue(int32_t code);
    bool IssueLogOn() const;

    // A keyword that starts like an operator but is none: logged as
    // malformed content; reading goes on (true).
    bool ReportBadOperator();
    // Operator groups (ElementReaderImplOperators.cpp).
    bool ExecColorSpace(bool stroke);
    bool ExecColor(bool stroke, bool allow_pattern);
    bool ExecXObject();
    bool ExecExtGState();
    bool ExecMarkedContent(ContentOp op);
    // The operand `i` (0 the lowest) of the `n` operands an operator takes.
    SDF::Obj* Operand(size_t i, size_t n) const { return GetStackObj(n - 1 - i); }
    double Number(size_t i, size_t n) const { return GetStackNumber(n - 1 - i); }
    int Integer(size_t i, size_t n) const;
    // Takes the top operand off the stack for the element to own.
    std::unique_ptr<SDF::Obj> TakeOperand();

    // Inline images (ElementReaderImplIImage.cpp): BI ... ID data EI.
    bool InlineImage();
    void LogInlineImageFilter(const char* name);
    // The `length` bytes of /L read from the innermost stream into memory,
    // as the source of the decoders; null when the EI does not follow them
    // (the bytes then go back to the stream, to be decoded to their own end).
    std::unique_ptr<Filters::Filter> ReadDeclaredData(uint64_t length);
    // Puts parsing right after the EI that ends the image whose encoded data
    // `recorder` saw the decoders take.
    void ResumeAfterInlineImage(const RecordingInputFilter& recorder);
    // Puts `bytes` back in front of the rest of the innermost stream.
    void UnreadContent(std::vector<uint8_t> bytes);

    // Shared by the levels' graphics-state stacks; outlives them.
    SavedStateBudget m_saved_states;
    std::vector<std::unique_ptr<ElementBuilderImpl>> m_elements;
    std::vector<Level> m_levels;
    int m_depth = 0;
    ElementBuilderImpl* mp_element = nullptr;
    ContentResources m_resources;
    SDF::SDFDoc* mp_sdfdoc = nullptr;
    SDF::Obj* mp_contents = nullptr;
    int m_next_index = 0;
    int m_count = 0;
    std::vector<std::unique_ptr<Filters::Filter>> m_streams;
    bool m_content_end = true;
    OCG::Context* mp_oc = nullptr;
    std::multiset<const SDF::Obj*> m_open_owners;
    // What was left out since the caller last took it: in the order met, and
    // the same set for finding repeats.
    std::vector<ContentOmission> m_omissions;
    std::set<std::tuple<int, uint32_t, uint32_t>> m_omitted;
    // Set when an operator met inside an array or dictionary was executed
    // and ended the container: the keyword must not run a second time.
    bool m_container_done = false;
};

// A new element reader, owned by the caller.
std::unique_ptr<ElementReaderImpl> CreateElementReaderImpl();

} // namespace PDF
} // namespace vqz
