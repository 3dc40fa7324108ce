// Services of the document: the empty document, the placeholder objects, the
// page-number cache, the temporary store and the input's name and size.
#include <mutex>
#include <sstream>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "SDF/Array.h"
#include "SDF/Date.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SkipPagesCacheIdentifier.h"
#include "SDF/Str.h"

namespace vqz {
namespace SDF {

namespace {

// The version the producer entry of new documents names.
constexpr double kProducerVersion = 6.6042202;

// Guards the one listener that all documents of the process share, both when it is set and when it
// is copied out.
std::mutex& RenameListenerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const UString&, const UString&)>& RenameListener() {
    static std::function<void(const UString&, const UString&)> listener;
    return listener;
}

} // namespace

// The table is still empty here, so the dictionary added first becomes entry 0, the one
// AppendStream fetches as the trailer. Adding the info dictionary before it would swap the two
// numbers.
DocImpl::DocImpl(SDFDoc* owner) : m_owner(owner), m_cache_invalidator(&m_lock), m_is_new(true) {
    MakeUUID();
    m_xref.Reserve(kEmptyDocReserve);
    Indirect* trailer = AddObj(new Dict());
    Indirect* info = AddObj(new Dict());
    trailer->Put(Names::e_Info, info);
    // Entry 0 also heads the list of free numbers: free, generation 65535, with its offset naming
    // the next free number. Offset 0 means the list is empty.
    trailer->SetGenNum(65535);
    trailer->SetOffset(0);
    trailer->SetEntryType(Indirect::e_free);

    // The version as a standard text stream writes it (six significant
    // digits), then a line feed.
    std::ostringstream producer;
    // With six digits, 6.6042202 is written as 6.60422.
    producer << "Veltrax Folian, V" << kProducerVersion << '\n';
    info->Put(Names::e_Producer, new Str(producer.str().c_str()));
    Obj* mod_date = new Str();
    info->Put(Names::e_ModDate, mod_date);
    PDF::Date now;
    now.SetCurrentTime();
    now.Update(mod_date);
    // Cloned only after Update has filled the string, so both dates of a new document are equal.
    info->Put(Names::e_CreationDate, mod_date->Clone());
}

// The caller must hold the table's mutex. Numbers go on after the table and its pending entries:
// with 10 entries and 2 pending, the new one gets 12.
Indirect* DocImpl::AppendPendingLocked(Obj* obj, uint8_t type) {
    std::unique_ptr<Obj> owned(obj);
    const auto num = static_cast<int32_t>(m_xref.Size() + m_xref.PendingSizeLocked());
    // The object is given to the entry at construction, which attaches it
    // without the object-loading lock (taking that lock under the table's
    // mutex would invert the order loading uses).
    auto entry = std::make_unique<Indirect>(this, owned.release(), 0, num, 0, type, false);
    // The entry is released only after the push, so a throwing push still deletes it together with
    // its object.
    m_xref.PushPendingLocked(entry.get());
    return entry.release();
}

Indirect* DocImpl::GetPlaceholderFont() {
    // Held from the test to the append, so two threads cannot make two fonts; AppendPendingLocked
    // relies on this same lock.
    std::lock_guard<std::mutex> lock(m_xref.GetMutex());
    if (!m_placeholder_font) {
        auto font = std::make_unique<Dict>();
        font->PutName(Names::e_Type, Names::e_Font);
        font->PutName(Names::e_Subtype, Names::e_Type1);
        font->PutName(Names::e_BaseFont, Names::e_Helvetica);
        font->PutName(Names::e_Encoding, Names::e_WinAnsiEncoding);
        m_placeholder_font = AppendPendingLocked(font.release(), Indirect::e_free);
    }
    return m_placeholder_font;
}

Indirect* DocImpl::GetPlaceholderPage() {
    std::lock_guard<std::mutex> lock(m_xref.GetMutex());
    if (!m_placeholder_page) {
        auto page = std::make_unique<Dict>();
        page->PutName(Names::e_Type, Names::e_Page);
        // US Letter in points: 8.5 by 11 inches at 72 points an inch.
        page->PutRect(Names::e_MediaBox, 0, 0, 612, 792);
        Obj* resources = page->PutDict(Names::e_Resources);
        Obj* procset = resources->PutArray(Names::e_ProcSet);
        for (Names::NameId name : {Names::e_PDF, Names::e_Text, Names::e_ImageB,
                                   Names::e_ImageC, Names::e_ImageI})
            procset->PushBackName(name);
        m_placeholder_page = AppendPendingLocked(page.release(), Indirect::e_in_use);
    }
    return m_placeholder_page;
}

// Compares identity, not content: a copy of the placeholder page gives false, as do null and any
// object asked about before the page is made.
bool DocImpl::IsPlaceholderPage(const Obj* obj) const {
    return obj && m_placeholder_page && obj == static_cast<const Obj*>(m_placeholder_page);
}

// Numbers start at 1, and 0 means not found. The walk over the page tree is kept between calls and
// advances only as far as the page asked for; pages already passed are answered from the map.
int32_t DocImpl::GetPageNumber(Obj* page) {
    std::lock_guard<std::mutex> lock(m_page_numbers_mutex);
    bool restart = !m_page_numbers_id || !m_page_numbers_id->GetRoot() ||
                   m_cache_invalidator.IsInvalid(m_page_numbers_id.get());
    if (restart) {
        m_page_numbers.clear();
    } else if (auto it = m_page_numbers.find(page); it != m_page_numbers.end()) {
        return it->second;
    }
    Obj* root = GetRoot()->Get(Names::e_Pages)->second;
    if (!root)
        return 0;
    if (restart) {
        auto id = std::make_unique<SkipPagesCacheIdentifier>(root);
        // Moving the unique_ptr does not move the identifier, so the registered address stays
        // good.
        m_cache_invalidator.AddIdentifier(id.get());
        m_page_numbers_id = std::move(id);
    }
    // A tree whose root is itself the page asked for needs no walk.
    if (root == page) {
        m_page_numbers[page] = 1;
        return 1;
    }
    try {
        if (restart) {
            Obj* count = root->FindObj(Names::e_Count);
            const bool has_pages = count && count->IsNumber() && count->GetNumber() != 0;
            const PageWalkFactory factory = GetPageWalkFactory();
            // A missing, non-numeric or zero count passes 0 as the start instead of 1. Without a
            // factory there is no walk, and the loop below is skipped.
            mp_page_walk = factory ? factory(root, has_pages ? 1 : 0) : nullptr;
        }
        while (mp_page_walk && mp_page_walk->GetPageNumber() > 0) {
            Obj* current = mp_page_walk->GetPage();
            const int32_t number = mp_page_walk->GetPageNumber();
            m_page_numbers[current] = number;
            // Advancing before the comparison leaves the walk on the next unseen page. After a
            // first request for page 3, pages 1 to 3 are in the map, and a request for page 5
            // visits only 4 and 5.
            mp_page_walk->Next();
            if (current == page)
                return number;
        }
    } catch (const Common::Exception&) {
        // A tree the walk cannot go through ends the numbering there.
        mp_page_walk.reset();
    }
    return 0;
}

namespace {

// Serialises the making of temporary stores across documents.
std::mutex& TempStoreMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

TempStore* DocImpl::GetTempStore() {
    std::lock_guard<std::mutex> lock(TempStoreMutex());
    // The directory is read only when the store is made, so it must be set before the first call.
    // The document keeps ownership of the store.
    if (!m_temp_store)
        m_temp_store = std::make_unique<TempStore>(kTempStoreBudget, m_temp_store_create_dir);
    return m_temp_store.get();
}

void DocImpl::SetRenameListener(std::function<void(const UString&, const UString&)> listener) {
    std::lock_guard<std::mutex> lock(RenameListenerMutex());
    RenameListener() = std::move(listener);
}

void DocImpl::SetFileName(const UString& path) {
    // The first name given to a document and an unchanged name are not reported as renames.
    if (!(path == m_file_name) && !m_file_name.IsEmpty()) {
        std::function<void(const UString&, const UString&)> listener;
        {
            std::lock_guard<std::mutex> lock(RenameListenerMutex());
            // The listener is copied and called after the lock is released, so it may itself call
            // SetRenameListener without deadlocking.
            listener = RenameListener();
        }
        if (listener)
            listener(m_file_name, path);
    }
    // Assigned last: if the listener throws, the document keeps its old name.
    m_file_name = path;
}

uint64_t DocImpl::GetFileSize() {
    std::unique_ptr<Filters::Filter> clone = CloneInputFilter();
    if (!clone)
        return 0;
    // The size is the position at the end of a clone, so the seek is not made on the document's
    // own input. Without an input the size is 0.
    clone->Seek(0, Filters::Filter::e_end);
    return clone->Tell();
}

} // namespace SDF
} // namespace vqz
