#include "PDF/Content/ElementReaderImpl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "Common/Exception.h"
#include "Filters/DecodeFault.h"
#include "Filters/Filter.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/InlineImageData.h"
#include "PDF/OCGContext.h"
#include "PDF/Page.h"
#include "SDF/NTreeNode.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {

// Filters whose output is an image, never content: decoding one as content
// would make the parser walk through (possibly gigabytes of) pixels.
bool IsImageOnlyFilter(const char* name) {
    for (const char* image : {"DCTDecode", "DCT", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode",
                              "CCF"})
        if (std::strcmp(name, image) == 0)
            return true;
    return false;
}

// Room kept for levels and streams from the start; real content rarely
// nests deeper.
constexpr size_t kReservedLevels = 3;

} // namespace

ElementReaderImpl::ElementReaderImpl() : SDF::Parser(nullptr) {
    m_elements.reserve(kReservedLevels);
    m_levels.reserve(kReservedLevels);
    m_streams.reserve(kReservedLevels);
    m_resources.GetStack().reserve(kReservedLevels);
    SetMaxStackSize(kMaxOperands);
    // Most operands are numbers that operators read as values.
    SetUnboxedNumbers(true);
}

ElementReaderImpl::~ElementReaderImpl() {
    // The parser must not keep a window into a stream that goes first.
    AttachInput(*mp_no_input);
    ClearStack();
}

std::unique_ptr<ElementReaderImpl> CreateElementReaderImpl() {
    return std::make_unique<ElementReaderImpl>();
}

// ---- Issue log -----------------------------------------------------------------

bool ElementReaderImpl::IssueLogOn() const { return mp_doc && mp_doc->GetIssueLog().IsEnabled(); }

void ElementReaderImpl::LogIssue(int32_t code, const SDF::Obj* obj) {
    if (IssueLogOn())
        mp_doc->GetIssueLog().Add(code, obj ? obj : mp_contents);
}

void ElementReaderImpl::MarkIssue(int32_t code) {
    if (IssueLogOn())
        mp_doc->GetIssueLog().Mark(code);
}

// ---- Streams -------------------------------------------------------------------

std::unique_ptr<Filters::Filter> ElementReaderImpl::OpenContentStream(SDF::Obj* stream) {
    if (SDF::Obj* filter = stream->FindObj("Filter")) {
        const size_t n = filter->IsArray() ? filter->Size() : 1;
        for (size_t i = 0; i < n; ++i) {
            SDF::Obj* name = filter->IsArray() ? filter->GetAt(i) : filter;
            if (name && name->IsName() && IsImageOnlyFilter(name->GetName()))
                VQZ_THROW("A content stream cannot be encoded with the image filter %s",
                          name->GetName());
        }
    }
    std::unique_ptr<Filters::Filter> decoded = stream->GetDecodedStream();
    // Content damaged in its middle can decode to its end, wrong: only a
    // check value tells, and the fault is told like a break.
    Filters::VerifyCheckValues(*decoded);
    return decoded;
}

void ElementReaderImpl::AttachTopStream() {
    if (m_streams.empty())
        AttachInput(*mp_no_input);
    else
        AttachInput(*m_streams.back());
}

void ElementReaderImpl::PushStream(std::unique_ptr<Filters::Filter> stream) {
    // AttachInput hands the consumed part of the current window back to the
    // enclosing stream first, so that it resumes right after the operator.
    AttachInput(*stream);
    m_streams.push_back(std::move(stream));
}

void ElementReaderImpl::MarkLevelStream() {
    m_levels.back().has_stream = true;
    m_levels.back().stream_index = m_streams.size() - 1;
}

void ElementReaderImpl::NameLevelStream(const SDF::Obj* stream, ContentOmission::Source source,
                                        const SDF::Obj* font) {
    Level& level = m_levels.back();
    level.stream_obj = stream;
    level.source = source;
    level.font = font;
}

