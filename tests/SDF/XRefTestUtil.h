// Opening documents from bytes for the cross-reference and object parser
// tests, and reading their objects back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"
#include "ParserTestUtil.h"

namespace vqz::SDF::testing {

// A document over `bytes` through the file readers (no root check).
inline std::unique_ptr<DocImpl> OpenBytes(const std::string& bytes, bool check_root = false) {
    return std::make_unique<DocImpl>(nullptr, InputOf(bytes), check_root);
}

// A reader that leaves the table empty, for driving the parsers by hand.
class NoXRefReader : public XRefReader {
public:
    void Parse(DocImpl&) override {}
    void Rebuild(DocImpl&) override {}
};

inline std::unique_ptr<DocImpl> OpenUnread(const std::string& bytes) {
    static NoXRefReader none;
    return std::make_unique<DocImpl>(nullptr, InputOf(bytes), false, &none);
}

// The whole decoded data of a stream object.
inline std::string StreamText(Obj* stream) {
    auto filter = stream->GetDecodedStream();
    Filters::FilterReader reader(*filter);
    std::string out;
    for (int32_t c; (c = reader.Get()) >= 0;)
        out.push_back(static_cast<char>(c));
    return out;
}

// The number an object (through its entry) holds.
inline double NumberOf(DocImpl& doc, uint32_t num) {
    Indirect* entry = doc.GetObj(num);
    if (!entry) {
        ADD_FAILURE() << "no entry for object " << num;
        return -1;
    }
    return entry->GetNumber();
}

} // namespace vqz::SDF::testing
