// The element writer: targets, elements, paths, text runs, inline images and
// resource names. The graphics-state part is in ElementWriterImplGState.cpp.
#include "PDF/Content/ElementWriterImpl.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/Page.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace vqz {
namespace PDF {

namespace {

// Turns page elements back into content-stream operators and stores the result in a document. A
// Begin call picks the target, its Resources dictionary and a fresh memory buffer; elements and
// raw text then pass through mp_writer into that buffer, and End hands the bytes to a page or a
// stream object. Text runs are held back so that neighbours can join, and have to be put out
// before another operator follows them. m_written mirrors the graphics state that the written
// elements have set up, with a level for each q still open among them. WriteElement, WriteBuffer
// and End are refused outside a Begin and End pair.
constexpr uint8_t kCR = '\r';

// Doubles each path operator takes, 0 for closepath, -1 for a code the
// writer does not know.
int PathOperatorValues(uint8_t op) {
    switch (op) {
    case Element::e_moveto:
    case Element::e_lineto: return 2;
    case Element::e_cubicto: return 6;
    // Four values mean a control point and an end point for a conic, but x, y, width and height
    // for a rectangle.
    case Element::e_conicto:
    case Element::e_rect: return 4;
    case Element::e_closepath: return 0;
    default: return -1;
    }
}

// True when the page's contents are already wrapped by an earlier overlay:
// an array of at least four streams, the first marked "_q", the last "_qQ".
bool IsWrappedContents(SDF::Obj* contents) {
    SDF::Obj* arr = contents != nullptr ? contents->GetDirectObj() : nullptr;
    // Four is the least an overlay leaves behind in EndPage: the q marker, one original stream,
    // the Q marker and the overlay itself.
    if (arr == nullptr || !arr->IsArray() || arr->Size() < 4)
        return false;
    // Each item has to resolve to a stream here, since the return below dereferences the first and
    // last ones without a check.
    for (size_t i = 0; i < arr->Size(); ++i) {
        SDF::Obj* item = arr->GetAt(i);
        if (item == nullptr || item->GetDirectObj() == nullptr || !item->GetDirectObj()->IsStream())
            return false;
    }
    return arr->GetAt(0)->GetDirectObj()->FindObj("_q") != nullptr &&
           arr->GetAt(arr->Size() - 1)->GetDirectObj()->FindObj("_qQ") != nullptr;
}

bool HasKey(SDF::Obj* obj, const char* key) {
    SDF::Obj* direct = obj != nullptr ? obj->GetDirectObj() : nullptr;
    return direct != nullptr && (direct->IsDict() || direct->IsStream()) &&
           direct->FindObj(key) != nullptr;
}

} // namespace

ElementWriterImpl::ElementWriterImpl() = default;
ElementWriterImpl::~ElementWriterImpl() = default;

// ---- Targets -------------------------------------------------------------------------

void ElementWriterImpl::SetDocument(SDF::SDFDoc& doc) {
    // The cached dictionaries are pointers into one document. The address alone doesn't identify
    // it, as a new document can be allocated where a destroyed one was, so the id is compared too.
    const std::array<uint8_t, 16>& id = doc.GetImpl().GetUUID();
    if (&doc != mp_doc || id != m_doc_id) {
        m_ext_cache.clear();
        mp_recycled_ext = nullptr;
    }
    mp_doc = &doc;
    m_doc_id = id;
}

void ElementWriterImpl::ResetOutput() {
    // The old writer holds a reference to the old buffer, so it has to go before the buffer is
    // replaced.
    mp_writer.reset();
    mp_output = std::make_unique<Filters::MemoryFilter>(kInitialBufferSize, false);
    mp_writer = std::make_unique<Filters::FilterWriter>(*mp_output);
    m_run_strings.clear();
    m_run_adjustments.clear();
    mp_pending_ext = nullptr;
    m_written.Clear();
    // The stack starts with one default state, so Current() has something to return and a depth of
    // 1 means that no element's q is open.
    m_written.Push(GStateImpl());
}

void ElementWriterImpl::RequireActive() const {
    VQZ_CHECK(m_active, "The element writer has not begun");
}

void ElementWriterImpl::Begin(SDF::Obj* page, int32_t placement) {
    if (page == nullptr)
        throw Common::Exception("m_page", __LINE__, __FILE__, "vqz::PDF::ElementWriterImpl::Begin",
                                "", 0);
    // Both arguments are checked before a member changes, so a refused call leaves output already
    // in progress as it was.
    VQZ_CHECK(placement >= e_underlay && placement <= e_replacement, "Bad placement %d",
              static_cast<int>(placement));
    SDF::SDFDoc* doc = page->GetDoc();
    VQZ_CHECK(doc, "The page is not valid");
    // Stays false until the buffer is ready: if a step below throws, the writer refuses output
    // instead of mixing the old target with the new one.
    m_active = false;
    m_placement = placement;
    // Page content is compressed whatever the document's setting is; only BeginNewStream and
    // BeginStream ask for it.
    m_compress = true;
    mp_stream = nullptr;
    mp_page = page;
    SetDocument(*doc);

    // A replacement collects its names in a new dictionary that EndPage attaches, so the page
    // keeps its old resources until then. The other placements add names to the dictionary the
    // page already uses, which may be inherited from a parent node and so shared with other pages.
    if (placement == e_replacement) {
        mp_resources = SDF::CreateIndirectDict(doc->GetImpl());
    } else {
        SDF::Obj* res = IMPL_VQZ_PageFindInheritedAttribute(page, "Resources");
        // A missing or malformed entry is replaced on the page at once, not at End.
        if (res == nullptr || res->GetDirectObj() == nullptr || !res->GetDirectObj()->IsDict()) {
            res = SDF::CreateIndirectDict(doc->GetImpl());
            page->Put("Resources", res);
        }
        mp_resources = res;
    }
    ResetOutput();
    // Has to come before the writes below, because they go through Out(), which requires an active
    // writer.
    m_active = true;

    Rect box = IMPL_VQZ_PageGetBox(page, Page::e_crop);
    box.Normalize();
    const Common::Matrix2D n = IMPL_VQZ_PageBoxMatrix(page, false, box, Page::e_0).Inverse();

    // Example: the old content leaves two q open. EndPage puts a q marker before it and a Q marker
    // after it, so one of three levels is closed there and the two Q written here close the rest.
    // Contents that are already wrapped had this done by the earlier overlay.
    if (placement == e_overlay && page->FindObj("Contents") != nullptr &&
        !IsWrappedContents(page->FindObj("Contents"))) {
        for (long open = CountOpenGroups(page); open > 0; --open)
            WriteBuffer(" Q\r");
    }
    // Paired with the Q that EndPage appends. A replacement has nothing around it to protect, so
    // it gets neither.
    if (placement != e_replacement)
        WriteBuffer(" q\r");
    // This matrix is not entered in m_written, so the transform recorded there counts from the
    // page box's coordinates, the same ones the caller's elements use.
    if (!(n == Common::Matrix2D()))
        WriteMatrix(n, true);
}

long ElementWriterImpl::CountOpenGroups(SDF::Obj* page) {
    // The result is negative when the content has more Q than q; the loop in Begin then writes
    // nothing.
    ElementReader reader;
    reader.Begin(page, nullptr);
    long open = 0;
    long errors = 0;
    // The bound also covers failed reads, since the continue below advances i as well.
    for (long i = 0; i < kMaxScanElements; ++i) {
        Element* e = nullptr;
        try {
            e = reader.Next();
        } catch (const std::exception&) {
            // Broken content: reading goes on after the bad token, within bounds.
            if (++errors > 1000)
                break;
            continue;
        }
        if (e == nullptr)
            break;
        if (e->GetType() == Element::e_group_begin)
            ++open;
        else if (e->GetType() == Element::e_group_end)
            --open;
    }
    return open;
}

void ElementWriterImpl::BeginNewStream(SDF::SDFDoc& doc, bool compress) {
    // Both the caller and the document have to agree before the output is compressed.
    m_compress = compress && doc.GetImpl().CompressesGeneratedContent();
    // End picks its finishing step from these two pointers, so leftovers from an earlier Begin
    // have to be cleared.
    mp_page = nullptr;
    mp_stream = nullptr;
    SetDocument(doc);
    mp_resources = SDF::CreateIndirectDict(doc.GetImpl());
    ResetOutput();
    m_active = true;
}

void ElementWriterImpl::BeginStream(SDF::Obj* stream, bool compress) {
    // The target is checked before BeginNewStream discards the current output.
    VQZ_CHECK(stream != nullptr && stream->IsStream() && stream->IsIndirect(),
              "The target is not an indirect stream");
    SDF::SDFDoc* doc = stream->GetDoc();
    VQZ_CHECK(doc, "The stream belongs to no document");
    BeginNewStream(*doc, compress);
    // Set after BeginNewStream, which clears mp_stream; in the other order End would create a new
    // stream and leave the target unchanged.
    mp_stream = stream;
}

void ElementWriterImpl::FinishOutput() { mp_writer->FlushAll(); }

SDF::Obj* ElementWriterImpl::CreateOutputStream() {
    // The writer may still hold bytes of its own, so it is flushed before the buffer's size and
    // address are read; otherwise the end of the content could be missing.
    FinishOutput();
    const auto size = static_cast<size_t>(mp_output->Count());
    return mp_doc->CreateIndirectStream(
        mp_output->GetBuffer(), size,
        m_compress ? std::make_unique<Filters::FlateEncode>(nullptr) : nullptr);
}

SDF::Obj* ElementWriterImpl::End() {
    RequireActive();
    // A text run that no non-text element followed is still part of the content.
    WriteText();
    SDF::Obj* result = nullptr;
    // At most one of the two pointers is set; with neither, the output becomes a new stream.
    if (mp_stream != nullptr)
        result = EndStream();
    else if (mp_page != nullptr)
        result = EndPage();
    else
        result = EndNewStream();
    // From here on a new Begin is needed before anything more can be written.
    m_active = false;
    return result;
}

SDF::Obj* ElementWriterImpl::EndNewStream() {
    SDF::Obj* stream = CreateOutputStream();
    stream->Put("Resources", mp_resources);
    return stream;
}

SDF::Obj* ElementWriterImpl::EndStream() {
    FinishOutput();
    // The object itself is kept and only its data changes, so existing references to it stay
    // valid.
    mp_stream->SetStreamData(mp_output->GetBuffer(), static_cast<size_t>(mp_output->Count()),
                             m_compress ? std::make_unique<Filters::FlateEncode>(nullptr) : nullptr);
    // Takes the place of the stream's earlier Resources: the dictionary holds just the names
    // handed out since BeginStream.
    mp_stream->Put("Resources", mp_resources);
    return mp_stream;
}

SDF::Obj* ElementWriterImpl::EndPage() {
    SDF::Obj* page = mp_page;
    // The new Resources go in together with the new contents. For the other placements, the Q
    // closes the q from Begin and has to be written before the stream is created below.
    if (m_placement == e_replacement)
        page->Put("Resources", mp_resources);
    else
        WriteBuffer(" Q ");
    SDF::Obj* stream = CreateOutputStream();

    // Builds a tiny stream for one q or Q. The spaces on both sides keep the operator apart from
    // the tokens of neighbouring streams, and the key lets later overlays recognise the wrapping.
    auto marker = [&](const char* bytes, const char* key) {
        SDF::Obj* s = mp_doc->CreateIndirectStream(reinterpret_cast<const uint8_t*>(bytes), 3);
        s->PutBool(key, true);
        return s;
    };

    SDF::Obj* contents = page->FindObj("Contents");
    SDF::Obj* direct = contents != nullptr ? contents->GetDirectObj() : nullptr;
    const bool is_stream = direct != nullptr && direct->IsStream();
    const bool is_array = direct != nullptr && direct->IsArray();
    // With no usable contents, an empty array or a replacement there is nothing to place the new
    // stream against, so it becomes the only content.
    if (!(is_stream || is_array) || (is_array && direct->Size() == 0) ||
        m_placement == e_replacement) {
        page->Put("Contents", stream);
        return stream;
    }
    if (is_stream) {
        // An array of contents refers to its streams indirectly, so the reference is fetched
        // before PutArray overwrites the entry that holds it.
        SDF::Obj* ref = SDF::IndirectOf(contents);
        VQZ_CHECK(ref, "The page's content stream is not an indirect object");
        // Streams are painted in array order, so an underlay goes first. Its own q and Q already
        // keep its state changes from the old content, so no markers are needed.
        if (m_placement == e_underlay) {
            SDF::Obj* arr = page->PutArray("Contents");
            arr->PushBack(stream);
            arr->PushBack(ref);
        } else {
            // The result is q, old content, Q, overlay. The markers undo state changes the old
            // content leaves behind, such as a scaled matrix, before the overlay is drawn.
            SDF::Obj* open = marker(" q ", "_q");
            SDF::Obj* close = marker(" Q ", "_Q");
            stream->PutBool("_qQ", true);
            SDF::Obj* arr = page->PutArray("Contents");
            arr->PushBack(open);
            arr->PushBack(ref);
            arr->PushBack(close);
            arr->PushBack(stream);
        }
        return stream;
    }
    if (m_placement == e_underlay) {
        direct->Insert(0, stream);
        return stream;
    }
    // Set on every overlay added to an array, so the last item carries the mark again after each
    // further overlay.
    stream->PutBool("_qQ", true);
    const size_t n = direct->Size();
    // Contents become q, streams, Q, overlay the first time. A second overlay finds _q in front
    // and _qQ at the end and is only appended, giving q, streams, Q, overlay, overlay, without a
    // second pair of markers.
    if (!(n >= 4 && HasKey(direct->GetAt(0), "_q") && HasKey(direct->GetAt(n - 1), "_qQ"))) {
        direct->Insert(0, marker(" q ", "_q"));
        direct->PushBack(marker(" Q ", "_Q"));
    }
    direct->PushBack(stream);
    return stream;
}

// ---- Output --------------------------------------------------------------------------

Filters::FilterWriter& ElementWriterImpl::Out() {
    RequireActive();
    // Text comes before the caller's bytes, which keeps the output in the order of the calls.
    WriteText();
    return *mp_writer;
}

// Fetch the writer again after writing a text element: bytes sent through a reference kept from
// before would land ahead of the run still pending. The next Begin destroys the writer, and the
// reference with it.
Filters::FilterWriter& ElementWriterImpl::GetWriter() { return Out(); }

// Writes straight to mp_writer and doesn't look at the pending run, so the caller has to have put
// that out already.
void ElementWriterImpl::EndLine() { mp_writer->WriteUChar(kCR); }

// Raw operators are not entered in m_written. State that the bytes change has to be restored by
// the caller, or later elements are compared with a state the output no longer has.
void ElementWriterImpl::WriteBuffer(const uint8_t* bytes, size_t size) {
    Out().WriteBuffer(bytes, size);
}

void ElementWriterImpl::WriteBuffer(std::string_view text) {
    Out().WriteBuffer(text.data(), text.size());
}

void ElementWriterImpl::WriteMatrix(const Common::Matrix2D& m, bool cm) {
    Filters::FilterWriter& out = Out();
    // The operand order is a b c d h v, so a shift by 10 and 20 gives "1 0 0 1 10 20 cm". Without
    // cm the line stays open for the caller's own operator.
    const double values[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    for (int i = 0; i < 5; ++i) {
        out.WriteReal(values[i]);
        out.WriteUChar(' ');
    }
    out.WriteReal(values[5]);
    if (cm) {
        out.WriteBuffer(" cm", 3);
        EndLine();
    }
}

void ElementWriterImpl::WriteNamedOperator(const std::string& name, const char* op) {
    Filters::FilterWriter& out = Out();
    out.WriteUChar('/');
    out.WriteBuffer(name.data(), name.size());
    // The operator text brings its own leading space, as in "/Im0 Do".
    out.WriteBuffer(op, std::strlen(op));
    EndLine();
}

// ---- Resources -----------------------------------------------------------------------

std::string ElementWriterImpl::GetResourceName(const char* category, const char* prefix,
                                               SDF::Obj* obj) {
    RequireActive();
    VQZ_CHECK(obj, "A resource object is missing");
    SDF::Obj* dict = mp_resources->FindObj(category);
    if (dict == nullptr) {
        dict = SDF::CreateIndirectDict(mp_doc->GetImpl());
        mp_resources->Put(category, dict);
    }
    // Only an indirect object can be recognised again. A direct one has no reference to compare,
    // so each call stores another clone under a new name.
    SDF::Obj* ref = SDF::IndirectOf(obj);
    if (ref != nullptr) {
        for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
            if (it->second == ref)
                return it->first->GetName();
    }
    char name[256];
    // The dictionary may come from the page and already hold such names: with Im0 and Im1 taken
    // and the counter at 0, the result is Im2 and the counter ends at 3. No Begin resets the
    // counter, so numbers keep rising from one stream to the next.
    do {
        std::snprintf(name, sizeof name, "%s%" PRIu32, prefix, m_name_counter);
        ++m_name_counter;
    } while (dict->FindObj(name) != nullptr);
    dict->Put(name, ref != nullptr ? ref : obj->Clone());
    return name;
}

// ---- Elements ------------------------------------------------------------------------

void ElementWriterImpl::WriteElement(Element& element) {
    RequireActive();
    const Element::Type type = element.GetType();
    // A Q restores the state of its q: what the element's state adds would be
    // undone at once, and the written state after the pop is already right.
    if (type != Element::e_group_end) {
        VQZ_CHECK(element.GetGState(), "The element has no graphics state");
        WriteGState(element, type, *element.GetGState(), false);
    }
    // A text element leaves the run pending so that it can be extended. For the other types it is
    // put out here, which is why the helpers called below may use mp_writer directly.
    if (type != Element::e_text)
        WriteText();
    Filters::FilterWriter& out = *mp_writer;
    switch (type) {
    case Element::e_path:
        WritePath(element);
        break;
    case Element::e_text_begin:
        out.WriteBuffer("BT", 2);
        EndLine();
        break;
    case Element::e_text:
        AddTextRun(element);
        break;
    case Element::e_text_new_line:
        WriteTextNewLine(element);
        break;
    case Element::e_text_end:
        out.WriteBuffer("ET", 2);
        EndLine();
        break;
    case Element::e_image:
        WriteNamedOperator(GetResourceName("XObject", "Im", element.GetXObject()), " Do");
        break;
    case Element::e_inline_image:
        WriteInlineImage(element);
        break;
    case Element::e_shading:
        WriteNamedOperator(GetResourceName("Shading", "Sh", element.GetXObject()), " sh");
        break;
    case Element::e_form:
        WriteNamedOperator(GetResourceName("XObject", "Fm", element.GetXObject()), " Do");
        break;
    case Element::e_group_begin:
        out.WriteUChar('q');
        EndLine();
        // The new level starts as a copy, because q leaves the state unchanged. The state
        // operators of this element were written before the q and so belong to the outer level.
        m_written.Push(*m_written.Current());
        break;
    case Element::e_group_end:
        out.WriteUChar('Q');
        EndLine();
        // An extra Q must not remove the base state, which the next element still needs for
        // comparison. At depth 1 the pop happens only if the stack reports forgotten saves.
        if (m_written.Depth() >= 2 || m_written.ForgottenSaves() > 0)
            m_written.Pop();
        break;
    case Element::e_marked_content_begin:
        WriteMarkedContent(element, " BDC", " BMC");
        break;
    case Element::e_marked_content_end:
        out.WriteBuffer("EMC", 3);
        EndLine();
        break;
    case Element::e_marked_content_point:
        WriteMarkedContent(element, " DP", " MP");
        break;
    default:
        break;
    }
}

void ElementWriterImpl::WritePlacedElement(Element& element) {
    Out().WriteUChar('q');
    EndLine();
    // State changes written for the element are recorded on this level and dropped with it,
    // matching what the Q does in the output.
    m_written.Push(*m_written.Current());
    WriteElement(element);
    // Out() matters here: a text element leaves its run pending, and the run has to appear before
    // the Q.
    Out().WriteUChar('Q');
    EndLine();
    if (m_written.Depth() >= 2 || m_written.ForgottenSaves() > 0)
        m_written.Pop();
}

void ElementWriterImpl::WriteMarkedContent(Element& element, const char* with_props,
                                           const char* without) {
    Filters::FilterWriter& out = Out();
    if (SDF::Obj* tag = element.GetMCTag())
        tag->Write(out);
    else
        out.WriteBuffer("/null", 5);
    SDF::Obj* props = element.GetMCPropertyDict();
    if (props != nullptr) {
        out.WriteUChar(' ');
        // Properties that belong to a document are listed in Resources and referred to by name; a
        // free-standing dictionary is written in place.
        if (props->GetDoc() != nullptr) {
            const std::string name = GetResourceName("Properties", "Pr", props);
            out.WriteUChar('/');
            out.WriteBuffer(name.data(), name.size());
        } else {
            props->Write(out);
        }
    }
    const char* op = props != nullptr ? with_props : without;
    out.WriteBuffer(op, std::strlen(op));
    EndLine();
}

void ElementWriterImpl::WritePath(Element& element) {
    const uint8_t* ops = element.GetPathOperators();
    // A null array counts as empty. With no operators at all, only the clipping and painting
    // operators are written.
    const int op_count = ops != nullptr ? element.GetPathOperatorCount() : 0;
    const double* pts = element.GetPathPoints();
    const int point_count = pts != nullptr ? element.GetPathPointCount() : 0;

    // The whole path is checked before any of it is written, so a refused
    // path leaves no operators behind that would swallow the next painting.
    long need = 0;
    for (int i = 0; i < op_count; ++i) {
        const int n = PathOperatorValues(ops[i]);
        if (n < 0)
            VQZ_THROW("Unknown path operator %d.", static_cast<int>(ops[i]));
        // Example: a moveto and a cubic need 2 + 6 = 8 values, so 7 are refused at the cubic.
        // Surplus values are accepted and ignored.
        need += n;
        if (need > point_count)
            throw Common::Exception("false", __LINE__, __FILE__,
                                    "vqz::PDF::ElementWriterImpl::WritePath", "Corrupted path data.",
                                    0);
    }

    Filters::FilterWriter& out = *mp_writer;
    auto numbers = [&](const double* v, int n, bool space_after_each) {
        for (int k = 0; k < n; ++k) {
            if (k > 0 && !space_after_each)
                out.WriteUChar(' ');
            out.WriteReal(v[k]);
            if (space_after_each)
                out.WriteUChar(' ');
        }
    };
    int p = 0;
    // The current point and the subpath start, for quadratic segments.
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (int i = 0; i < op_count; ++i) {
        const double* v = pts + p;
        switch (ops[i]) {
        case Element::e_moveto:
            numbers(v, 2, false);
            out.WriteBuffer(" m", 2);
            // A moveto also starts a subpath, and closepath returns to this point.
            cx = sx = v[0];
            cy = sy = v[1];
            break;
        case Element::e_lineto:
            numbers(v, 2, false);
            out.WriteBuffer(" l", 2);
            cx = v[0];
            cy = v[1];
            break;
        case Element::e_cubicto:
            numbers(v, 6, false);
            out.WriteBuffer(" c", 2);
            cx = v[4];
            cy = v[5];
            break;
        case Element::e_conicto: {
            // The quadratic (control point, end point) as its exact cubic.
            const double c[6] = {cx + 2.0 / 3.0 * (v[0] - cx), cy + 2.0 / 3.0 * (v[1] - cy),
                                 v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]),
                                 v[2], v[3]};
            numbers(c, 6, false);
            out.WriteBuffer(" c", 2);
            cx = v[2];
            cy = v[3];
            break;
        }
        case Element::e_rect:
            numbers(v, 4, true);
            out.WriteBuffer(" re", 3);
            // A rectangle is a closed subpath, so the current point afterwards is its corner x, y.
            cx = sx = v[0];
            cy = sy = v[1];
            break;
        case Element::e_closepath:
            out.WriteUChar('h');
            cx = sx;
            cy = sy;
            break;
        default:
            break;
        }
        EndLine();
        p += PathOperatorValues(ops[i]);
    }
    // The clipping operator has to stand between the path and its painting operator; the painting
    // operator ends the path, and the clip applies from then on.
    if (element.IsClippingPath()) {
        if (element.IsClipWindingFill())
            out.WriteUChar('W');
        else
            out.WriteBuffer("W*", 2);
        EndLine();
    }
    // A path that is neither filled nor stroked still needs n, or it would stay open and join the
    // next one. The star selects the even-odd rule.
    const char* paint = nullptr;
    if (!element.IsFilled())
        paint = element.IsStroked() ? "S" : "n";
    else if (element.IsWindingFill())
        paint = element.IsStroked() ? "B" : "f";
    else
        paint = element.IsStroked() ? "B*" : "f*";
    out.WriteBuffer(paint, std::strlen(paint));
    EndLine();
}

