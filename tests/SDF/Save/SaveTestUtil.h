// Helpers of the saving tests: opening documents from bytes, saving them into
// memory, checking the output with qpdf and comparing the objects of two
// documents.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/MarkReferencedVst.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/SDFLinarDoc.h"
#include "SDF/Save/SaveFlags.h"
#include "SDF/Stream.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"

namespace vqz::SDF::testing {

// A document over `bytes`, opened with `password` when it is not empty.
inline std::unique_ptr<SDFDoc> Open(const std::string& bytes, const std::string& password = "") {
    std::unique_ptr<SDFDoc> doc = std::make_unique<SDFLinarDoc>(test::InputOf(bytes), false);
    if (!password.empty()) {
        EXPECT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString(password.c_str())));
    }
    return doc;
}

// Catalog 1 refers to object 5 (when `reachable`), whose header is damaged
// so that it cannot be loaded; page 3 draws stream 4 of `content`.
inline std::string UnloadableObjectFile(bool reachable, const std::string& content) {
    test::PdfBuilder b;
    b.AddObject(std::string("<< /Type /Catalog /Pages 2 0 R") + (reachable ? " /Broken 5 0 R" : "") +
                " >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.AddStream("", content);
    b.AddObject("<< /Lost (value) >>");
    b.SetTrailer("/Root", test::PdfBuilder::Ref(1));
    const test::PdfFile file = b.Build();
    std::string bytes = file.bytes;
    bytes.replace(file.Offset(5), 7, "5 0 xbj");
    return bytes;
}

// Saves `doc` into memory; the bytes returned.
inline std::string Save(SDFDoc& doc, uint32_t flags, const char* header = "%PDF-1.7") {
    const uint8_t* buf = nullptr;
    size_t size = 0;
    SaveToMemory(doc.GetImpl(), flags, nullptr, header, buf, size);
    return std::string(reinterpret_cast<const char*>(buf), size);
}

// Marks the catalog changed: a document without changes saved with flags 0
// is copied byte for byte.
inline void Touch(SDFDoc& doc) { doc.GetImpl().GetRoot()->SetDirty(true); }

// qpdf --check finds neither errors nor warnings.
inline void ExpectQpdfClean(const std::string& bytes, const std::string& password = "") {
    const test::QpdfResult result = test::QpdfCheck(bytes, password);
    EXPECT_EQ(result.exit_code, 0) << result.output;
}

inline std::string StringOf(const Obj* str) {
    return str->Size() ? std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size())
                       : std::string();
}

inline bool IsStreamOfType(Obj* obj, const char* type) {
    if (!obj->IsStream())
        return false;
    Obj* value = obj->FindObj(Names::e_Type);
    return value && value->IsName() && std::strcmp(value->GetName(), type) == 0;
}

// A stream's decoded data, or its raw data when a filter cannot decode it.
inline std::string StreamData(Obj* stream) {
    try {
        return test::ReadAll(*stream->GetDecodedStream());
    } catch (const Common::Exception&) {
        return "raw:" + test::ReadAll(*stream->GetRawStream(true));
    }
}

// PDF syntax of an object (of a stream, its dictionary and data), for
// failure messages.
inline std::string Text(Obj* obj) {
    Filters::MemoryFilter out(256, false);
    {
        Filters::FilterWriter writer(out);
        (obj->IsStream() ? static_cast<Obj*>(static_cast<Stream*>(obj)->GetStreamDict()) : obj)
            ->Write(writer);
        writer.FlushAll();
    }
    std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
    if (!obj->IsStream())
        return text;
    const std::string data = StreamData(obj);
    return text + " stream of " + std::to_string(data.size()) + " bytes: " + data.substr(0, 100);
}

