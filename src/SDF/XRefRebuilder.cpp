#include "SDF/XRefRebuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/NameTable.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/FileStream.h"
#include "SDF/ParserNumbers.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

namespace {

// Offset value of a placeholder entry made by a reference.
constexpr uint64_t kPlaceholderOffset = UINT64_MAX;

// Bytes that parses started inside rejected input may read again, beyond
// twice the input's size.
constexpr uint64_t kMinRereadBudget = 64 * 1024;

bool StartsWith(const char* token, const char* prefix) {
    return std::strncmp(token, prefix, std::strlen(prefix)) == 0;
}

bool IsWhiteOrDelimiter(int32_t c) {
    return c >= 0 && (kCharClass[static_cast<uint8_t>(c)] & (e_white_space | e_delimiter));
}

bool IsWhiteSpace(int32_t c) {
    return c >= 0 && (kCharClass[static_cast<uint8_t>(c)] & e_white_space);
}

// White-space bytes a stream's /Length may leave before "endstream".
constexpr uint64_t kMaxBlanksBeforeEndStream = 64;

bool IsTypeName(Obj& obj, const char* name) {
    Obj* type = obj.FindObj(Names::e_Type);
    return type && type->IsName() && std::strcmp(type->GetName(), name) == 0;
}

} // namespace

XRefRebuilderImpl::XRefRebuilderImpl(DocImpl& doc) : Parser(&doc), m_doc(doc) {
    ReserveToken(1024);
    ReserveStack(256);
}

XRefRebuilderImpl::~XRefRebuilderImpl() {
    ClearStack();
    m_stream.ReleaseWindow();
}

void XRefRebuilderImpl::ReadUpToKeyword() {
    ClearStack();
    m_starts.clear();
    for (;;) {
        SetNestingLevel(0);
        SkipWhiteSpaceAndComments();
        m_starts.push_back(m_stream.Tell());
        if (!GetObj())
            return;
    }
}

bool XRefRebuilderImpl::IsHeaderOnTop() const {
    const size_t n = m_operand_stack.size();
    if (n < 2)
        return false;
    for (const Obj* o : {m_operand_stack[n - 2], m_operand_stack[n - 1]})
        if (!IsDirectNumber(o) || o->GetNumber() < 0 || o->GetNumber() != std::floor(o->GetNumber()))
            return false;
    return true;
}

void XRefRebuilderImpl::XRefResize(int64_t obj_num) { SDF::XRefResize(m_doc, obj_num); }

void XRefRebuilderImpl::Rebuild() {
    m_doc.GetXRef().Clear();
    m_stream_owner = m_doc.CloneInputFilter();
    VQZ_CHECK(m_stream_owner.get() && m_stream_owner->CanSeek() && m_stream_owner->IsInputFilter(),
              "The input filter is not seekable");
    m_stream_owner->Seek(0, Filters::Filter::e_end);
    m_reread_budget = 2 * m_stream_owner->Tell() + kMinRereadBudget;
    m_stream_owner->Seek(0, Filters::Filter::e_begin);
    AttachInput(*m_stream_owner);
    // A file without header is scanned from its start; it must hold objects.
    std::optional<Common::Exception> no_header;
    try {
        SkipHeader();
    } catch (const Common::Exception& e) {
        no_header = e;
        m_stream.Seek(0, Filters::Filter::e_begin);
    }
    try {
        Scan();
    } catch (const Common::Exception&) {
        // Only the input itself failing gets here; what was found stays.
    }
    ClearStack();
    if (no_header && !FoundAnyObject())
        throw *no_header;
    Complete();
}

bool XRefRebuilderImpl::FoundAnyObject() {
    XRefTable& xref = m_doc.GetXRef();
    for (size_t j = 1, n = xref.Size(); j < n; ++j) {
        const Indirect* entry = xref.At(j);
        if (entry && entry->GetField1() != Indirect::e_free &&
            entry->GetOffset() != kPlaceholderOffset)
            return true;
    }
    return false;
}