namespace {
// A stream of no data at all (a /Length of 0) is empty, though a decoder
// whose encoding needs a header says that it ends early: nothing is lost.
bool IsEmptyStream(const SDF::Obj& stream) {
    try {
        return stream.GetRawStreamLength() == 0;
    } catch (const Common::Exception&) {
        return false;
    }
}

// A stream whose data breaks off may be one that the file ends inside:
// then the data broke off where the file did.
void NoteCutShort(const SDF::Obj& stream, ContentOmission& omission) {
    try {
        const uint64_t length = stream.GetRawStreamLength();
        std::unique_ptr<Filters::Filter> raw = stream.GetRawStream(false);
        uint64_t present = 0;
        while (const uint64_t n = raw->Size()) {
            present += n;
            raw->Consume(n);
        }
        if (present < length) {
            omission.raw_present = present;
            omission.raw_length = length;
        }
    } catch (const Common::Exception&) {
        // The fault is told without it.
    }
}
} // namespace

void ElementReaderImpl::NoteStreamFault() {
    if (m_levels.empty() || m_streams.empty())
        return;
    const Level& level = m_levels.back();
    if (!level.has_stream || level.stream_index + 1 != m_streams.size())
        return;
    // Past an inline image the stream is read on through a ResumedInput.
    Filters::Filter* stream = m_streams.back().get();
    if (typeid(*stream) == typeid(ResumedInput))
        stream = &static_cast<ResumedInput*>(stream)->Rest();
    const Filters::DecodeFault fault = Filters::FindDecodeFault(*stream);
    // A page's own stream of which nothing decodes did not break off
    // part-way: it is no content at all, which is judged from the page
    // before it is drawn (blank, or content the file has lost).
    if (!fault || (level.source == ContentOmission::e_page_content && fault.decoded == 0))
        return;
    if (fault.decoded == 0 && level.stream_obj && IsEmptyStream(*level.stream_obj))
        return;
    ContentOmission omission;
    omission.kind = ContentOmission::e_stream_damaged;
    if (level.stream_obj) {
        omission.obj_num = level.stream_obj->GetObjNum();
        omission.gen_num = level.stream_obj->GetGenNum();
    }
    if (level.font) {
        omission.font_num = level.font->GetObjNum();
        omission.font_gen = level.font->GetGenNum();
    }
    omission.source = level.source;
    if (level.source == ContentOmission::e_page_content && m_count > 0) {
        omission.index = static_cast<uint32_t>(m_next_index);
        omission.count = static_cast<uint32_t>(m_count);
    }
    omission.filter = fault.filter;
    omission.problem = fault.problem;
    omission.decoded = fault.decoded;
    omission.ends = fault.ends;
    omission.check_failed = fault.check_failed;
    if (level.stream_obj)
        NoteCutShort(*level.stream_obj, omission);
    // A form or glyph drawn many times breaks off each time: once.
    if (m_omitted.emplace(omission.kind, omission.obj_num, omission.font_num).second)
        m_omissions.push_back(omission);
}

void ElementReaderImpl::PopStream() {
    if (!mp_element || m_streams.empty() || m_levels.empty())
        return;
    const Level& level = m_levels.back();
    // The top-level stream stays until the next begin.
    if (level.has_stream && level.stream_index > 0 && m_streams.size() > level.stream_index) {
        std::unique_ptr<Filters::Filter> old = std::move(m_streams.back());
        m_streams.pop_back();
        AttachTopStream();
    }
    if (m_depth > 1)
        m_resources.GetStack().resize(std::min(m_resources.Size(), level.resource_base));
    mp_element = nullptr;
}

SDF::Obj* ElementReaderImpl::NextContentStream() {
    while (m_next_index < m_count) {
        SDF::Obj* entry = mp_contents->GetAt(static_cast<size_t>(m_next_index++));
        if (entry && entry->IsStream())
            return entry;
        MarkIssue(kIssueMalformed);
    }
    return nullptr;
}

// ---- Begin and end ---------------------------------------------------------------

