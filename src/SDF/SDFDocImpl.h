// The low-level PDF document: the object table (entry 0 holds the trailer),
// the input it was read from, the parser that loads objects from it on
// demand, the document locks and the per-document caches.
//
// A document is made empty (with its trailer and information dictionary) or
// over an input filter, whose cross-reference data an XRefReader reads into
// the table; when that fails, the reader rebuilds the table by scanning the
// input. Objects load lazily through the object parser.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Common/RecursiveSharedMutex.h"
#include "Common/UString.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/DocIssueLog.h"
#include "SDF/FileStream.h"
#include "SDF/IObjDocument.h"
#include "SDF/PageWalk.h"
#include "SDF/PendingSignatures.h"
#include "SDF/SecurityHandler.h"
#include "SDF/SharedResourceCache.h"
#include "SDF/TempFile.h"
#include "SDF/TempStore.h"
#include "SDF/XRefTable.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {

class DocImpl;
class ImportObjClonerSet;
class ObjParser;
class ProgressMonitor;
class SkipPagesCacheIdentifier;

// Reads the cross-reference data of a document's input into its table.
class XRefReader {
public:
    virtual ~XRefReader() = default;
    // From "startxref" back through /Prev; fills the table and the trailer
    // (entry 0). Any SDK exception sends the open to Rebuild.
    virtual void Parse(DocImpl& doc) = 0;
    // Scans the whole input for objects and trailers.
    virtual void Rebuild(DocImpl& doc) = 0;
};

// The reader documents use unless given another one.
XRefReader& DefaultXRefReader();

class DocImpl final : public IObjDocument, public IStreamDocument {
public:
    // Bytes of the initial buffer a non-seekable input is copied into.
    static constexpr uint64_t kNonSeekableCopyBuffer = 20000;
    // Entries reserved for a new empty document.
    static constexpr size_t kEmptyDocReserve = 256;
    // Byte budget of the document's temporary store (512 MiB).
    static constexpr uint64_t kTempStoreBudget = 536870912;

    // A new empty document: trailer (entry 0) and information dictionary
    // (entry 1) with producer and dates.
    explicit DocImpl(SDFDoc* owner);
    // Opens a document over `input` (copied into memory first when it cannot
    // seek). With `check_root` a trailer whose /Root has no /Pages sends the
    // open to the rebuild. `xref_reader` (not owned) defaults to
    // DefaultXRefReader().
    DocImpl(SDFDoc* owner, std::unique_ptr<Filters::Filter> input, bool check_root,
            XRefReader* xref_reader = nullptr);
    DocImpl(const DocImpl&) = delete;
    DocImpl& operator=(const DocImpl&) = delete;
    ~DocImpl() override;