void XRefRebuilderImpl::Scan() {
    for (;;) {
        if (SkipWhiteSpaceAndComments() < 0)
            return;
        uint64_t pos = m_stream.Tell();
        m_in_rejected = pos < m_rejected_end;
        if (m_in_rejected) {
            if (!SeekToMarker(m_rejected_end))
                continue;
            pos = m_stream.Tell();
        }
        try {
            Step();
        } catch (const Common::Exception&) {
            const uint64_t reached = std::max(m_stream.Tell(), pos + 1);
            Reject(pos, pos + 1, reached, reached);
        }
    }
}

void XRefRebuilderImpl::Step() {
    ReadUpToKeyword();
    const char* k = GetToken();
    if (k[0] == '\0') {
        // The end of the input.
        ClearStack();
        return;
    }
    if (StartsWith(k, "obj") && IsHeaderOnTop()) {
        // Objects before the header are stray bytes.
        ObjectHeader(m_starts[m_starts.size() - 3]);
    } else if (StartsWith(k, "xref")) {
        SkipXRefTable();
    } else if (StartsWith(k, "startxref")) {
        // Its offset; an update's objects may follow.
        ClearStack();
        SetNestingLevel(0);
        GetObj();
    } else if (StartsWith(k, "trailer")) {
        ClearStack();
        SetNestingLevel(0);
        GetObj();
        FoundTrailer();
    }
    // Anything else: the scan goes on after the keyword.
}

void XRefRebuilderImpl::Reject(uint64_t start, uint64_t search_from, uint64_t reached,
                               uint64_t rejected_to) {
    ClearStack();
    m_rejected_end = std::max({m_rejected_end, reached, rejected_to});
    uint64_t resume = search_from;
    if (m_in_rejected) {
        // A parse that started among rejected bytes read them again: the
        // search for headers inside them goes on while the budget for such
        // reading lasts, and after everything this parse read once it is
        // spent.
        const uint64_t cost = reached - start;
        if (cost < m_reread_budget) {
            m_reread_budget -= cost;
        } else {
            m_reread_budget = 0;
            resume = reached;
        }
    }
    m_stream.Seek(static_cast<int64_t>(resume), Filters::Filter::e_begin);
}

bool XRefRebuilderImpl::SeekToMarker(uint64_t limit) {
    // A forward match of "N G obj" (N and G digits, white space between,
    // a byte ending the token after "obj") and of "trailer", each after a
    // byte that ends a token.
    static const char kTrailer[] = "trailer";
    enum State { e_none, e_num, e_num_ws, e_gen, e_gen_ws, e_o, e_ob, e_obj };
    State state = e_none;
    uint64_t num_start = 0, gen_start = 0;
    size_t trailer = 0;
    uint64_t p = m_stream.Tell();
    // Whether the byte before the search ends a token: a number that starts
    // before it is not taken from its middle.
    bool after_token_end = true;
    if (p > 0) {
        m_stream.Seek(static_cast<int64_t>(p - 1), Filters::Filter::e_begin);
        const int32_t before = m_stream.Get();
        after_token_end = before < 0 || (kCharClass[static_cast<uint8_t>(before)] & e_token_end);
    }
    for (; p < limit; ++p) {
        const int32_t c = m_stream.Get();
        if (c < 0)
            break;
        const bool ends_token = (kCharClass[static_cast<uint8_t>(c)] & e_token_end) != 0;
        if (state == e_obj) {
            if (ends_token) {
                m_stream.Seek(static_cast<int64_t>(num_start), Filters::Filter::e_begin);
                return true;
            }
            state = e_none;
        }
        if (trailer > 0 && c == kTrailer[trailer]) {
            if (++trailer == sizeof kTrailer - 1) {
                m_stream.Seek(static_cast<int64_t>(p + 1 - trailer), Filters::Filter::e_begin);
                return true;
            }
        } else {
            trailer = c == 't' && after_token_end ? 1 : 0;
        }
        const bool digit = c >= '0' && c <= '9';
        const bool white = (kCharClass[static_cast<uint8_t>(c)] & e_white_space) != 0;
        switch (state) {
        case e_num:
        case e_gen:
            if (digit)
                break;
            state = white ? (state == e_num ? e_num_ws : e_gen_ws) : e_none;
            break;
        case e_num_ws:
            if (digit) {
                state = e_gen;
                gen_start = p;
            } else if (!white) {
                state = e_none;
            }
            break;
        case e_gen_ws:
            if (digit) {
                // "A B C": B and C may be the header.
                num_start = gen_start;
                gen_start = p;
                state = e_gen;
            } else if (c == 'o') {
                state = e_o;
            } else if (!white) {
                state = e_none;
            }
            break;
        case e_o:
            state = c == 'b' ? e_ob : e_none;
            break;
        case e_ob:
            state = c == 'j' ? e_obj : e_none;
            break;
        default:
            state = e_none;
            break;
        }
        if (state == e_none && digit && after_token_end) {
            state = e_num;
            num_start = p;
        }
        after_token_end = ends_token;
    }
    if (state == e_obj && p >= limit) {
        // "obj" as the last bytes before the limit: the byte after it decides.
        const int32_t next = m_stream.Peek();
        if (next < 0 || (kCharClass[static_cast<uint8_t>(next)] & e_token_end)) {
            m_stream.Seek(static_cast<int64_t>(num_start), Filters::Filter::e_begin);
            return true;
        }
    }
    m_stream.Seek(static_cast<int64_t>(limit), Filters::Filter::e_begin);
    return false;
}