void ElementReaderImpl::Reset() {
    m_elements.clear();
    AttachInput(*mp_no_input);
    ClearStack();
    m_streams.clear();
    m_content_end = true;
    m_next_index = 0;
    m_count = 0;
    m_resources.Clear();
    m_levels.clear();
    m_open_owners.clear();
    mp_element = nullptr;
    m_depth = 0;
    m_container_done = false;
}

void ElementReaderImpl::Begin(const Page& page, OCG::Context* context) {
    Begin(page.GetSDFObj(), context);
}

void ElementReaderImpl::Begin(SDF::Obj* page, OCG::Context* context) {
    SDF::SDFDoc* doc = IMPL_VQZ_PageIsValid(page) ? page->GetDoc() : nullptr;
    VQZ_CHECK(doc, "The page is not valid");
    mp_doc = &doc->GetImpl();
    if (mp_element || m_depth > 0)
        Reset();
    AttachInput(*mp_no_input);
    m_streams.clear();
    m_resources.Clear();
    m_content_end = true;
    m_next_index = 0;
    m_count = 0;
    mp_sdfdoc = doc;
    m_resources.SetDoc(doc);
    mp_oc = context;
    if (context)
        context->ResetState();

    mp_contents = page->FindObj("Contents");
    if (!mp_contents)
        return;
    SDF::Obj* first_stream = nullptr;
    if (mp_contents->IsStream()) {
        PushStream(OpenContentStream(mp_contents));
    } else {
        VQZ_CHECK(mp_contents->IsArray() == true, "Bad page");
        m_count = static_cast<int>(std::min<size_t>(mp_contents->Size(), INT32_MAX));
        first_stream = NextContentStream();
        if (!first_stream)
            return;
        PushStream(OpenContentStream(first_stream));
    }
    m_content_end = false;
    m_resources.Push(IMPL_VQZ_PageFindInheritedAttribute(page, "Resources"));
    PushLevel(nullptr, nullptr, GetStructParentEntry(page), page);
    MarkLevelStream();
    NameLevelStream(mp_contents->IsStream() ? mp_contents : first_stream, ContentOmission::e_page_content);
}

void ElementReaderImpl::BeginStream(SDF::Obj* stream, SDF::Obj* resources, OCG::Context* context,
                                    bool ignore_matrix) {
    VQZ_CHECK(stream && stream->IsStream(), "Bad stream");
    SDF::SDFDoc* doc = stream->GetDoc();
    mp_doc = doc ? &doc->GetImpl() : nullptr;
    if (mp_element || m_depth > 0)
        Reset();
    mp_sdfdoc = doc;
    m_resources.SetDoc(doc);
    mp_oc = context;
    AttachInput(*mp_no_input);
    m_streams.clear();
    m_content_end = true;
    m_next_index = 0;
    m_count = 0;
    mp_contents = stream;

    // The matrix is read first: a damaged one fails the begin without
    // leaving a half-opened level.
    Common::Matrix2D matrix;
    SDF::Obj* m = ignore_matrix ? nullptr : stream->FindObj("Matrix");
    if (m)
        matrix = Common::Matrix2D(m->GetAt(0)->GetNumber(), m->GetAt(1)->GetNumber(),
                                  m->GetAt(2)->GetNumber(), m->GetAt(3)->GetNumber(),
                                  m->GetAt(4)->GetNumber(), m->GetAt(5)->GetNumber());

    PushStream(OpenContentStream(stream));
    m_content_end = false;

    m_resources.Clear();
    if (resources)
        m_resources.Push(resources);
    SDF::Obj* own = stream->FindObj("Resources");
    if (own && !(resources && own->IsEqual(resources)))
        m_resources.Push(own);
    if (m_resources.Size() == 0)
        m_resources.Push(nullptr);

    PushLevel(nullptr, nullptr, GetStructParentEntry(stream), stream);
    MarkLevelStream();
    NameLevelStream(stream, ContentOmission::e_stream);
    if (m)
        mp_element->GetDefaultMatrix() = mp_element->GetDefaultMatrix() * matrix;
    if (context)
        mp_element->SetOCVisible(OCVisibility());
}

