#include "SDF/ObjParser.h"

#include <algorithm>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/Null.h"
#include "SDF/FileStream.h"
#include "SDF/ParserNumbers.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

namespace {

// Takes the bottom object of the stack as an object's value and drops the
// rest. A bare reference cannot be held as a value (its entry belongs to the
// table), so it becomes null.
Obj* TakeValue(std::vector<Obj*>& stack) {
    Obj* value = stack.front();
    stack.erase(stack.begin());
    if (value->IsIndirect())
        value = new Null();
    return value;
}

} // namespace

ObjParser::ObjParser(DocImpl* doc, Filters::Filter& input) : Parser(doc, input) {
    ReserveToken(1024);
    ReserveStack(256);
}

void ObjParser::GetObj(Indirect& e) {
    // A load that needs the object being loaded (through a stream's /Length
    // or an object stream) fails instead of recursing without end.
    VQZ_CHECK(m_loading.size() < kMaxNestedLoads && m_loading.insert(&e).second,
              "Object %u refers to itself while it loads", e.GetObjNum());
    // Whatever happens, the stack is left empty: it may hold references to
    // entries, which must not outlive the table.
    // A load nested in this one leaves the numbers strings are decrypted
    // under as they were.
    struct Done {
        ObjParser& parser;
        const Indirect* entry;
        int32_t obj_num;
        uint16_t gen_num;
        bool decrypt_strings;
        ~Done() {
            parser.m_loading.erase(entry);
            parser.ClearStack();
            parser.m_obj_num = obj_num;
            parser.m_gen_num = gen_num;
            parser.m_decrypt_strings = decrypt_strings;
        }
    } done{*this, &e, m_obj_num, m_gen_num, m_decrypt_strings};
    const uint8_t type = e.GetField1();
    m_missed_header = false;
    if (type == Indirect::e_in_use) {
        m_missed_header = true;
        const uint64_t offset = e.GetOffset();
        VQZ_CHECK(offset <= static_cast<uint64_t>(INT64_MAX), "Object header not found");
        m_stream.Seek(static_cast<int64_t>(offset), Filters::Filter::e_begin);
        ClearStack();
        SetNestingLevel(0);
        while (GetObj())
            SetNestingLevel(0);
        if (std::strncmp(GetToken(), "obj", 3) != 0)
            VQZ_THROW("Object header not found");
        VQZ_CHECK(m_operand_stack.size() == 2, "Operator obj expects two arguments");
        m_obj_num = ObjToI32(*m_operand_stack[0]);
        m_gen_num = ObjToU16(*m_operand_stack[1]);
        // The header of another object: the table is damaged, unless it was
        // repaired already, in which case this is the best place known.
        if ((m_obj_num < 0 || static_cast<uint32_t>(m_obj_num) != e.GetObjNum() ||
             m_gen_num != e.GetGenNum()) &&
            !mp_doc->IsXRefRepaired())
            VQZ_THROW("The offset of object %u %u holds object %d %u", e.GetObjNum(),
                      static_cast<unsigned>(e.GetGenNum()), m_obj_num,
                      static_cast<unsigned>(m_gen_num));
        m_missed_header = false;
        m_decrypt_strings = mp_doc->GetReadSecurityHandler() && !IsEncryptDict(e);

        ClearStack();
        SetNestingLevel(0);
        while (GetObj())
            SetNestingLevel(0);
        if (std::strncmp(GetToken(), "stream", 6) == 0) {
            for (int32_t c; (c = m_stream.Get()) >= 0;) {
                if (c == '\n' || c == 0)
                    break;
                if (c == '\r') {
                    if (m_stream.Peek() == '\n')
                        m_stream.Get();
                    break;
                }
            }
            VQZ_CHECK(m_operand_stack.size() == 1 && m_operand_stack.back()->IsDict(),
                      "Stream expects a dictionary as an argument");
            const uint64_t data_offset = m_stream.Tell();
            Obj* stream = new FileStream(static_cast<Dict*>(TakeObj()),
                                         Common::CheckedCast<int64_t>(data_offset),
                                         static_cast<uint32_t>(m_obj_num), m_gen_num, false);
            PushObj(stream);
        } else {
            VQZ_CHECK(m_operand_stack.size() >= 1, "Operator endobj expects a single argument");
        }
        Obj* value = TakeValue(m_operand_stack);
        ClearStack();
        e.SetObj(value, true);
        return;
    }
    if (type == Indirect::e_compressed) {
        const uint64_t cs_obj_num = e.GetOffset();
        VQZ_CHECK(cs_obj_num<mp_doc->GetXRefSize(), "Bad obj stream");
        Indirect* ind_obj_stm = mp_doc->GetObj(static_cast<uint32_t>(cs_obj_num));
        VQZ_CHECK(!m_open_streams.count(static_cast<uint32_t>(cs_obj_num)), "Bad obj stream");
        VQZ_CHECK(ind_obj_stm && ind_obj_stm->GetField1()== 1 && ind_obj_stm->IsStream(),
                  "Bad obj stream");
        // A stream read before that did not give this object does not hold
        // it (or stopped before it): it is not decoded again.
        if (const ObjStmContents* known = KnownContents(static_cast<uint32_t>(cs_obj_num),
                                                        ind_obj_stm->GetDirectObj());
            known && !std::binary_search(known->held.begin(), known->held.end(), e.GetObjNum())) {
            if (!known->error.empty())
                VQZ_THROW("%s", known->error.c_str());
            VQZ_THROW("Bad obj stream");
        }
        try {
            LoadCompressedObjects(*ind_obj_stm, static_cast<uint32_t>(cs_obj_num), false);
        } catch (const Common::Exception&) {
            // An object of the stream after this one may fail once this
            // one is read.
            if (!e.IsLoaded())
                throw;
        }
        VQZ_CHECK(e.IsLoaded(), "Bad obj stream");
        return;
    }
    VQZ_THROW("Unknown object type");
}