void XRefRebuilderImpl::ObjectHeader(uint64_t pos) {
    const int64_t n = ObjToI64(*GetStackObj(1));
    const uint16_t gen = ObjToU16(*GetStackObj(0));
    XRefResize(n);
    const int32_t num = static_cast<int32_t>(n);
    const uint64_t value_start = m_stream.Tell();
    try {
        ReadUpToKeyword();
    } catch (const Common::Exception&) {
        // A value that does not parse: the object is not recorded, and the
        // input up to the next "endobj" is rejected.
        const uint64_t reached = m_stream.Tell();
        ClearStack();
        SkipToEndObj();
        Reject(pos, value_start, reached, m_stream.Tell());
        return;
    }
    const char* k = GetToken();
    if (StartsWith(k, "stream")) {
        StreamBody(num, gen, pos);
        return;
    }
    if (StartsWith(k, "endobj")) {
        if (!m_operand_stack.empty())
            Record(num, gen, pos, nullptr);
        return;
    }
    // No "endobj": the object ends where the next header or keyword starts,
    // and the scan goes on from there. Its value is the first object read,
    // as when it is loaded.
    const bool next_header = StartsWith(k, "obj") && IsHeaderOnTop();
    const size_t values = m_operand_stack.size() - (next_header ? 2 : 0);
    const uint64_t resume = m_starts[m_starts.size() - 1 - (next_header ? 2 : 0)];
    if (values > 0)
        Record(num, gen, pos, nullptr);
    ClearStack();
    m_stream.Seek(static_cast<int64_t>(resume), Filters::Filter::e_begin);
}

void XRefRebuilderImpl::SkipToEndObj() {
    static const char kEndObj[] = "endobj";
    size_t matched = 0;
    int32_t prev = -1;
    for (int32_t c; (c = m_stream.Get()) >= 0; prev = c) {
        if (matched > 0 && c == kEndObj[matched]) {
            if (++matched == sizeof kEndObj - 1)
                return;
        } else {
            matched = c == 'e' && IsWhiteOrDelimiter(prev) ? 1 : 0;
        }
    }
}

uint64_t XRefRebuilderImpl::FindStreamEnd(uint64_t data) {
    static const char kEndStream[] = "endstream";
    static const char kEndObj[] = "endobj";
    constexpr uint64_t kNone = UINT64_MAX;
    if (data >= m_no_endstream_from)
        return kNone;
    uint64_t first = kNone;
    for (;;) {
        const uint64_t from = m_stream.Tell();
        size_t matched = 0;
        while (matched < sizeof kEndStream - 1) {
            const int32_t byte = m_stream.Get();
            if (byte == EOF) {
                m_no_endstream_from = std::min(m_no_endstream_from, from);
                m_no_endobj_from = std::min(m_no_endobj_from, data);
                if (first != kNone)
                    m_stream.Seek(static_cast<int64_t>(first), Filters::Filter::e_begin);
                return first;
            }
            if (byte == kEndStream[matched])
                ++matched;
            else
                matched = byte == 'e' ? 1 : 0;
        }
        const uint64_t end = m_stream.Tell();
        if (first == kNone)
            first = end;
        // Without "endobj" after any "endstream" from here on, the first one
        // ends the data.
        if (end - (sizeof kEndStream - 1) >= m_no_endobj_from)
            return first;
        SkipWhiteSpaceAndComments();
        const uint64_t after = m_stream.Tell();
        bool endobj = true;
        for (size_t i = 0; endobj && i < sizeof kEndObj - 1; ++i)
            endobj = m_stream.Get() == kEndObj[i];
        if (endobj)
            return end;
        m_stream.Seek(static_cast<int64_t>(after), Filters::Filter::e_begin);
    }
}