// The same value, with references compared by object number and streams by
// their dictionary (without /Length) and decoded data.
inline bool SameValue(Obj* a, Obj* b) {
    if (a->IsIndirect() || b->IsIndirect())
        return a->IsIndirect() && b->IsIndirect() && a->GetObjNum() == b->GetObjNum();
    if (a->GetType() != b->GetType())
        return false;
    switch (a->GetType()) {
    case Obj::e_string:
        return StringOf(a) == StringOf(b);
    case Obj::e_array:
        if (a->Size() != b->Size())
            return false;
        for (size_t i = 0; i < a->Size(); ++i)
            if (!SameValue(a->GetAt(i), b->GetAt(i)))
                return false;
        return true;
    case Obj::e_dict:
    case Obj::e_stream: {
        // Entries in key order; a stream's /Length may differ.
        auto entries = [](Obj* d) {
            std::vector<std::pair<std::string, Obj*>> list;
            for (auto it = d->DictBegin(); it != d->DictEnd(); ++it)
                if (!d->IsStream() || std::strcmp(it->first->GetName(), "Length") != 0)
                    list.emplace_back(it->first->GetName(), it->second);
            return list;
        };
        const auto ea = entries(a), eb = entries(b);
        if (ea.size() != eb.size())
            return false;
        for (size_t i = 0; i < ea.size(); ++i)
            if (ea[i].first != eb[i].first || !SameValue(ea[i].second, eb[i].second))
                return false;
        return !a->IsStream() || StreamData(a) == StreamData(b);
    }
    case Obj::e_number: {
        // Exactly, except where the number writer gives up precision: six
        // significant digits from 10^38 on, and 0 below 10^-38.
        const double x = a->GetNumber(), y = b->GetNumber();
        if (std::abs(x) >= 1e38 || std::abs(x) < 1e-38)
            return std::abs(x - y) <= 1e-5 * std::max(1.0, std::abs(x));
        return x == y;
    }
    default:
        return a->IsEqualValue(b);
    }
}

// Every object of `before` that loads (object and cross-reference streams
// aside, and the numbers in `dropped`) is in `after` with the same value.
inline void ExpectSameObjects(DocImpl& before, DocImpl& after,
                              const std::vector<uint32_t>& dropped = {}) {
    for (uint32_t num = 1; num < before.GetXRefSize(); ++num) {
        Indirect* entry = before.GetObj(num);
        if (!entry || entry->IsFree())
            continue;
        Obj* obj = nullptr;
        try {
            obj = entry->GetObj();
        } catch (const Common::Exception&) {
            continue;
        }
        if (IsStreamOfType(obj, "ObjStm") || IsStreamOfType(obj, "XRef"))
            continue;
        if (std::find(dropped.begin(), dropped.end(), num) != dropped.end())
            continue;
        SCOPED_TRACE("object " + std::to_string(num));
        Indirect* saved = after.GetObj(num);
        ASSERT_TRUE(saved && !saved->IsFree());
        EXPECT_TRUE(SameValue(obj, saved->GetObj()))
            << "before: " << Text(obj) << "\nafter:  " << Text(saved->GetObj());
    }
    for (Names::NameId key : {Names::e_Root, Names::e_Info}) {
        Obj* a = before.GetTrailer()->FindObj(key);
        Obj* b = after.GetTrailer()->FindObj(key);
        EXPECT_EQ(a != nullptr, b != nullptr);
        if (a && b) {
            EXPECT_TRUE(SameValue(a, b));
        }
    }
}

// The numbers of the in-use objects that cannot be reached from the trailer.
inline std::vector<uint32_t> Unreachable(DocImpl& doc) {
    MarkReferenced(doc, false, nullptr);
    std::vector<uint32_t> nums;
    for (uint32_t num = 1; num < doc.GetXRefSize(); ++num)
        if (Indirect* entry = doc.GetObj(num); entry && !entry->IsFree() && !entry->IsMarked())
            nums.push_back(num);
    return nums;
}

// The original bytes and the saved bytes hold the same objects.
inline void ExpectSameObjects(const std::string& original, const std::string& saved,
                              const std::string& password = "") {
    auto before = Open(original, password);
    auto after = Open(saved, password);
    EXPECT_FALSE(after->GetImpl().IsXRefRebuilt());
    ExpectSameObjects(before->GetImpl(), after->GetImpl());
}

// Page 1 of `bytes` as pdftoppm draws it at `dpi` (PPM bytes).
inline std::string DrawnByPdftoppm(const std::string& bytes, int dpi) {
    const test::QpdfResult drawn =
        test::RunOnPdfBytes("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1", bytes);
    EXPECT_EQ(drawn.exit_code, 0) << drawn.output.substr(0, 200);
    return drawn.output;
}

} // namespace vqz::SDF::testing
