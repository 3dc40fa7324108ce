// The public handle of a low-level PDF document. It owns the document object
// (DocImpl) and forwards to it; every object of the document answers GetDoc
// with this handle. The save operations are virtual so that a linearizing
// subclass can replace them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Common/UString.h"
#include "SDF/FileStream.h"

namespace vqz {
namespace Filters {
class Filter;
class FilterReader;
} // namespace Filters
namespace SDF {

class DocImpl;
class Indirect;
class Obj;
// The caller's progress object of a save, passed through to the saving code.
class ProgressMonitor;

class SDFDoc {
public:
    // A new empty document.
    SDFDoc();
    // Opens a document over `input`; with `check_root` a catalog without
    // /Pages sends the open to the rebuild of the cross-reference data.
    SDFDoc(std::unique_ptr<Filters::Filter> input, bool check_root);
    SDFDoc(const SDFDoc&) = delete;
    SDFDoc& operator=(const SDFDoc&) = delete;
    virtual ~SDFDoc();

    // Saves into `output` exactly the bytes of the memory save, through the
    // (virtual) memory save.
    virtual void Save(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                      const char* header = nullptr);
    // The buffer stays owned by the document, which reads from it afterwards.
    virtual void Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
                      ProgressMonitor* progress, const char* header = nullptr);
    virtual void Save(const UString& path, uint32_t flags, ProgressMonitor* progress,
                      const char* header = nullptr);
    // Linearizes the object order before a save; nothing here.
    virtual void LinO() {}

    Indirect* GetObj(uint32_t obj_num);
    // Copies of objects of another document, skipping those in `skip`.
    std::vector<Obj*> ImportObjs(const std::vector<Obj*>& objs, const std::set<Obj*>* skip = nullptr);
    Indirect* CreateIndirectNull();
    // A new indirect stream with an empty dictionary; `chain` (taken over,
    // may be empty) encodes the data.
    Indirect* CreateIndirectStream(const uint8_t* data, size_t size,
                                   std::unique_ptr<Filters::Filter> chain = nullptr);
    Indirect* CreateIndirectStream(Filters::FilterReader& reader,
                                   std::unique_ptr<Filters::Filter> chain = nullptr);
    // Fills `id` with a fresh 16-byte document identifier.
    void GenerateID(uint8_t id[16]);
    Obj* GetPrivateEntry(const char* key);
    void PutPrivateEntry(const char* key, Obj* value);

    DocImpl& GetImpl() { return *mp_doc; }

private:
    DocImpl* mp_doc = nullptr;
    bool m_owns_doc = true;
};

} // namespace SDF
} // namespace vqz
