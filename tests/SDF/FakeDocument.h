// A small in-memory document for the object-layer tests: an object table of
// Indirects, objects "on disk" made on demand by factories, a recording cache
// invalidator and switches for hexadecimal and encrypted strings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/IObjDocument.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace vqz::SDF::testing {

class RecordingInvalidator : public CacheInvalidator {
public:
    void OnObjModified(Indirect* obj, Obj* changed) override { modified.emplace_back(obj, changed); }
    void OnObjDeleted(Indirect* obj) override { deleted.push_back(obj); }
    std::vector<std::pair<Indirect*, Obj*>> modified;
    std::vector<Indirect*> deleted;
};

class FakeDocument : public IObjDocument {
public:
    ~FakeDocument() override {
        // As the document's table does: loaded objects first, then entries.
        for (auto& e : m_table)
            if (Obj* o = e->GetDirectObj(false)) {
                e->SetObj(nullptr, false);
                delete o;
            }
        m_table.clear();
    }

    // A loaded, dirty object with the next number.
    Indirect* Add(Obj* obj) {
        m_table.push_back(std::make_unique<Indirect>(this, obj, 0, Next(), 0, 1, true));
        m_factories.emplace_back();
        return m_table.back().get();
    }
    // An object not yet loaded, made by `make` when first needed.
    Indirect* AddOnDisk(std::function<Obj*()> make, uint64_t offset = 0) {
        m_table.push_back(std::make_unique<Indirect>(this, nullptr, offset, Next(), 0, 1, false));
        m_factories.push_back(std::move(make));
        return m_table.back().get();
    }
    Indirect* AddFree() {
        m_table.push_back(std::make_unique<Indirect>(this, nullptr, 0, Next(), 65535, 0, false));
        m_factories.emplace_back();
        return m_table.back().get();
    }

    SDFDoc* GetSDFDoc() override { return reinterpret_cast<SDFDoc*>(this); }
    std::recursive_mutex& GetObjMutex() override { return m_mutex; }
    void LoadObj(Indirect& entry) override {
        VQZ_CHECK(entry.IsFree() == false, "Attempt to load a free object");
        ++loads;
        auto& make = m_factories.at(entry.GetObjNum() - 1);
        entry.SetObj(make(), true);
    }
    CacheInvalidator* GetCacheInvalidator() override { return use_invalidator ? &invalidator : nullptr; }
    bool UsesHexStrings() const override { return hex_strings; }
    bool EncryptsStrings() const override { return encrypt_strings; }
    void EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) override {
        for (auto& b : bytes)
            b = static_cast<uint8_t>(b ^ (obj_num + gen_num));
    }

    int loads = 0;
    bool hex_strings = false;
    bool encrypt_strings = false;
    bool use_invalidator = true;
    RecordingInvalidator invalidator;

private:
    int32_t Next() const { return static_cast<int32_t>(m_table.size()) + 1; }

    std::recursive_mutex m_mutex;
    std::vector<std::unique_ptr<Indirect>> m_table;
    std::vector<std::function<Obj*()>> m_factories;
};

// The PDF syntax an object writes.
inline std::string Written(const Obj& obj) {
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter w(out);
    obj.Write(w);
    w.Flush();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
}

} // namespace vqz::SDF::testing
