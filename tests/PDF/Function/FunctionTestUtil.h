// Function objects for the tests: free-standing dictionaries parsed from
// PDF text and document streams with parsed dictionaries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterTestUtil.h"
#include "PDF/CaughtException.h"
#include "PDF/Function/Function.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include "SDF/SDFDoc.h"

namespace vqz::PDF::testing {

// The object written in `text`, owned by the caller.
inline std::unique_ptr<SDF::Obj> ParseObj(const std::string& text) {
    auto input = vqz::test::InputOf(text);
    SDF::Parser parser(nullptr, *input);
    EXPECT_TRUE(parser.GetObj()) << text;
    return std::unique_ptr<SDF::Obj>(parser.TakeObj());
}

// A new stream of `doc` holding `data`, with the entries of the dictionary
// written in `dict_text`.
inline SDF::Obj* MakeStream(SDF::SDFDoc& doc, const std::string& dict_text,
                            const std::string& data) {
    SDF::Indirect* stream =
        doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    auto dict = ParseObj(dict_text);
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
        stream->GetDirectObj()->Put(*it->first, it->second->Clone());
    return stream;
}

// Evaluates `f` at `in`, answering its n outputs.
inline std::vector<double> EvalAt(const Function& f, std::vector<double> in) {
    std::vector<double> out(f.GetOutputCardinality());
    f.Eval(in.data(), out.data());
    return out;
}

} // namespace vqz::PDF::testing
