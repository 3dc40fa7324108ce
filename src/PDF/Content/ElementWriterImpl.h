// The element writer: turns elements back into content-stream syntax.
//
// It writes into a memory buffer, names every resource it refers to in a
// Resources dictionary of its own (or the page's), remembers in a
// graphics-state stack what the output has established so far, and at End
// stores the content as a new stream object of the document, as the new data
// of a given stream, or as page contents placed under, over or instead of the
// existing ones.
//
//   ElementWriterImpl writer;
//   writer.BeginNewStream(doc);
//   writer.WriteElement(path);          // graphics-state changes first, then the path
//   writer.WriteBuffer(" EMC\r");       // raw operator text between elements
//   SDF::Obj* stream = writer.End();    // a new stream with its /Resources
//
// Output: ASCII operators with their operands, every operator line ended by a
// carriage return only; numbers in the short real form of FilterWriter; one
// name counter per writer, shared by every resource category (G0, CS1, Im2).
// Only the graphics-state attributes that differ from the written state are
// written (see WriteGState); consecutive text runs without position
// adjustment are merged into one string, and runs with adjustments into one
// TJ array, written when a non-text element follows (or at End).
//
// Path operators the writer does not know, and path data that ends inside an
// operator, are refused with an exception before anything of that path is
// written. Quadratic segments are written as the equivalent cubic curves.
//
// One thread at a time; the writer changes document objects without taking
// the document's lock. The objects it creates belong to the document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GStateStack.h"

namespace vqz {
namespace Filters {
class FilterWriter;
class MemoryFilter;
} // namespace Filters
namespace SDF {
class Obj;
class SDFDoc;
} // namespace SDF
namespace PDF {

class GState;

class ElementWriterImpl {
public:
    // Where page content goes relative to the page's existing contents.
    enum Placement : int32_t { e_underlay = 0, e_overlay = 1, e_replacement = 2 };
    // Initial size of the output buffer, which doubles as needed. Small: most
    // new streams are appearances of a few hundred bytes, made by the
    // thousand on some pages, and a first request of several KiB makes the
    // allocator gather its small free blocks each time.
    static constexpr uint64_t kInitialBufferSize = 512;
    // Most elements read when counting the q operators a page leaves open.
    static constexpr long kMaxScanElements = 10000000;

    ElementWriterImpl();
    ~ElementWriterImpl();
    ElementWriterImpl(const ElementWriterImpl&) = delete;
    ElementWriterImpl& operator=(const ElementWriterImpl&) = delete;

    // Prepares to add a content stream to the page dictionary `page`. The
    // content written afterwards uses coordinates whose origin is the lower
    // left corner of the page's visible box, in its displayed orientation.
    // For an overlay, q operators that the page's content leaves open are
    // closed first. Throws for a null page.
    void Begin(SDF::Obj* page, int32_t placement);
    // Prepares a new stream object of `doc`, compressed when `compress` is
    // set and the document compresses generated content.
    void BeginNewStream(SDF::SDFDoc& doc, bool compress = true);
    // Prepares to replace the data of `stream` (an indirect stream), under
    // the same rule.
    void BeginStream(SDF::Obj* stream, bool compress = true);

    // Writes one element: its graphics-state changes, then its operators.
    void WriteElement(Element& element);
    // Writes "q", the element and "Q", keeping the written state balanced.
    void WritePlacedElement(Element& element);
    // Writes the operators that make the output's graphics state equal `g`
    // for an element of `type`; with `consume_transform` g's transform is
    // set to the identity once it is written.
    void WriteGState(Element& element, Element::Type type, GState& g, bool consume_transform);
    // Writes the pending text run, if any.
    void WriteText();
    // Appends bytes as they are (after any pending text).
    void WriteBuffer(const uint8_t* bytes, size_t size);
    void WriteBuffer(std::string_view text);
    // The output writer, for raw operator text (pending text is written
    // first).
    Filters::FilterWriter& GetWriter();

    // Finishes according to the Begin used (pending text included) and
    // returns the stream written: the new stream, the given stream, or the
    // page's new content stream.
    SDF::Obj* End();

    // The name under which `obj` is listed in `category` of the Resources
    // dictionary: the existing key of the same indirect object, or a new name
    // made of `prefix` and the writer's counter.
    std::string GetResourceName(const char* category, const char* prefix, SDF::Obj* obj);

    // The state the output written so far establishes (null when idle).
    GStateImpl* GetWrittenState() const { return m_written.Current(); }
    // The Resources dictionary names go into (null when idle).
    SDF::Obj* GetResources() const { return mp_resources; }
    bool IsActive() const { return m_active; }

private:
    // Common start of every Begin.
    void SetDocument(SDF::SDFDoc& doc);
    void ResetOutput();
    void RequireActive() const;
    // The output writer after the pending text run.
    Filters::FilterWriter& Out();
    void EndLine();
    // The first five numbers each followed by a space, then the sixth; with
    // `cm` the operator and the line end.
    void WriteMatrix(const Common::Matrix2D& m, bool cm);
    void WriteNamedOperator(const std::string& name, const char* op);
    // A number, the operator text `op` and the line end.
    void WriteNumberOp(double value, const char* op);
    // Reads the page's content and counts q minus Q.
    long CountOpenGroups(SDF::Obj* page);
    // The output bytes as a new stream (Flate-encoded when compressing).
    SDF::Obj* CreateOutputStream();
    void FinishOutput();
    SDF::Obj* EndNewStream();
    SDF::Obj* EndStream();
    SDF::Obj* EndPage();

    void WritePath(Element& element);
    void AddTextRun(Element& element);
    void WriteTextNewLine(Element& element);
    void WriteInlineImage(Element& element);
    void WriteMarkedContent(Element& element, const char* with_props, const char* without);
    void RecordSubstCode(uint32_t code, uint32_t byte_count, SDF::Obj* subst);

    // Graphics-state writer (ElementWriterImplGState.cpp).
    void StartExtGState();
    void WriteExtGState();
    SDF::Obj* FindEqualExtGState(SDF::Obj* dict);
    void WriteExtGStateParams(Element& element, GState& g, GStateImpl& w, Common::Matrix2D& m);
    void WriteColor(GState& g, GStateImpl& w, bool stroke);
    void WriteLineState(GState& g, GStateImpl& w);
    void WriteTextState(GState& g, GStateImpl& w);

    SDF::Obj* mp_pending_ext = nullptr;
    // What the written q saved; bounded as a reader's saves are.
    SavedStateBudget m_written_budget;
    GStateStack m_written{&m_written_budget};
    std::unique_ptr<Filters::MemoryFilter> mp_output;
    std::unique_ptr<Filters::FilterWriter> mp_writer;
    // The pending text run: its strings and the adjustments between them.
    std::vector<std::vector<uint8_t>> m_run_strings;
    std::vector<double> m_run_adjustments;
    int32_t m_placement = e_underlay;
    bool m_compress = true;
    bool m_active = false;
    SDF::Obj* mp_page = nullptr;
    SDF::SDFDoc* mp_doc = nullptr;
    SDF::Obj* mp_stream = nullptr;
    SDF::Obj* mp_resources = nullptr;
    uint32_t m_name_counter = 0;
    std::array<uint8_t, 16> m_doc_id{};
    std::map<uint32_t, std::vector<SDF::Obj*>> m_ext_cache;
    SDF::Obj* mp_recycled_ext = nullptr;
};

} // namespace PDF
} // namespace vqz