    // What objects need of their document.
    SDFDoc* GetSDFDoc() override { return m_owner; }
    std::recursive_mutex& GetObjMutex() override { return m_mutex; }
    // Loads an entry's object through the object parser.
    void LoadObj(Indirect& obj) override;
    Indirect* AddObj(Obj* obj) override;
    CacheInvalidator* GetCacheInvalidator() override { return &m_cache_invalidator; }
    SharedResourceCache* GetSharedResourceCache() override { return &m_resource_cache; }
    bool UsesHexStrings() const override { return m_hex_strings; }
    // True while the document has a security handler (strings are written
    // encrypted with it).
    bool EncryptsStrings() const override;
    void EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) override;

    // The trailer's /Root; throws "Doc root not found" without one.
    Obj* GetRoot();
    // The trailer dictionary, or null when the table is empty.
    Obj* GetTrailer();
    // The entry of an object number; entry 0 for 0; null for a number beyond
    // the table or an empty slot (a reference to it stands for null). Throws
    // "Corrupt PDF" when the table is empty.
    Indirect* GetObj(uint32_t obj_num);
    // Frees an entry: its object is deleted and its number heads the free
    // list (reused last-in, first-out by AddObj).
    void FreeObj(Indirect* obj);
    // Exchanges the contents of two in-use objects; numbers and generations
    // stay.
    void Swap(uint32_t a, uint32_t b);
    // Exchanges the table positions of two entries (both below GetXRefSize).
    void SwapObjNums(uint32_t a, uint32_t b);
    void ClearMarks();
    uint64_t GetXRefSize() const { return m_xref.Size(); }
    bool IsModified() const;

    // The trailer's /Encrypt: the dictionary, its /Filter name, /V (0 by
    // default) and /Length (40 by default). False when there is none or it
    // is not a dictionary.
    bool GetDocSecHdlrInfo(Obj*& encrypt_dict, std::string& filter, int32_t& v,
                           int32_t& length);
    // True when the document is not encrypted or a handler made through the
    // security manager was authorised and installed. `silent` admits only the
    // default standard handler.
    bool InitSecurityHandler(bool silent);
    // As above with the standard handler, without a password (the placeholder
    // password) or with one; a document with another filter raises "Not a
    // standard security handler. ...".
    bool InitStdSecurityHandler();
    bool InitStdSecurityHandler(const UString& password);
    // Initialises and authorises `handler` (taken over) and installs it;
    // false (handler deleted) when that fails.
    bool InitStdSecurityHandlerInternal(std::unique_ptr<SecurityHandler> handler, Obj* encrypt_dict);

    // After a save: the reading handler becomes a copy of the current one;
    // with no current handler it is dropped.
    void ResetReadSecurityHandler();
    // The handler that decrypts what is read from the input, and the one that
    // encrypts what is written; null when the document is not encrypted.
    SecurityHandler* GetReadSecurityHandler() const override { return m_read_sec_hdlr.get(); }
    SecurityHandler* GetSecurityHandler() const override { return m_sec_hdlr.get(); }

    // A reader over the document's temporary file as written so far, and an
    // output filter over it (the file is made on first use).
    std::unique_ptr<Filters::Filter> GetTempFileReader() override;
    // The file that holds the data of new and refilled streams.
    TempFile& GetTempFile() { return m_temp_file; }
    const TempFile& GetTempFile() const { return m_temp_file; }
    std::unique_ptr<Filters::Filter> GetTempFileWriter() override;
    // Whether stream data read from the input is decrypted, and whether data
    // written is encrypted.
    bool HasReadSecurityHandler() const override { return m_read_sec_hdlr != nullptr; }
    bool HasSecurityHandler() const override { return m_sec_hdlr != nullptr; }
    uint64_t GetNoStreamEndFrom() const override { return m_no_stream_end_from; }
    void SetNoStreamEndFrom(uint64_t pos) override { m_no_stream_end_from = pos; }

    // A new independent reader over the input, or null without input.
    std::unique_ptr<Filters::Filter> CloneInputFilter() override;
    // Rebuilds the table by scanning the input.
    void RebuildXRef();
    // Rebuilds a table from a scan of the input on the side and takes from
    // it the places of the objects not loaded yet; loaded objects and the
    // trailer stay, and so does the table size unless `grow`. Used once when
    // an object's offset turns out wrong.
    void MergeRebuiltXRef(bool grow = false);
    // The rebuild met an object stream it could not read (an encrypted one,
    // before the document's handler exists).
    void NoteUnreadObjectStream() { m_obj_streams_unread = true; }
    // Makes `input` (absent, or a seekable input) the document's input, with
    // a new object parser over it.
    void ReOpen(std::unique_ptr<Filters::Filter> input);
    // Saves through the saver of the saving layer (SDF/DocSaver.h).
    void Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
              ProgressMonitor* progress = nullptr, const char* header = nullptr);
    void Save(const UString& path, uint32_t flags, ProgressMonitor* progress = nullptr,
              const char* header = nullptr);
    // The signature dictionaries signed when the document is saved.
    PendingSignatures& GetPendingSignatures() { return m_pending_signatures; }

    // Import from another document (a deep copy of everything reachable;
    // each indirect object once, cycles included; stream data as encoded
    // bytes). ImportObj copies one object into a new indirect object.
    // ImportObjs copies objects of one document that share one copy of what
    // they have in common, leaving out the objects of `skip` (references to
    // them are dropped; skipped objects of this document stay as they are);
    // the copies come in input order.
    Indirect* ImportObj(Obj* obj);
    std::vector<Obj*> ImportObjs(const std::vector<Obj*>& obj_list,
                                 const std::set<Obj*>* skip = nullptr);

    // Services.
    Indirect* GetPlaceholderFont();
    Indirect* GetPlaceholderPage();
    // Whether `obj` is the placeholder page standing for a page object that
    // is missing or cannot be read; never makes the placeholder.
    bool IsPlaceholderPage(const Obj* obj) const;
    // Whether the object table was rebuilt from a scan of the input: when
    // the document was opened, or later when an object was not where the
    // table said.
    bool IsXRefRepaired() const { return m_xref_rebuilt || m_lookup_rebuilt; }
    // 1-based number of a page in the page tree, 0 when it is not a page of
    // this document. Throws when the catalog has no /Pages.
    int32_t GetPageNumber(Obj* page);
    // The document's temporary store, made on first use (with
    // kTempStoreBudget, its folder created at once) and deleted with the
    // document.
    TempStore* GetTempStore();
    void SetFileName(const UString& path);
    const UString& GetFileName() const { return m_file_name; }
    uint64_t GetFileSize();
    // Called with (old path, new path) when a stored path changes; the
    // recently-used bitmap cache installs it. Process-wide.
    static void SetRenameListener(std::function<void(const UString&, const UString&)> listener);

    // State read and set by the cross-reference readers and the layers above.
    XRefTable& GetXRef() { return m_xref; }
    Filters::Filter* GetInput() { return m_input.get(); }
    ObjParser* GetObjParser() { return m_obj_parser.get(); }
    Common::RecursiveSharedMutex& GetDocLock() { return m_lock; }
    int32_t& ExclusiveLocks() { return m_exclusive_locks; }
    const std::string& GetHeader() const { return m_header; }
    void SetHeader(std::string header) { m_header = std::move(header); }
    int32_t GetFirstObjNum() const { return m_first_obj_num; }
    void SetFirstObjNum(int32_t n) { m_first_obj_num = n; }
    uint64_t GetXRefOffset() const { return m_xref_offset; }
    void SetXRefOffset(uint64_t offset) { m_xref_offset = offset; }
    bool UsesXRefStream() const { return m_uses_xref_stream; }
    void SetUsesXRefStream(bool on) { m_uses_xref_stream = on; }
    bool IsXRefRebuilt() const { return m_xref_rebuilt; }
    void SetXRefRebuilt(bool on) { m_xref_rebuilt = on; }
    bool IsNew() const { return m_is_new; }
    bool EncryptStringsFlag() const { return m_encrypt_strings; }
    // Objects packed into an object stream are written with their strings in
    // clear (the stream is encrypted as a whole); a save clears this meanwhile.
    void SetEncryptStringsFlag(bool on) { m_encrypt_strings = on; }
    // A save takes the handler that encrypts what is written out for the
    // parts that stay in clear (the encryption dictionary, the trailer, the
    // cross-reference stream) and puts it back afterwards.
    std::unique_ptr<SecurityHandler> DetachSecurityHandler() { return std::move(m_sec_hdlr); }
    void AttachSecurityHandler(std::unique_ptr<SecurityHandler> handler) {
        m_sec_hdlr = std::move(handler);
    }
    // The flags of the last save that failed after the document was moved to
    // its output (0 normally).
    uint32_t GetFailedSaveFlags() const { return m_failed_save_flags; }
    void SetFailedSaveFlags(uint32_t flags) { m_failed_save_flags = flags; }
    void SetHexStrings(bool on) { m_hex_strings = on; }
    const std::array<uint8_t, 16>& GetUUID() const { return m_uuid; }
    // The log of problems met while reading content (off by default).
    DocIssueLog& GetIssueLog() { return m_issue_log; }
    // Images to re-encode with JBIG2 at the next save, which consumes the
    // lists: image streams by object number in marking order, and for some
    // of them an object holding another encoding of the same image (the
    // shorter of the two is kept). Images of one batch share a symbol
    // dictionary; the threshold is how alike shapes must be to share one.
    void MarkForJBIG2(uint32_t image_num, uint32_t alternate_num = 0);
    std::vector<uint32_t>& JBIG2Images() { return m_jbig2_images; }
    std::map<uint32_t, uint32_t>& JBIG2Alternates() { return m_jbig2_alternates; }
    int32_t GetJBIG2PagesPerDict() const { return m_jbig2_pages_per_dict; }
    void SetJBIG2PagesPerDict(int32_t n) { m_jbig2_pages_per_dict = n; }
    double GetJBIG2Threshold() const { return m_jbig2_threshold; }
    void SetJBIG2Threshold(double t) { m_jbig2_threshold = t; }
    // How far the document may be repaired in place while it is read (0 as
    // opened: nothing is rewritten).
    int32_t GetRepairLevel() const { return m_repair_level; }
    void SetRepairLevel(int32_t level) { m_repair_level = level; }
    // Whether content the element writer generates into the document (such
    // as annotation appearances) is compressed; true unless turned off. A
    // scratch document, whose generated content is drawn and then dropped
    // and never saved, keeps it plain: compressing it only to decompress it
    // again for drawing costs more than the rest of generating it.
    bool CompressesGeneratedContent() const { return m_compress_generated; }
    void SetCompressGeneratedContent(bool on) { m_compress_generated = on; }