uint64_t XRefRebuilderImpl::StreamDataLength(Obj& stream, uint64_t data, uint64_t keyword) {
    const uint64_t resume = m_stream.Tell();
    auto byte_at = [this](uint64_t at) {
        m_stream.Seek(static_cast<int64_t>(at), Filters::Filter::e_begin);
        return m_stream.Get();
    };
    uint64_t length = keyword - data;
    // A direct /Length whose data ends there, with only white space before
    // the keyword, is right: binary data (encrypted data above all) may end
    // in a byte that looks like an end of line.
    // (An indirect /Length is not followed: its object may not be placed yet.)
    const Dict& entries = *static_cast<Stream&>(stream).GetStreamDict();
    double stated = -1;
    for (auto it = entries.DictBegin(); it != entries.DictEnd(); ++it)
        if (std::strcmp(it->first->GetName(), "Length") == 0 && it->second &&
            !it->second->IsIndirect() && it->second->IsNumber())
            stated = it->second->GetNumber();
    bool kept = false;
    if (stated >= 0 && stated <= static_cast<double>(length) &&
        length - static_cast<uint64_t>(stated) <= kMaxBlanksBeforeEndStream) {
        kept = true;
        for (uint64_t at = data + static_cast<uint64_t>(stated); kept && at < keyword; ++at)
            kept = IsWhiteSpace(byte_at(at));
        if (kept)
            length = static_cast<uint64_t>(stated);
    }
    // Otherwise the data ends before the end of line that precedes the
    // keyword ("\r\n", "\n" or "\r"); an empty stream directly followed by
    // it has length 0.
    if (!kept && length > 0 && byte_at(keyword - 1) == '\n')
        --length;
    if (!kept && length > 0 && byte_at(data + length - 1) == '\r')
        --length;
    m_stream.Seek(static_cast<int64_t>(resume), Filters::Filter::e_begin);
    return length;
}

void XRefRebuilderImpl::StreamBody(int32_t num, uint16_t gen, uint64_t pos) {
    if (m_stream.Get() == '\r' && m_stream.Peek() == '\n')
        m_stream.Get();
    const uint64_t data = m_stream.Tell();
    VQZ_CHECK(m_operand_stack.size() == 1, "Stream expects a dictionary as an argument");
    VQZ_CHECK(m_operand_stack.back() && m_operand_stack.back()->IsDict(),
              "Stream expects a dictionary as an argument");
    PushObj(new FileStream(static_cast<Dict*>(TakeObj()), Common::CheckedCast<int64_t>(data),
                           static_cast<uint32_t>(num), gen, false));
    const uint64_t end = FindStreamEnd(data);
    if (end == UINT64_MAX) {
        // No "endstream" follows: the object is kept with the /Length it
        // gives, and the scan goes on inside its data.
        ClearStack();
        Record(num, gen, pos, nullptr);
        m_stream.Seek(static_cast<int64_t>(data), Filters::Filter::e_begin);
        return;
    }

    Obj* stream = m_operand_stack.back();
    std::unique_ptr<Obj> taken;
    if (!stream->FindObj(Names::e_Filter)) {
        const uint64_t length = StreamDataLength(*stream, data, end - (sizeof "endstream" - 1));
        stream->Put(Names::e_Length, new Number(static_cast<double>(length)));
        taken.reset(TakeObj());
    }

    if (IsTypeName(*stream, "XRef")) {
        bool accepted;
        if (taken) {
            accepted = FoundTrailer(taken.get());
            if (accepted)
                taken.release();
        } else {
            accepted = FoundTrailer();
        }
        if (accepted) {
            m_doc.SetUsesXRefStream(true);
            return;
        }
        Record(num, gen, pos, taken.release());
        return;
    }

    if (IsTypeName(*stream, "ObjStm")) {
        std::unique_ptr<Obj> owned(taken ? taken.release() : TakeObj());
        Indirect*& slot = m_doc.GetXRef().At(static_cast<size_t>(num));
        if (num > 0 && (!slot || slot->GetOffset() == kPlaceholderOffset)) {
            Record(num, gen, pos, owned.release());
            LoadObjStm(*slot, num);
            return;
        }
        // A copy not entered in the table reaches the document through a
        // temporary holder entry while its objects are read.
        Indirect holder(&m_doc, owned.get(), kPlaceholderOffset, 0, 65535, Indirect::e_free,
                        false);
        LoadObjStm(holder, num);
        holder.SetObj(nullptr, false);
        m_doc.GetCacheInvalidator()->EraseRecords(&holder);
        return;
    }
    Record(num, gen, pos, taken.release());
}