void ObjParser::LoadCompressedObjects(Obj& obj_stm, uint32_t stm_num, bool create) {
    VQZ_CHECK(m_open_streams.insert(stm_num).second, "Bad obj stream");
    struct Close {
        std::set<uint32_t>& open;
        uint32_t num;
        ~Close() { open.erase(num); }
    } close{m_open_streams, stm_num};

    const Obj* stream = obj_stm.GetDirectObj();
    if (create) {
        // The table is being made anew: what earlier loads found may name
        // objects that are gone.
        m_obj_stm_contents.clear();
    } else if (const ObjStmContents* known = KnownContents(stm_num, stream);
               known && AllLoaded(*known, stm_num)) {
        if (!known->error.empty())
            VQZ_THROW("%s", known->error.c_str());
        return;
    }
    for (int rereads = 0;; ++rereads) {
        ++m_obj_stm_reads;
        std::unique_ptr<ObjStmParser> parser;
        // The pairs gone through: the stream gives their objects or they are
        // another's; a failure stops the load at the pair after them.
        size_t done = 0;
        bool past_offset = false;
        try {
            parser = std::make_unique<ObjStmParser>(obj_stm, mp_doc, create);
            LoadPairs(*parser, stm_num, create, done, past_offset);
        } catch (const Common::Exception& e) {
            if (create)
                throw;
            // An object that failed where the one before it ended, past its
            // own offset (the data never goes back), may read from its
            // offset: the stream is read again, passing over the objects it
            // gave, as a later load would. A few times at most.
            if (past_offset && rereads < kMaxObjStmRereads)
                continue;
            ObjStmContents& kept = m_obj_stm_contents[stm_num];
            kept = {stream, parser ? parser->FirstObjNums(done) : std::vector<uint32_t>(),
                    e.GetMessage()};
            // An empty message would read as a stream read to its end.
            if (kept.error.empty())
                kept.error = "Bad obj stream";
            throw;
        }
        if (!create)
            m_obj_stm_contents[stm_num] = {stream, parser->FirstObjNums(done), std::string()};
        return;
    }
}

const ObjParser::ObjStmContents* ObjParser::KnownContents(uint32_t stm_num,
                                                          const Obj* stream) const {
    auto it = m_obj_stm_contents.find(stm_num);
    return it != m_obj_stm_contents.end() && it->second.stream == stream ? &it->second : nullptr;
}

bool ObjParser::AllLoaded(const ObjStmContents& contents, uint32_t stm_num) const {
    XRefTable& xref = mp_doc->GetXRef();
    for (uint32_t num : contents.held) {
        if (num >= xref.Size())
            continue;
        const Indirect* entry = xref.At(num);
        if (entry && entry->GetField1() == Indirect::e_compressed &&
            entry->GetOffset() == stm_num && !entry->IsLoaded())
            return false;
    }
    return true;
}

