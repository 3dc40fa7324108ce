// A small reader of one classic cross-reference section and its trailer, for
// opening the built-in resource document in tests while the document layer's
// own readers are not available.
#pragma once

#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/Parser.h"
#include "SDF/SDFDocImpl.h"

namespace vqz::test {

class ClassicXRefReader : public SDF::XRefReader {
public:
    void Parse(SDF::DocImpl& doc) override {
        Filters::Filter& input = *doc.GetInput();
        {
            input.Seek(0, Filters::Filter::e_begin);
            SDF::Parser header(&doc, input);
            header.SkipHeader();
        }
        input.Seek(-64, Filters::Filter::e_end);
        std::string tail;
        {
            Filters::FilterReader reader(input);
            for (int c = reader.Get(); c >= 0; c = reader.Get())
                tail += static_cast<char>(c);
        }
        const size_t at = tail.rfind("startxref");
        VQZ_CHECK(at != std::string::npos, "no startxref");
        const uint64_t xref_offset = std::stoull(tail.substr(at + 9));

        input.Seek(static_cast<int64_t>(xref_offset), Filters::Filter::e_begin);
        SDF::Parser parser(&doc, input);
        parser.ReadToken();
        VQZ_CHECK(parser.TokenIs("xref"), "no xref");
        VQZ_CHECK(parser.GetObj() && parser.GetObj(), "no subsection");
        const auto count = static_cast<size_t>(parser.GetStackObj(0)->GetNumber());
        const auto first = static_cast<size_t>(parser.GetStackObj(1)->GetNumber());
        parser.ClearStack();
        SDF::XRefTable& table = doc.GetXRef();
        table.Resize(first + count);
        for (size_t i = 0; i < count; ++i) {
            VQZ_CHECK(parser.GetObj() && parser.GetObj() && !parser.GetObj(), "bad entry");
            const auto gen = static_cast<uint16_t>(parser.GetStackObj(0)->GetNumber());
            const auto offset = static_cast<uint64_t>(parser.GetStackObj(1)->GetNumber());
            parser.ClearStack();
            const bool in_use = parser.TokenIs("n");
            if (in_use && first + i != 0)
                table.At(first + i) = new SDF::Indirect(
                    &doc, nullptr, offset, static_cast<int32_t>(first + i), gen,
                    SDF::Indirect::e_in_use, false);
        }
        parser.ReadToken();
        VQZ_CHECK(parser.TokenIs("trailer"), "no trailer");
        VQZ_CHECK(parser.GetObj(), "no trailer dictionary");
        SDF::Obj* trailer = parser.TakeObj();
        table.At(0) = new SDF::Indirect(&doc, trailer, 0, 0, 0, SDF::Indirect::e_in_use, false);
        doc.SetXRefOffset(xref_offset);
    }
    void Rebuild(SDF::DocImpl&) override { VQZ_THROW("no rebuild in tests"); }
};

} // namespace vqz::test