void XRefRebuilderImpl::LoadObjStm(Obj& obj_stm, int32_t num) {
    try {
        m_doc.GetObjParser()->LoadCompressedObjects(obj_stm, static_cast<uint32_t>(num), true);
    } catch (const Common::Exception&) {
        // A damaged object stream places what it could; the scan goes on.
        // An encrypted one is read again once the document's handler
        // exists.
        if (!m_doc.HasReadSecurityHandler())
            m_doc.NoteUnreadObjectStream();
    }
}

void XRefRebuilderImpl::Record(int32_t num, uint16_t gen, uint64_t pos, Obj* loaded) {
    std::unique_ptr<Obj> owned(loaded);
    // Entry 0 holds the trailer: no object takes its place.
    if (num <= 0)
        return;
    Indirect*& slot = m_doc.GetXRef().At(static_cast<size_t>(num));
    if (!slot) {
        slot = new Indirect(&m_doc, owned.release(), pos, num, gen, Indirect::e_in_use, true);
        return;
    }
    slot->SetOffset(pos);
    slot->SetGenNum(gen);
    slot->SetEntryType(Indirect::e_in_use);
    // An object loaded from an earlier definition gives way to this one.
    if (owned || slot->IsLoaded())
        slot->SetObj(owned.release(), true);
}

bool XRefRebuilderImpl::SkipXRefTable() {
    for (;;) {
        const uint64_t at = m_stream.Tell();
        ReadUpToKeyword();
        const char* opr_str = GetToken();
        if (opr_str[0] == '\0' || opr_str[0] == 't')
            break;
        if ((opr_str[0] != 'f' && opr_str[0] != 'n') || opr_str[1] != '\0') {
            // Not a table line: the table ended without a trailer, and what
            // follows (often the objects of an update) is scanned as usual.
            ClearStack();
            m_stream.Seek(static_cast<int64_t>(at), Filters::Filter::e_begin);
            return false;
        }
    }
    const char* opr_str = GetToken();
    VQZ_CHECK(opr_str[0] == 't' && opr_str[1] == 'r' && opr_str[2] == 'a' && opr_str[3] == 'i' &&
                  opr_str[4] == 'l' && opr_str[5] == 'e' && opr_str[6] == 'r',
              "Trailer expected.");
    ClearStack();
    SetNestingLevel(0);
    GetObj();
    return FoundTrailer();
}

bool XRefRebuilderImpl::FoundTrailer(Obj* candidate) {
    const bool from_stack = candidate == nullptr;
    if (from_stack) {
        VQZ_CHECK(!m_operand_stack.size()==0, "rebuild error");
        candidate = m_operand_stack.back();
    }
    Obj* direct_obj = candidate;
    VQZ_CHECK(!direct_obj->IsIndirect() && (direct_obj->IsDict() || direct_obj->IsStream()),
              "rebuild error");
    XRefTable& xref = m_doc.GetXRef();
    if (xref.Size() > 0 && xref.At(0)) {
        Indirect* entry0 = xref.At(0);
        if (direct_obj->FindObj(Names::e_Prev))
            return false;
        Obj* current = entry0->GetDirectObj(false);
        if (current && current->IsStream() && direct_obj->IsDict())
            return false;
        // What the new trailer lacks of the document's entries it keeps from
        // the one it replaces (an update's trailer may hold only /Size).
        if (current && (current->IsDict() || current->IsStream()))
            for (const Names::NameId key : {Names::e_Root, Names::e_Info, Names::e_Encrypt, Names::e_ID}) {
                // A scan in progress loads nothing.
                Obj* value = StoredValue(*current, PredefinedNameText(key));
                if (value && !StoredValue(*direct_obj, PredefinedNameText(key)))
                    direct_obj->Put(key, value->Clone());
            }
    } else {
        if (xref.Size() == 0)
            xref.Resize(1);
        xref.At(0) = new Indirect(&m_doc, nullptr, 0, 0, 65535, Indirect::e_free, true);
    }
    if (from_stack)
        TakeObj();
    xref.At(0)->SetObj(candidate, true);
    return true;
}