void ObjParser::LoadPairs(ObjStmParser& parser, uint32_t stm_num, bool create, size_t& done,
                          bool& past_offset) {
    XRefTable& xref = mp_doc->GetXRef();
    for (int64_t i = 0; i < parser.GetCount(); ++i, done = static_cast<size_t>(i)) {
        const int32_t objnum = parser.GetCurrentObjNum();
        VQZ_CHECK(objnum>0, "Bad obj stream");
        if (static_cast<uint32_t>(objnum) >= static_cast<uint32_t>(xref.Size())) {
            VQZ_CHECK(create, "Bad obj stream");
            parser.XRefResize(objnum);
        }
        Indirect*& slot = xref.At(static_cast<size_t>(objnum));
        if (slot) {
            if (create && static_cast<uint32_t>(objnum) != stm_num &&
                (slot->GetField1() != Indirect::e_compressed || slot->GetOffset() != stm_num)) {
                // The rebuild meets definitions in file order: this copy is
                // newer than one loaded from an earlier object stream or
                // object, which gives way to it.
                slot->SetEntryType(Indirect::e_compressed);
                slot->SetOffset(stm_num);
                if (slot->IsLoaded())
                    slot->SetObj(nullptr, true);
            }
        } else {
            VQZ_CHECK(create, "Bad obj stream");
            slot = new Indirect(mp_doc, nullptr, stm_num, objnum, static_cast<uint16_t>(i),
                                Indirect::e_compressed, false);
        }
        if (slot->IsLoaded() || slot->GetOffset() != stm_num ||
            slot->GetField1() != Indirect::e_compressed) {
            parser.SkipPair();
            continue;
        }
        // Taken before parsing: references inside the object may grow the
        // table and move its slots.
        Indirect* entry = slot;
        Obj* value = nullptr;
        try {
            value = parser.GetNextObj();
        } catch (const Common::Exception&) {
            past_offset = parser.ReadPastOffset();
            throw;
        }
        entry->SetObj(value, true);
        entry->SetGenNum(0);
    }
}

bool ObjParser::ContainerOperator(const char* token) {
    // Neither a stray ] nor a stray R loses anything else of the object.
    if (IsStrayArrayEnd(token))
        return true;
    if (std::strcmp(token, "R") != 0)
        return false;
    if (DropStrayReference())
        return true;
    const int64_t num = ObjToI64(*GetStackObj(1));
    PopObj();
    PopObj();
    Indirect* entry = num >= 0 && num <= UINT32_MAX ? mp_doc->GetObj(static_cast<uint32_t>(num))
                                                    : nullptr;
    // A number beyond the table refers to no object: the reference is null.
    if (entry)
        PushObj(entry);
    else
        PushObj(new Null());
    return true;
}

bool ObjParser::IsEncryptDict(const Indirect& entry) {
    Obj* trailer = mp_doc->GetTrailer();
    if (!trailer || !(trailer->IsDict() || trailer->IsStream()))
        return false;
    // The reference as stored: looking the key up would load /Encrypt, which
    // may be the very object loading now.
    const Obj* value = StoredValue(*trailer, "Encrypt");
    return value && value->IsIndirect() && value->GetObjNum() == entry.GetObjNum();
}

void ObjParser::ProcessString(std::vector<uint8_t>& bytes) {
    if (!m_decrypt_strings)
        return;
    if (SecurityHandler* handler = mp_doc->GetReadSecurityHandler())
        handler->DecryptString(bytes, static_cast<uint32_t>(m_obj_num), m_gen_num);
}

ObjStmParser::ObjStmParser(Obj& obj_stm, DocImpl* doc, bool create)
    : Parser(doc), m_create_entries(create) {
    ReserveToken(1024);
    ReserveStack(256);
    m_count = ObjToI64(*obj_stm.Get(Names::e_N)->second);
    m_first = ObjToI64(*obj_stm.Get(Names::e_First)->second);
    VQZ_CHECK(m_count >= 0 && m_count < kMaxRebuildObjNum && m_first >= 0,
              "Compressed object is corrupt");
    m_data = obj_stm.GetDecodedStream();
    m_data->SetCount(0);
    AttachInput(*m_data);
    SetObjectBudget(&m_objects_left);
    m_pairs.reserve(static_cast<size_t>(m_count > 4096 ? 4096 : m_count) * 2);
    for (int64_t i = 0; i < m_count; ++i) {
        ClearStack();
        SetNestingLevel(0);
        VQZ_CHECK(GetObj(), "Compressed object is corrupt");
        SetNestingLevel(0);
        VQZ_CHECK(GetObj(), "Compressed object is corrupt");
        VQZ_CHECK(m_operand_stack.size()==2, "Compressed object is corrupt");
        VQZ_CHECK(m_operand_stack[0]->IsNumber() && m_operand_stack[1]->IsNumber(),
                  "Compressed object is corrupt");
        m_pairs.push_back(ObjToI32(*m_operand_stack[0]));
        m_pairs.push_back(ObjToI32(*m_operand_stack[1]));
    }
    ClearStack();
    m_pair_pos = 0;
    SkipTo(static_cast<uint64_t>(m_first));
}