void ElementReaderImpl::PushLevel(const GStateImpl* gs, ElementBuilderImpl* parent,
                                  SDF::Obj* struct_parent, SDF::Obj* owner) {
    if (static_cast<size_t>(m_depth) >= m_elements.size()) {
        m_elements.push_back(std::make_unique<ElementBuilderImpl>());
        m_elements.back()->ShareSavedStateBudget(&m_saved_states);
    }
    ElementBuilderImpl* element = m_elements[static_cast<size_t>(m_depth)].get();

    Level level;
    level.owner = owner ? OCG::Identity(owner) : nullptr;
    // The entry the descent pushed belongs to the level.
    level.resource_base = m_depth == 0 ? 0 : m_resources.Size() - 1;
    level.has_stream = false;
    m_levels.push_back(level);
    if (level.owner)
        m_open_owners.insert(level.owner);

    ++m_depth;
    mp_element = element;
    element->Reset(gs);
    element->SetContext(Common::Matrix2D(), 3, -1);
    element->SetStructParents(struct_parent);
    SetDefaultColorSpaces(*element, parent);
}

void ElementReaderImpl::SetDefaultColorSpaces(ElementBuilderImpl& element,
                                              ElementBuilderImpl* parent) {
    struct Family {
        const char* name;
        ElementBuilderImpl::DefaultSpace slot;
    };
    static constexpr Family kFamilies[] = {
        {"DefaultRGB", ElementBuilderImpl::e_default_rgb},
        {"DefaultCMYK", ElementBuilderImpl::e_default_cmyk},
        {"DefaultGray", ElementBuilderImpl::e_default_gray},
    };
    bool any = false;
    for (const Family& family : kFamilies) {
        SDF::Obj* obj = nullptr;
        ColorSpace cs;
        try {
            obj = m_resources.GetResourceOf("ColorSpace", family.name);
            if (obj) {
                cs = ColorSpace(obj);
                const int n = cs.GetComponentNum();
                const ColorSpace::Type type = cs.GetType();
                bool accepted = false;
                switch (family.slot) {
                case ElementBuilderImpl::e_default_rgb:
                    accepted = n == 3 && type != ColorSpace::e_lab;
                    break;
                case ElementBuilderImpl::e_default_cmyk:
                    accepted = n == 4;
                    break;
                case ElementBuilderImpl::e_default_gray:
                    accepted = n == 1 && type != ColorSpace::e_indexed;
                    break;
                }
                if (!accepted)
                    obj = nullptr;
            }
        } catch (const Common::Exception&) {
            // A damaged (or not yet supported) default space is no default:
            // the device space stays.
            obj = nullptr;
        }
        if (!obj && parent && parent->GetDefaultColorSpaceObj(family.slot)) {
            obj = parent->GetDefaultColorSpaceObj(family.slot);
            cs = parent->GetDefaultColorSpace(family.slot);
        }
        if (obj) {
            element.SetDefaultColorSpace(family.slot, obj, cs);
            any = true;
        }
    }
    if (!any)
        return;
    GStateImpl* gs = element.GetGStateImpl();
    ColorSpace fill = gs->GetFillColorSpace();
    if (fill) {
        element.ApplyDefaultColorSpace(fill);
        gs->SetFillColorSpace(fill, false);
    }
    ColorSpace stroke = gs->GetStrokeColorSpace();
    if (stroke) {
        element.ApplyDefaultColorSpace(stroke);
        gs->SetStrokeColorSpace(stroke, false);
    }
}