// ---- Text ----------------------------------------------------------------------------

void ElementWriterImpl::AddTextRun(Element& element) {
    GState* gs = element.GetGState();
    const Font font = gs != nullptr ? gs->GetFont() : Font();
    SDF::Obj* font_obj = font.IsValid() && font.GetImpl() != nullptr ? font.GetImpl()->GetSDFObj()
                                                                     : nullptr;
    SDF::Obj* font_dict = font_obj != nullptr ? font_obj->GetDirectObj() : nullptr;
    SDF::Obj* subst = font_dict != nullptr && font_dict->IsDict() ? font_dict->FindObj("_Subst")
                                                                  : nullptr;
    // Fonts with a _Subst array get each character code shown with them recorded there, even while
    // the text itself is still pending.
    if (subst != nullptr) {
        const CharIterator end = element.GetCharIteratorEnd();
        for (CharIterator it = element.GetCharIterator(); it != end; ++it)
            RecordSubstCode(it.GetCharCode(), it.GetByteCount(), subst);
    }

    const uint8_t* data = element.GetTextData();
    const uint32_t size = data != nullptr ? element.GetTextDataSize() : 0;
    const double a = element.GetPosAdjustment();
    // An adjustment belongs before its own string, so it starts a new one; a run without
    // adjustment extends the last string. There are therefore as many strings as adjustments, or
    // one more when the first run had none. Runs A, B with -50 and C give the strings A and BC and
    // the single adjustment -50.
    if (a != 0) {
        m_run_adjustments.push_back(a);
        m_run_strings.emplace_back(data, data + size);
    } else if (!m_run_strings.empty()) {
        m_run_strings.back().insert(m_run_strings.back().end(), data, data + size);
    } else {
        m_run_strings.emplace_back(data, data + size);
    }
}