ObjStmParser::~ObjStmParser() {
    ClearStack();
    // The reader lets go of the data before the data goes.
    m_stream.ReleaseWindow();
}

bool ObjStmParser::RefillObjectBudget() {
    // Consumed by the reader, and the window it holds: what it has been
    // handed.
    const uint64_t handed = m_data->Count() + m_data->Size();
    if (handed <= m_bytes_granted)
        return false;
    m_objects_left += handed - m_bytes_granted;
    m_bytes_granted = handed;
    return true;
}

int32_t ObjStmParser::GetCurrentObjNum() const {
    return m_pair_pos < m_pairs.size() ? m_pairs[m_pair_pos] : 0;
}

std::vector<uint32_t> ObjStmParser::FirstObjNums(size_t pairs) const {
    std::vector<uint32_t> nums;
    const size_t end = std::min(pairs * 2, m_pairs.size());
    nums.reserve(end / 2);
    for (size_t i = 0; i < end; i += 2)
        if (m_pairs[i] > 0)
            nums.push_back(static_cast<uint32_t>(m_pairs[i]));
    std::sort(nums.begin(), nums.end());
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    return nums;
}

void ObjStmParser::SkipTo(uint64_t pos) {
    m_stream.ReleaseWindow();
    uint64_t at = m_data->Count();
    m_past_offset = at > pos;
    uint8_t scratch[4096];
    while (at < pos) {
        const uint64_t n = m_stream.Read(scratch, std::min<uint64_t>(sizeof scratch, pos - at));
        if (n == 0)
            break;
        at += n;
    }
}

Obj* ObjStmParser::GetNextObj() {
    int64_t offset = m_pair_pos + 1 < m_pairs.size() ? m_pairs[m_pair_pos + 1] : 0;
    m_past_offset = false;
    if (offset >= 0)
        SkipTo(static_cast<uint64_t>(m_first) + static_cast<uint64_t>(offset));
    ClearStack();
    SetNestingLevel(0);
    const bool read = GetObj();
    m_pair_pos += 2;
    VQZ_CHECK(read, "Compressed object is corrupt");
    VQZ_CHECK(m_operand_stack.size()==1, "Compressed object is corrupt");
    return TakeValue(m_operand_stack);
}

void XRefResize(DocImpl& doc, int64_t obj_num) {
    XRefTable& xref = doc.GetXRef();
    if (obj_num >= 0 && static_cast<uint64_t>(obj_num) < xref.Size())
        return;
    VQZ_CHECK(obj_num >= 0 && obj_num<1048576, "Bad obj num");
    xref.Reserve(static_cast<size_t>(obj_num) + 1024);
    xref.Resize(static_cast<size_t>(obj_num) + 1);
}

bool ObjStmParser::ContainerOperator(const char* token) {
    // A stray ] loses nothing else of the object, as when it is read from
    // its offset.
    if (IsStrayArrayEnd(token))
        return true;
    if (std::strcmp(token, "R") != 0 || m_operand_stack.size() < 2 ||
        GetStackObj(0)->IsIndirect() || GetStackObj(1)->IsIndirect())
        return false;
    VQZ_CHECK(IsDirectNumber(GetStackObj(0)) && IsDirectNumber(GetStackObj(1)),
              "Compressed object is corrupt");
    const uint16_t gen = ObjToU16(*GetStackObj(0));
    const int64_t num = ObjToI64(*GetStackObj(1));
    PopObj();
    PopObj();
    Indirect* entry = nullptr;
    if (m_create_entries) {
        XRefResize(num);
        Indirect*& slot = mp_doc->GetXRef().At(static_cast<size_t>(num));
        if (!slot)
            slot = new Indirect(mp_doc, nullptr, UINT64_MAX, static_cast<int32_t>(num), gen,
                                Indirect::e_in_use, true);
        entry = slot;
    } else if (num >= 0 && num <= UINT32_MAX) {
        entry = mp_doc->GetObj(static_cast<uint32_t>(num));
    }
    if (entry)
        PushObj(entry);
    else
        PushObj(new Null());
    return true;
}

} // namespace SDF
} // namespace vqz
