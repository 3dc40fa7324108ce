#include "SDF/SDFDocImpl.h"

#include <random>
#include <utility>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/CryptHandler.h"
#include "SDF/DefaultSecurityHandler.h"
#include "SDF/ObjParser.h"
#include "SDF/SecurityManager.h"
#include "SDF/SkipPagesCacheIdentifier.h"
#include "SDF/XRefParser.h"
#include "SDF/XRefRebuilder.h"

namespace vqz {
namespace SDF {

namespace {

// Copies a whole input that cannot seek into a memory input.
std::unique_ptr<Filters::Filter> CopyIntoMemory(Filters::Filter& input) {
    auto memory = std::make_unique<Filters::MemoryFilter>(DocImpl::kNonSeekableCopyBuffer, false);
    {
        Filters::FilterReader reader(input);
        Filters::FilterWriter writer(*memory);
        uint8_t chunk[4096];
        while (uint64_t n = reader.Read(chunk, sizeof chunk))
            writer.WriteBuffer(chunk, n);
        writer.FlushAll();
    }
    memory->SetAsInputFilter();
    return memory;
}

} // namespace

XRefReader& DefaultXRefReader() { return FileXRefReader(); }

DocImpl::DocImpl(SDFDoc* owner, std::unique_ptr<Filters::Filter> input, bool check_root,
                 XRefReader* xref_reader)
    : m_owner(owner), m_cache_invalidator(&m_lock) {
    MakeUUID();
    VQZ_CHECK(input, "The input filter is missing");
    SetFileName(input->GetFilePath());
    Filters::Filter* stream = input.get();
    VQZ_CHECK(stream->IsInputFilter(), "The filter must be of the input type");
    if (!input->CanSeek())
        input = CopyIntoMemory(*input);
    m_obj_parser = std::make_unique<ObjParser>(this, *input);
    m_input = std::move(input);

    XRefReader& reader = xref_reader ? *xref_reader : DefaultXRefReader();
    // While the document opens, a wrong offset sends the open to the whole
    // rebuild below rather than to the repair of single entries.
    m_opening = true;
    try {
        reader.Parse(*this);
        bool secured;
        try {
            secured = InitSecurityHandler(true);
        } catch (const Common::Exception&) {
            secured = false;
        }
        if (secured && check_root) {
            using Names::e_Pages;
            VQZ_CHECK(GetRoot()->Find(e_Pages) != GetRoot()->DictEnd(), "Bad Root");
        }
    } catch (const Common::Exception&) {
        m_obj_parser->Reset();
        m_obj_parser->ForgetObjectStreams();
        // The objects the rebuild loads are taken as found.
        m_xref_rebuilt = true;
        reader.Rebuild(*this);
        InitSecurityHandler(true);
        RepairAfterRebuild();
    }
    m_opening = false;
}

DocImpl::~DocImpl() {
    // Cached resources go while the objects they were built from still exist.
    m_resource_cache.Clear();
    // The page cache's identifier leaves the invalidator before the table
    // goes; the table's entries report their deletion to the invalidator.
    m_page_numbers_id.reset();
    m_xref.Clear();
    m_obj_parser.reset();
    m_input.reset();
}

void DocImpl::MakeUUID() {
    std::random_device seed;
    std::mt19937 gen(seed());
    for (auto& b : m_uuid)
        b = static_cast<uint8_t>(gen());
    m_uuid[6] = static_cast<uint8_t>((m_uuid[6] & 0x0F) | 0x40);  // version 4
    m_uuid[8] = static_cast<uint8_t>((m_uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

bool DocImpl::EncryptsStrings() const { return m_encrypt_strings && m_sec_hdlr; }

void DocImpl::EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) {
    VQZ_CHECK(m_sec_hdlr, "The document has no security handler");
    m_sec_hdlr->EncryptString(bytes, obj_num, gen_num);
}

Indirect* DocImpl::TrailerEntry() { return m_xref.empty() ? nullptr : m_xref.At(0); }

Obj* DocImpl::GetTrailer() {
    Indirect* entry = TrailerEntry();
    return entry ? entry->GetDirectObj(false) : nullptr;
}

Obj* DocImpl::GetRoot() {
    Obj* trailer = GetTrailer();
    // A cross-reference stream serves as the trailer with its dictionary.
    Obj* root = trailer && (trailer->IsDict() || trailer->IsStream())
                    ? trailer->FindObj(Names::e_Root)
                    : nullptr;
    VQZ_CHECK(root, "Doc root not found");
    return root;
}

Indirect* DocImpl::GetObj(uint32_t obj_num) {
    VQZ_CHECK(!m_xref.empty(), "Corrupt PDF");
    // The main list is read without a lock; only pending entries take it.
    if (obj_num < m_xref.Size()) {
        Indirect* entry =
            std::atomic_ref<Indirect*>(m_xref.At(obj_num)).load(std::memory_order_acquire);
        if (!entry && obj_num > 0 && m_xref.GapsFree())
            entry = MakeGapEntry(obj_num);
        return entry;
    }
    if (obj_num >= m_xref.TotalSize())
        return nullptr;
    return m_xref.At(obj_num);
}

Indirect* DocImpl::MakeGapEntry(uint32_t obj_num) {
    // Readers of the main list take
    // no lock, so the slot is published atomically.
    std::lock_guard<std::mutex> lock(m_xref.GetMutex());
    std::atomic_ref<Indirect*> slot(m_xref.At(obj_num));
    Indirect* entry = slot.load(std::memory_order_acquire);
    if (!entry) {
        entry = new Indirect(this, nullptr, 0, static_cast<int32_t>(obj_num), 1, Indirect::e_free,
                             true);
        slot.store(entry, std::memory_order_release);
    }
    return entry;
}

void DocImpl::LoadObj(Indirect& obj) {
    VQZ_CHECK(obj.IsFree() == false, "Attempt to load a free object");
    VQZ_CHECK(m_obj_parser.get() != NULL, "Document is not attached to a file");
    try {
        m_obj_parser->LoadObj(obj);
    } catch (const Common::Exception&) {
        // An offset that does not hold the object's header (or holds
        // another object's): the table is damaged. It is rebuilt once from
        // a scan of the input, and the object looked for again.
        if (m_opening || m_xref_rebuilt || m_lookup_rebuilt || !m_obj_parser->MissedHeader())
            throw;
        m_lookup_rebuilt = true;
        MergeRebuiltXRef();
        if (obj.IsFree())
            throw;
        m_obj_parser->LoadObj(obj);
    }
}

Indirect* DocImpl::AddObj(Obj* obj) {
    m_xref.Fold();
    if (obj) {
        // An object of this document stays as it is: an indirect object is
        // returned, a direct one inside an indirect object gives that one.
        Indirect* holder = obj->IsIndirect() ? static_cast<Indirect*>(obj) : obj->GetOwner();
        IObjDocument* d = holder ? holder->GetDocObjects() : nullptr;
        if (d == this)
            return holder;
        VQZ_CHECK(d == NULL, "The object belongs to a different document");
    }
    const size_t size = m_xref.Size();
    if (size > 0) {
        Indirect* trailer = m_xref.At(0);
        const uint32_t h = static_cast<uint32_t>(trailer->GetOffset());
        if (h > 0 && h < size && (!m_xref.At(h) || m_xref.At(h)->IsFree())) {
            Indirect*& slot = m_xref.At(h);
            if (!slot)
                slot = new Indirect(this, nullptr, 0, static_cast<int32_t>(h), 0,
                                    Indirect::e_in_use, true);
            else
                slot->SetObjNum(static_cast<int32_t>(h));
            trailer->SetOffset(slot->GetOffset());
            slot->SetObj(obj, true);
            slot->SetGenNum(static_cast<uint16_t>(slot->GetField3() + 1));
            slot->SetEntryType(Indirect::e_in_use);
            slot->SetOffset(0);
            slot->SetDirty(true);
            return slot;
        }
    }
    auto entry = std::make_unique<Indirect>(this, obj, 0, static_cast<int32_t>(size), 0,
                                            Indirect::e_in_use, true);
    m_xref.PushBack(entry.get());
    return entry.release();
}

void DocImpl::MarkForJBIG2(uint32_t image_num, uint32_t alternate_num) {
    m_jbig2_images.push_back(image_num);
    if (alternate_num != 0 && alternate_num != image_num)
        m_jbig2_alternates[image_num] = alternate_num;
}

void DocImpl::FreeObj(Indirect* obj) {
    m_xref.Fold();
    // The trailer entry is never freed, and freeing an entry twice would
    // loop the free list.
    if (!obj || obj->GetObjNum() == 0 || obj->IsFree())
        return;
    Obj* loaded = obj->GetDirectObj(false);
    if (loaded)
        m_cache_invalidator.OnObjDeleted(obj);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        obj->SetObj(nullptr, false);
    }
    delete loaded;
    obj->SetDirty(true);
    obj->SetEntryType(Indirect::e_free);
    Indirect* trailer = m_xref.At(0);
    obj->SetOffset(trailer->GetOffset());
    trailer->SetOffset(obj->GetObjNum());
}

void DocImpl::Swap(uint32_t a, uint32_t b) {
    Indirect* ind1 = GetObj(a);
    Indirect* ind2 = GetObj(b);
    VQZ_CHECK(ind1 && ind2 && ind1->IsIndirect() && ind2->IsIndirect() && !ind1->IsFree() && !ind2->IsFree(),
              "Swap operation failed.");
    if (a == b)
        return;
    Obj* obj1 = ind1->GetDirectObj(false);
    Obj* obj2 = ind2->GetDirectObj(false);
    const uint8_t type1 = ind1->GetField1();
    const uint64_t offset1 = ind1->GetOffset();
    ind1->SetObj(nullptr, false);
    ind2->SetObj(nullptr, false);
    if (obj2) {
        ind1->SetObj(obj2, true);
    } else {
        ind1->SetEntryType(ind2->GetField1());
        ind1->SetOffset(ind2->GetOffset());
    }
    if (obj1) {
        ind2->SetObj(obj1, true);
    } else {
        ind2->SetEntryType(type1);
        ind2->SetOffset(offset1);
    }
    ind1->SetDirty(true);
    ind2->SetDirty(true);
}

void DocImpl::SwapObjNums(uint32_t a, uint32_t b) {
    m_xref.Fold();
    if (a == b)
        return;
    VQZ_CHECK(a < m_xref.Size() && b < m_xref.Size(), "Object number beyond the object table");
    Indirect*& slot_a = m_xref.At(a);
    Indirect*& slot_b = m_xref.At(b);
    for (Indirect* e : {slot_a, slot_b})
        if (e && !e->IsFree())
            e->GetDirectObj(true);  // read from its old place first
    std::swap(slot_a, slot_b);
    if (slot_a) {
        slot_a->SetObjNum(static_cast<int32_t>(a));
        slot_a->SetDirty(true);
    }
    if (slot_b) {
        slot_b->SetObjNum(static_cast<int32_t>(b));
        slot_b->SetDirty(true);
    }
}

void DocImpl::ClearMarks() {
    m_xref.Fold();
    for (size_t i = 0, n = m_xref.Size(); i < n; ++i)
        if (Indirect* e = m_xref.At(i))
            e->SetMark(false);
}

// A changed security handler, a dirty entry or images marked for JBIG2: a
// save has something to write.
bool DocImpl::IsModified() const {
    if (m_sec_hdlr ? m_sec_hdlr->IsModified() : m_read_sec_hdlr != nullptr)
        return true;
    // Images marked for JBIG2 are re-encoded by the next save.
    if (!m_jbig2_images.empty())
        return true;
    auto& xref = const_cast<XRefTable&>(m_xref);
    for (size_t i = 0, n = xref.Size(); i < n; ++i)
        if (Indirect* e = xref.At(i); e && e->IsDirty())
            return true;
    return false;
}

bool DocImpl::GetDocSecHdlrInfo(Obj*& encrypt_dict, std::string& filter, int32_t& v,
                                int32_t& length) {
    try {
        Obj* trailer = GetTrailer();
        if (!trailer || !(trailer->IsDict() || trailer->IsStream()))
            return false;
        Obj* out_encrypt_dict = trailer->FindObj(Names::e_Encrypt);
        if (!out_encrypt_dict)
            return false;
        VQZ_CHECK(out_encrypt_dict->IsDict(), "Encrypt must be a dict.");
        filter = out_encrypt_dict->Get(Names::e_Filter)->second->GetName();
        v = 0;
        length = 40;
        if (Obj* vo = out_encrypt_dict->FindObj(Names::e_V))
            v = static_cast<int32_t>(vo->GetNumber());
        if (Obj* lo = out_encrypt_dict->FindObj(Names::e_Length))
            length = static_cast<int32_t>(lo->GetNumber());
        // AES methods imply their key length (V 4: 128 bits, V 5: 256 bits);
        // a missing or wrong /Length does not refuse the document.
        if (v == 4)
            length = 128;
        else if (v == 5)
            length = 256;
        encrypt_dict = out_encrypt_dict;
        return true;
    } catch (...) {
        return false;
    }
}

bool DocImpl::InitSecurityHandler(bool silent) {
    Obj* encrypt = nullptr;
    std::string filter;
    int32_t v = 0, length = 0;
    if (!GetDocSecHdlrInfo(encrypt, filter, v, length))
        return true;
    std::unique_ptr<SecurityHandler> handler(
        SecurityManager::GetInstance()->GetSecurityHandler(filter, length, v));
    try {
        if (silent && !(dynamic_cast<DefaultSecurityHandler*>(handler.get()) && filter == "Standard"))
            return false;
        handler->Initialize(this, encrypt, nullptr);
        const bool auth_ok = handler->GetPermission(SecurityHandler::e_doc_open);
        if (!auth_ok && silent)
            return false;
        VQZ_CHECK(auth_ok, "Document authorization failed.");
        InstallSecurityHandler(std::move(handler));
        return true;
    } catch (...) {
        return false;
    }
}

bool DocImpl::InitStdSecurityHandler() { return InitStdSecurityHandler(nullptr); }

bool DocImpl::InitStdSecurityHandler(const UString& password) {
    return InitStdSecurityHandler(&password);
}

bool DocImpl::InitStdSecurityHandler(const UString* password) {
    Obj* encrypt = nullptr;
    std::string filter;
    int32_t v = 0, length = 0;
    if (!GetDocSecHdlrInfo(encrypt, filter, v, length))
        return true;
    VQZ_CHECK(filter == "Standard",
              "Not a standard security handler. The custom filter needs to be registered.");
    return InitStdSecurityHandlerInternal(
        password ? std::make_unique<DefaultSecurityHandler>(*password, length, v)
                 : std::make_unique<DefaultSecurityHandler>(length, v),
        encrypt);
}

void DocImpl::InstallSecurityHandler(std::unique_ptr<SecurityHandler> handler) {
    m_read_sec_hdlr.reset(handler->Clone());
    m_read_sec_hdlr->SetModified(false);
    m_sec_hdlr = std::move(handler);
    // Object streams read before decrypt otherwise now.
    if (m_obj_parser)
        m_obj_parser->ForgetObjectStreams();
    // Streams of an encrypted document may name crypt filters of their own.
    RegisterCryptDecodeFilter();
    // The open completes its own rebuild once its handler is known.
    if (m_xref_rebuilt && !m_opening)
        RepairAfterRebuild();
}

void DocImpl::RepairAfterRebuild() {
    if (!m_read_sec_hdlr) {
        Obj* encrypt = nullptr;
        std::string filter;
        int32_t v = 0, length = 0;
        if (GetDocSecHdlrInfo(encrypt, filter, v, length))
            return;
    }
    // A repair that fails leaves the table as the rebuild made it; it never
    // fails what asked for it (an open, a password).
    try {
        if (m_obj_streams_unread && m_read_sec_hdlr) {
            m_obj_streams_unread = false;
            MergeRebuiltXRef(true);
        }
        RepairRoot(*this);
    } catch (const Common::Exception&) {
    }
}

bool DocImpl::InitStdSecurityHandlerInternal(std::unique_ptr<SecurityHandler> handler,
                                             Obj* encrypt_dict) {
    try {
        handler->Initialize(this, encrypt_dict, nullptr);
        VQZ_CHECK(handler->GetPermission(SecurityHandler::e_doc_open),
                  "Document authorization failed.");
        InstallSecurityHandler(std::move(handler));
        return true;
    } catch (...) {
        return false;
    }
}

void DocImpl::ResetReadSecurityHandler() {
    if (m_obj_parser)
        m_obj_parser->ForgetObjectStreams();
    if (!m_sec_hdlr) {
        m_read_sec_hdlr.reset();
        return;
    }
    m_read_sec_hdlr.reset(m_sec_hdlr->Clone());
    m_read_sec_hdlr->SetModified(false);
    m_sec_hdlr->SetModified(false);
}

std::unique_ptr<Filters::Filter> DocImpl::CloneInputFilter() {
    return m_input ? m_input->CreateInputIterator() : nullptr;
}

std::unique_ptr<Filters::Filter> DocImpl::GetTempFileReader() {
    return m_temp_file.GetMappedFile();
}

std::unique_ptr<Filters::Filter> DocImpl::GetTempFileWriter() {
    return m_temp_file.GetOutputFilter();
}

void DocImpl::RebuildXRef() {
    // Objects the scan loads are not repaired one by one; the result is a
    // rebuilt table.
    m_lookup_rebuilt = true;
    if (m_obj_parser)
        m_obj_parser->ForgetObjectStreams();
    DefaultXRefReader().Rebuild(*this);
    m_xref_rebuilt = true;
    RepairAfterRebuild();
}

void DocImpl::ReOpen(std::unique_ptr<Filters::Filter> stream) {
    VQZ_CHECK((stream.get() == NULL || (stream->CanSeek() && stream->IsInputFilter())),
              "The filter can't read or seek.");
    // Resources built from the old input's objects are dropped.
    m_resource_cache.Clear();
    if (stream)
        m_obj_parser = std::make_unique<ObjParser>(this, *stream);
    else
        m_obj_parser.reset();
    m_input = std::move(stream);
}

} // namespace SDF
} // namespace vqz