void ElementWriterImpl::WriteText() {
    if (m_run_strings.empty())
        return;
    // Uses mp_writer and not Out(): Out() calls this method, and with the run still stored the two
    // would call each other without end.
    Filters::FilterWriter& out = *mp_writer;
    auto write_string = [&](std::vector<uint8_t>& bytes) {
        SDF::Str str(std::move(bytes));
        str.Write(out);
    };
    // Without adjustments there is exactly one string, as the runs were merged into it.
    if (m_run_adjustments.empty()) {
        write_string(m_run_strings.front());
        out.WriteBuffer(" Tj", 3);
    } else {
        out.WriteUChar('[');
        size_t s = 0;
        // One string more than adjustments means that the first run had none, so its string opens
        // the array, as in [(A)-50(BC)] TJ. With equal counts the array opens with a number, as in
        // [-50(A)] TJ.
        if (m_run_strings.size() > m_run_adjustments.size())
            write_string(m_run_strings[s++]);
        for (double adjustment : m_run_adjustments) {
            out.WriteReal(adjustment);
            if (s < m_run_strings.size())
                write_string(m_run_strings[s++]);
        }
        out.WriteBuffer("] TJ", 4);
    }
    EndLine();
    // write_string has moved the bytes out; clearing both lists also marks the run as written.
    m_run_strings.clear();
    m_run_adjustments.clear();
}