bool XRefRebuilderImpl::ContainerOperator(const char* token) {
    // A stray ] or R loses nothing else of the object, as when it is loaded.
    if (IsStrayArrayEnd(token) || (std::strcmp(token, "R") == 0 && DropStrayReference()))
        return true;
    const size_t stack_size = m_operand_stack.size();
    VQZ_CHECK(stack_size>=2, "Reference expects two arguments");
    VQZ_CHECK(IsDirectNumber(GetStackObj(0)) && IsDirectNumber(GetStackObj(1)),
              "Reference expects two arguments");
    const uint16_t gen = ObjToU16(*GetStackObj(0));
    const int64_t num = ObjToI64(*GetStackObj(1));
    PopObj();
    PopObj();
    XRefResize(num);
    if (num == 0) {
        // Object 0 is the trailer entry, never an object a file refers to.
        PushObj(new Null());
        return true;
    }
    Indirect*& slot = m_doc.GetXRef().At(static_cast<size_t>(num));
    if (!slot)
        slot = new Indirect(&m_doc, nullptr, kPlaceholderOffset, static_cast<int32_t>(num), gen,
                            Indirect::e_in_use, true);
    PushObj(slot);
    return true;
}

void XRefRebuilderImpl::Complete() {
    XRefTable& xref = m_doc.GetXRef();
    // Gaps stay empty and are made free entries when asked for: a file of a
    // few kilobytes can name object numbers up to the table's limit, and an
    // entry made for each here would cost a million allocations.
    xref.SetGapsFree(true);
    for (size_t j = 0, n = xref.Size(); j < n; ++j) {
        Indirect* slot = xref.At(j);
        if (slot && j > 0 && slot->GetOffset() == kPlaceholderOffset && !slot->IsLoaded() &&
            slot->GetField1() == Indirect::e_in_use) {
            // Referred to but never found: a reference to it stands for null.
            slot->SetOffset(0);
            slot->SetGenNum(1);
            slot->SetEntryType(Indirect::e_free);
        }
    }
    if (xref.Size() == 0)
        xref.PushBack(nullptr);
    if (!xref.At(0))
        xref.At(0) = new Indirect(&m_doc, new Dict(), 0, 0, 65535, Indirect::e_free, true);
    Indirect* entry0 = xref.At(0);
    entry0->SetEntryType(Indirect::e_free);
    if (!entry0->IsLoaded())
        entry0->SetObj(new Dict(), true);
}

bool RepairRoot(DocImpl& doc) {
    Obj* trailer = doc.GetTrailer();
    if (!trailer || trailer->FindObj(Names::e_Root))
        return false;
    XRefTable& xref = doc.GetXRef();
    for (uint64_t i = 1; i < doc.GetXRefSize(); ++i) {
        // A gap in the table holds no object: asking for it would only make
        // a free entry (a million of them after a stray large number).
        if (i < xref.Size() && !xref.At(static_cast<size_t>(i)))
            continue;
        try {
            Indirect* entry = doc.GetObj(static_cast<uint32_t>(i));
            if (!entry || entry->GetField1() != Indirect::e_in_use || !entry->IsDict())
                continue;
            Obj* type = entry->FindObj(Names::e_Type);
            if (!type || !type->IsName() || std::strcmp(type->GetName(), "Catalog") != 0 ||
                !entry->FindObj(Names::e_Pages))
                continue;
            trailer->Put(Names::e_Root, entry);
            return true;
        } catch (const Common::Exception&) {
            // An object that does not load is not the catalog.
        }
    }
    return false;
}

} // namespace SDF
} // namespace vqz
