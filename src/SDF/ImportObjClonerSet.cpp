#include "SDF/ImportObjClonerSet.h"

#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjDocument.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

ImportObjClonerSet::ImportObjClonerSet(DocImpl& target, const std::set<Obj*>* skip)
    : mp_target(&target), mp_skip(skip) {}

bool ImportObjClonerSet::IsSkipped(Obj* obj) { return mp_skip && mp_skip->count(obj) > 0; }

Obj* ImportObjClonerSet::Clone(Obj* obj) {
    if (!obj)
        return nullptr;
    if (IsSkipped(obj))
        return DocumentOf(obj) == mp_target ? obj : nullptr;
    if (obj->IsIndirect())
        return CloneIndirect(*static_cast<Indirect*>(obj));
    if (!obj->IsContainer())
        return obj->Clone();
    if (obj->IsArray()) {
        auto copy = std::make_unique<Array>(obj->Size());
        for (size_t i = 0, n = obj->Size(); i < n; ++i)
            if (Obj* item = Clone(obj->GetAt(i)))
                copy->PushBack(item);
        return copy.release();
    }
    if (obj->IsDict()) {
        auto copy = std::make_unique<Dict>();
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it)
            if (Obj* value = Clone(it->second))
                copy->Put(*it->first, value);
        return copy.release();
    }
    if (obj->IsStream())
        return CloneStream(*obj);
    return nullptr;
}

Indirect* ImportObjClonerSet::CloneIndirect(Indirect& obj) {
    auto done = m_imported.find(obj.GetObjNum());
    if (done != m_imported.end())
        return done->second;
    Indirect* entry;
    if (obj.IsFree()) {
        entry = mp_target->AddObj(new Null());
    } else if (obj.IsStream()) {
        entry = NewTargetStream(obj);
        PushPending(*entry);
    } else {
        entry = mp_target->AddObj(nullptr);
        PushPending(*entry);
    }
    m_imported[obj.GetObjNum()] = entry;
    m_sources[entry] = &obj;
    return entry;
}

Obj* ImportObjClonerSet::CloneStream(Obj& stream) {
    // The target stream was made when the reference to it was first met;
    // here its dictionary is filled in. A stream that is not the object of
    // an indirect object of its own has no such target stream.
    Indirect* owner = stream.GetOwner();
    auto made = owner ? m_imported.find(owner->GetObjNum()) : m_imported.end();
    Obj* target = made == m_imported.end() ? nullptr : made->second->GetDirectObj(false);
    VQZ_CHECK(target && target->IsStream() && owner->GetDirectObj(false) == &stream,
              "A stream can only be imported as an indirect object of its own");
    for (auto it = stream.DictBegin(); it != stream.DictEnd(); ++it) {
        if (std::strcmp(it->first->GetName(), "Length") == 0)
            continue;
        if (Obj* value = Clone(it->second))
            target->Put(*it->first, value);
    }
    return target;
}

void ImportObjClonerSet::PushPending(Indirect& entry) {
    entry.SetOffset(m_pending);
    m_pending = entry.GetObjNum();
}

void ImportObjClonerSet::Drain() {
    while (m_pending != 0) {
        Indirect* entry = mp_target->GetObj(m_pending);
        m_pending = static_cast<uint32_t>(entry->GetOffset());
        Obj* source = m_sources.at(entry)->GetDirectObj(true);
        Obj* copy = Clone(source);
        // A left-out object still leaves a well-formed entry: a null object
        // rather than an entry with nothing to load.
        entry->SetObj(copy ? copy : new Null(), true);
        entry->SetOffset(0);
    }
}

Indirect* ImportObjClonerSet::NewTargetStream(Obj& source) {
    // The data as stored (still encoded), decrypted when the source is
    // encrypted; the target writes it as it is.
    std::unique_ptr<Filters::Filter> raw = source.GetDirectObj(true)->GetRawStream(true);
    Filters::FilterReader reader(*raw);
    return FileStream::CreateIndirectHelper(*mp_target, &reader, nullptr, 0, nullptr, new Dict(),
                                            nullptr);
}

} // namespace SDF
} // namespace vqz