void ElementWriterImpl::WriteTextNewLine(Element& element) {
    double dx = 0, dy = 0;
    element.GetNewTextLineOffset(dx, dy);
    Filters::FilterWriter& out = *mp_writer;
    GState* gs = element.GetGState();
    // T* moves by 0 and minus the leading, so it can replace Td only on an exact match: with
    // leading 12, an offset of 0, -12 gives T*, while 0, -12.5 is written as Td.
    if (dx == 0 && gs != nullptr && -dy == gs->GetLeading()) {
        out.WriteBuffer("T*", 2);
    } else {
        out.WriteReal(dx);
        out.WriteUChar(' ');
        out.WriteReal(dy);
        out.WriteBuffer(" Td", 3);
    }
    EndLine();
}

void ElementWriterImpl::RecordSubstCode(uint32_t code, uint32_t byte_count, SDF::Obj* subst) {
    if (byte_count < 1 || byte_count > 4)
        return;
    // Keeps only the bytes the code really has: code 0x141 with one byte counts as 0x41.
    const uint64_t value = byte_count == 4 ? code : code & ((uint64_t(1) << (8 * byte_count)) - 1);
    // The length goes above bit 32 and the code is aligned to the top of the lower 32 bits, so
    // keys sort by length first and then by code. One byte 0x41 gives 4294967296 + 1090519040 =
    // 5385486336, while the two bytes 0x0041 get a different key. Such values stay below 2^35, so
    // a double holds them exactly.
    const uint64_t key = (uint64_t(byte_count) << 32) + (value << (8 * (4 - byte_count)));
    const double k = static_cast<double>(key);
    size_t lo = 0, hi = subst->Size();
    // The array is kept in ascending order without duplicates. The search ends with lo at the
    // first larger entry, or at the end, which is where the new key belongs.
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        SDF::Obj* item = subst->GetAt(mid)->GetDirectObj();
        const double v = item->GetNumber();
        if (v == k)
            return;
        if (v < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == subst->Size())
        subst->PushBack(new SDF::Number(k));
    else
        subst->Insert(lo, new SDF::Number(k));
}