SDF::Obj* ElementReaderImpl::GetStructParentEntry(SDF::Obj* owner) const {
    if (!owner || !mp_sdfdoc)
        return nullptr;
    try {
        SDF::Obj* tree_root = mp_sdfdoc->GetImpl().GetRoot()->FindObj("StructTreeRoot");
        if (!tree_root || !tree_root->IsDict())
            return nullptr;
        SDF::Obj* parent_tree = tree_root->FindObj("ParentTree");
        if (!parent_tree)
            return nullptr;
        SDF::Obj* key = owner->FindObj("StructParents");
        if (!key)
            key = owner->FindObj("StructParent");
        if (!key)
            return nullptr;
        SDF::NNTreeIterator it("Nums");
        SDF::Obj* entry = SDF::NTreeNode::Find(it, parent_tree, key);
        if (entry && (entry->IsArray() || entry->IsDict() || entry->IsStream()))
            return entry;
    } catch (const Common::Exception&) {
        // A damaged structure tree only loses the structure information.
    }
    return nullptr;
}

bool ElementReaderImpl::End() {
    if (m_depth == 0)
        return true;
    if (mp_element)
        PopStream();
    const Level level = m_levels.back();
    // A level left before its stream ended (or opened without one).
    if (level.has_stream && level.stream_index > 0 && m_streams.size() > level.stream_index) {
        AttachInput(*mp_no_input);
        m_streams.resize(level.stream_index);
        AttachTopStream();
    }
    if (m_depth > 1)
        m_resources.GetStack().resize(std::min(m_resources.Size(), level.resource_base));
    if (level.owner) {
        auto it = m_open_owners.find(level.owner);
        if (it != m_open_owners.end())
            m_open_owners.erase(it);
    }
    m_levels.pop_back();
    --m_depth;
    if (m_depth == 0) {
        // Nothing of the document stays in use: the caller may close it.
        AttachInput(*mp_no_input);
        ClearStack();
        m_streams.clear();
        m_resources.Clear();
        m_content_end = true;
        mp_element = nullptr;
        return true;
    }
    // The states the nested content left saved go back to the budget that
    // the levels share.
    m_elements[static_cast<size_t>(m_depth)]->GetGStateStack().Clear();
    mp_element = m_elements[static_cast<size_t>(m_depth - 1)].get();
    m_content_end = false;
    return false;
}

bool ElementReaderImpl::IsOpen(const SDF::Obj* obj) const {
    return obj && m_open_owners.count(OCG::Identity(const_cast<SDF::Obj*>(obj))) != 0;
}

void ElementReaderImpl::NoteOmission(ContentOmission::Kind kind, const SDF::Obj* obj, const SDF::Obj* font) {
    ContentOmission omission;
    omission.kind = kind;
    if (obj) {
        omission.obj_num = obj->GetObjNum();
        omission.gen_num = obj->GetGenNum();
    }
    if (font) {
        omission.font_num = font->GetObjNum();
        omission.font_gen = font->GetGenNum();
    }
    // Content that repeats one omission (a q on every line past the bound)
    // records it once.
    if (m_omitted.emplace(kind, omission.obj_num, omission.font_num).second)
        m_omissions.push_back(omission);
}

std::vector<ContentOmission> ElementReaderImpl::TakeOmissions() {
    m_omitted.clear();
    return std::exchange(m_omissions, {});
}

bool ElementReaderImpl::OCVisibility() const { return mp_oc ? mp_oc->IsVisible() : true; }

// ---- Reading -------------------------------------------------------------------

Element* ElementReaderImpl::Current() {
    return mp_element && mp_element->ElementReady() ? mp_element : nullptr;
}

Element* ElementReaderImpl::Next() {
    if (!mp_element)
        return nullptr;
    if (mp_oc) {
        // The state Do pushed for a form or image ends once the element was
        // handed out (and, for a form, read).
        const Element::Type type = mp_element->GetType();
        if (mp_element->ElementReady() && (type == Element::e_form || type == Element::e_image))
            mp_oc->PopState();
        mp_element->SetOCVisible(OCVisibility());
    }
    mp_element->PrepareNext();
    while (mp_element && !mp_element->ElementReady()) {
        if (!ParseStep())
            break;
    }
    return mp_element && mp_element->ElementReady() ? mp_element : nullptr;
}

