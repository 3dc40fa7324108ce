// Helpers of the element tests: PDF objects parsed from text, inside a
// document when they must belong to one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz::PDF::testing {

// The object that `text` spells (direct, owned by the caller).
inline std::unique_ptr<SDF::Obj> ParseObj(SDF::SDFDoc& doc, const std::string& text) {
    auto input = vqz::test::InputOf(text);
    SDF::Parser parser(&doc.GetImpl(), *input);
    parser.GetObj();
    return std::unique_ptr<SDF::Obj>(parser.TakeObj());
}

// The object that `text` spells, added to `doc` as a new indirect object;
// returns its direct object (owned by the document).
inline SDF::Obj* AddObj(SDF::SDFDoc& doc, const std::string& text) {
    return doc.GetImpl().AddObj(ParseObj(doc, text).release())->GetDirectObj();
}

// A new stream of `doc` holding `data`, with the entries of the dictionary
// written in `dict_text`; returns the stream's indirect object.
inline SDF::Obj* MakeStream(SDF::SDFDoc& doc, const std::string& dict_text,
                            const std::string& data) {
    SDF::Indirect* stream =
        doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    auto dict = ParseObj(doc, dict_text);
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
        stream->GetDirectObj()->Put(*it->first, it->second->Clone());
    return stream;
}

// The SDK exception `fn` throws (a default one when it throws none).
inline Common::Exception Thrown(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Common::Exception& e) {
        return e;
    }
    return Common::Exception("", 0, "", "", "no exception", 0);
}

} // namespace vqz::PDF::testing