// ---- Inline images -------------------------------------------------------------------

void ElementWriterImpl::WriteInlineImage(Element& element) {
    Filters::FilterWriter& out = *mp_writer;
    out.WriteBuffer("BI", 2);
    EndLine();
    // No space is needed between a number and the next key, as the slash ends the number: "/W 10/H
    // 20/BPC 8".
    out.WriteBuffer("/W ", 3);
    out.WriteReal(element.GetImageWidth());
    out.WriteBuffer("/H ", 3);
    out.WriteReal(element.GetImageHeight());
    out.WriteBuffer("/BPC ", 5);
    out.WriteReal(element.GetBitsPerComponent());
    // The line ends here, so that the next key (or ID) never runs into the
    // number.
    EndLine();
    // A mask has no colour space of its own (its samples select the fill).
    ColorSpace cs = element.IsImageMask() ? ColorSpace() : element.GetImageColorSpace();
    SDF::Obj* cs_obj = cs ? cs.GetImpl()->GetSDFObj() : nullptr;
    if (cs_obj != nullptr) {
        out.WriteBuffer("/CS ", 4);
        // As with marked-content properties, a colour space owned by a document is named through
        // Resources, and another is written in place.
        if (cs_obj->GetDoc() != nullptr) {
            const std::string name = GetResourceName("ColorSpace", "CS", cs_obj);
            out.WriteUChar('/');
            out.WriteBuffer(name.data(), name.size());
        } else {
            cs_obj->Write(out);
        }
        EndLine();
    }
    if (SDF::Obj* decode = element.GetDecodeArray()) {
        out.WriteBuffer("/D ", 3);
        decode->Write(out);
        EndLine();
    }
    if (element.IsImageMask()) {
        out.WriteBuffer("/IM true", 8);
        EndLine();
    }
    if (element.IsImageInterpolate()) {
        out.WriteBuffer("/I true", 7);
        EndLine();
    }
    static const char* const kIntents[] = {"/Intent /AbsoluteColorimetric",
                                           "/Intent /RelativeColorimetric", "/Intent /Saturation",
                                           "/Intent /Perceptual"};
    const int intent = element.GetImageRenderingIntent();
    // A value outside 0 to 3 has no name in the table, so the key is left out.
    if (intent >= 0 && intent <= 3) {
        out.WriteBuffer(kIntents[intent], std::strlen(kIntents[intent]));
        EndLine();
    }
    out.WriteBuffer("ID", 2);
    // The single carriage return is the white space that separates ID from the first data byte.
    EndLine();
    // Without data the image is still closed by EI below, so the syntax stays complete.
    if (std::unique_ptr<Filters::Filter> data = element.GetImageData()) {
        Filters::FilterReader reader(*data);
        out.WriteFilter(reader);
    }
    // Keeps EI apart from the last data byte, so that a reader can recognise it as an operator.
    EndLine();
    out.WriteBuffer("EI", 2);
    EndLine();
}

} // namespace PDF
} // namespace vqz