private:
    Indirect* MakeGapEntry(uint32_t obj_num);
    // Completes a rebuilt table once its objects read as they are meant to
    // (at once, or for an encrypted document once its handler is
    // installed): the object streams the scan could not read are read, and
    // a trailer without /Root gets the catalog found among the objects.
    // Until then nothing is loaded, so no object keeps strings that were
    // not decrypted.
    void RepairAfterRebuild();
    void MakeUUID();
    // The default standard handler, with the placeholder password when
    // `password` is null.
    bool InitStdSecurityHandler(const UString* password);
    // `handler` becomes the current handler and a clone of it the reading one.
    void InstallSecurityHandler(std::unique_ptr<SecurityHandler> handler);
    // A new entry after all others (pending), holding `obj`; the caller holds
    // the table's mutex.
    Indirect* AppendPendingLocked(Obj* obj, uint8_t type);
    // The copies of ImportObjs, all made with one cloner.
    std::vector<Obj*> ImportObjHelper(const std::vector<Obj*>& obj_list,
                                      ImportObjClonerSet& cloner, IObjDocument* src_doc);
    // The entry of object 0 (the trailer entry), or null.
    Indirect* TrailerEntry();

    SDFDoc* m_owner;
    // Declared before the object table: outlives the streams that refer to it.
    TempFile m_temp_file;
    std::unique_ptr<TempStore> m_temp_store;
    bool m_temp_store_create_dir = true;
    bool m_compress_generated = true;
    bool m_uses_xref_stream = false;
    UString m_file_name;
    bool m_encrypt_strings = true;
    std::array<uint8_t, 16> m_uuid{};
    DocIssueLog m_issue_log;
    int32_t m_repair_level = 0;
    bool m_xref_rebuilt = false;
    // Whether a wrong offset already led to MergeRebuiltXRef.
    bool m_lookup_rebuilt = false;
    // While the document opens, damage found leads to the whole rebuild.
    bool m_opening = false;
    bool m_obj_streams_unread = false;
    CacheInvalidator m_cache_invalidator;
    std::recursive_mutex m_mutex;
    Common::RecursiveSharedMutex m_lock;
    bool m_is_new = false;
    XRefTable m_xref;
    uint64_t m_xref_offset = 0;
    std::unique_ptr<Filters::Filter> m_input;
    std::unique_ptr<ObjParser> m_obj_parser;
    std::unique_ptr<SecurityHandler> m_read_sec_hdlr;
    std::unique_ptr<SecurityHandler> m_sec_hdlr;
    std::string m_header;
    int32_t m_first_obj_num = 0;
    bool m_hex_strings = false;
    uint32_t m_failed_save_flags = 0;
    SharedResourceCache m_resource_cache;
    int32_t m_exclusive_locks = 0;
    std::atomic<uint64_t> m_no_stream_end_from{UINT64_MAX};
    PendingSignatures m_pending_signatures;
    std::vector<uint32_t> m_jbig2_images;
    std::map<uint32_t, uint32_t> m_jbig2_alternates;
    int32_t m_jbig2_pages_per_dict = 1;
    double m_jbig2_threshold = 0.85;

    // Placeholders, guarded by the table's mutex.
    Indirect* m_placeholder_font = nullptr;
    Indirect* m_placeholder_page = nullptr;
    // The page-number cache, guarded by m_page_numbers_mutex.
    std::map<Obj*, int32_t> m_page_numbers;
    std::unique_ptr<SkipPagesCacheIdentifier> m_page_numbers_id;
    std::mutex m_page_numbers_mutex;
    std::unique_ptr<PageWalk> mp_page_walk;
};

} // namespace SDF
} // namespace vqz