ElementReaderImpl::ReadResult ElementReaderImpl::ReadOperands() {
    m_container_done = false;
    for (;;) {
        const bool object = GetObj();
        if (m_container_done)
            return ReadResult::e_container_operator;
        if (!object)
            return GetTokenSize() > 0 ? ReadResult::e_keyword : ReadResult::e_end;
    }
}

bool ElementReaderImpl::ParseStep() {
    if (m_content_end)
        return false;
    ClearStack();
    SetNestingLevel(0);
    ReadResult read = ReadOperands();
    for (;;) {
        if (read != ReadResult::e_end) {
            if (read == ReadResult::e_container_operator) {
                // The operator already ran inside the container that it
                // ended; it completed an element or failed there.
                m_container_done = false;
                if (mp_element && mp_element->ElementReady())
                    return true;
            } else if (!ExecOperator(GetToken())) {
                return true;
            }
            ClearStack();
            SetNestingLevel(0);
            read = ReadOperands();
            continue;
        }
        // End of the innermost input.
        NoteStreamFault();
        if (m_streams.size() >= 2 && m_depth > 1) {
            PopStream();
            return false;
        }
        if (mp_contents && mp_contents->IsArray() && m_next_index < m_count &&
            m_streams.size() == 1) {
            if (SDF::Obj* next = NextContentStream()) {
                // Operands before the seam stay on the stack for an operator
                // after it.
                std::unique_ptr<Filters::Filter> stream = OpenContentStream(next);
                AttachInput(*stream);
                m_streams.back() = std::move(stream);
                m_levels.front().stream_obj = next;
                SetNestingLevel(0);
                read = ReadOperands();
                continue;
            }
        }
        m_content_end = true;
        return false;
    }
}

bool ElementReaderImpl::ContainerOperator(const char* keyword) {
    if (m_container_done)
        return false;  // an inner container already ran it: end this one too
    if (keyword[0] == 0) {
        // The input ended inside the container: it goes on in the next
        // stream of a /Contents array.
        NoteStreamFault();
        if (mp_contents && mp_contents->IsArray() && m_streams.size() == 1) {
            if (SDF::Obj* next = NextContentStream()) {
                std::unique_ptr<Filters::Filter> stream = OpenContentStream(next);
                AttachInput(*stream);
                m_streams.back() = std::move(stream);
                m_levels.front().stream_obj = next;
                return true;
            }
        }
        m_content_end = true;
        VQZ_CHECK(m_content_end == false, "Illegal content stream end");
        return false;
    }
    MarkIssue(kIssueMalformed);
    static constexpr const char* kEndsContainer[] = {"TJ", "Tj", "BDC", "BMC", "DP", "MP", "'", "\""};
    for (const char* op : kEndsContainer)
        if (std::strcmp(keyword, op) == 0)
            return false;
    bool goes_on = false;
    try {
        goes_on = ExecOperator(keyword);
    } catch (const Common::Exception&) {
        // A broken operator inside a container is dropped with it.
        goes_on = false;
    }
    if (!goes_on)
        m_container_done = true;
    return goes_on;
}

// ---- Change tracking -------------------------------------------------------------

IPDFElementReader::ChangeIterator ElementReaderImpl::ChangesBegin() {
    VQZ_CHECK(mp_element, "Bad stream");
    return mp_element->GetGStateImpl()->ChangesBegin();
}

IPDFElementReader::ChangeIterator ElementReaderImpl::ChangesEnd() {
    VQZ_CHECK(mp_element, "Bad stream");
    return mp_element->GetGStateImpl()->ChangesEnd();
}

bool ElementReaderImpl::IsChanged(GState::Attribute attribute) {
    VQZ_CHECK(mp_element, "Bad stream");
    return mp_element->GetGStateImpl()->IsChanged(attribute);
}

void ElementReaderImpl::ClearChangeList() {
    VQZ_CHECK(mp_element, "Bad stream");
    mp_element->GetGStateImpl()->ClearChangeList();
}

} // namespace PDF
} // namespace vqz
