// A small reader for tests of one classic cross-reference section, its
// trailer and the objects it lists, used to open the built-in resource
// document while the document layer's own readers are not available. Every
// object is parsed at once (references resolve to the table's entries);
// stream data is read through file streams at the offsets found after
// "stream".
#pragma once

#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Parser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/FileStream.h"

namespace vqz::test {

// Loads a document in two passes over its input. The first reads the table found through the last
// "startxref" and makes an empty entry for each object in use; the second seeks to each recorded
// offset, parses the object there and puts it into its entry. Entries have to exist before any
// object is parsed, because RefParser turns references into pointers to them, including references
// to objects not parsed yet. Parse keeps the message of a failure so that Rebuild, which always
// throws, can repeat it.
class ClassicXRefReader : public SDF::XRefReader {
public:
    void Parse(SDF::DocImpl& doc) override {
        try {
            ParseAll(doc);
        } catch (const Common::Exception& e) {
            m_error = e.GetMessage();
            throw;
        }
    }
    void Rebuild(SDF::DocImpl&) override {
        VQZ_THROW("No rebuild in tests; reading the table failed: %s", m_error.c_str());
    }

private:
    // Turns "num gen R" inside containers into the table's entry.
    class RefParser : public SDF::Parser {
    public:
        using SDF::Parser::Parser;
        // Returning false leaves every other token unhandled here.
        bool ContainerOperator(const char* token) override {
            if (std::string(token) != "R")
                return false;
            // For "12 0 R" the generation 0 is on top and 12 lies one below it. The number is read
            // before both are popped, and the generation plays no part in the lookup.
            const auto num = static_cast<uint32_t>(GetStackObj(1)->GetNumber());
            PopObj();
            PopObj();
            SDF::Indirect* entry = GetDocImpl()->GetObj(num);
            VQZ_CHECK(entry, "Reference to a missing object %u", num);
            PushObj(entry);
            return true;
        }
    };

    // Reads one number and empties the stack, so successive calls walk through a row. A double
    // holds whole offsets exactly up to 2^53.
    static double Number(SDF::Parser& parser) {
        VQZ_CHECK(parser.GetObj(), "A number is missing");
        const double value = parser.GetStackObj()->GetNumber();
        parser.ClearStack();
        return value;
    }

    void ParseAll(SDF::DocImpl& doc) {
        Filters::Filter& input = *doc.GetInput();
        input.Seek(0, Filters::Filter::e_begin);
        {
            SDF::Parser header(&doc, input);
            header.SkipHeader();
        }
        // Back to the start, so that an index into `bytes` equals a file offset; the search for
        // stream data relies on that.
        input.Seek(0, Filters::Filter::e_begin);
        std::string bytes;
        {
            Filters::FilterReader reader(input);
            for (int c = reader.Get(); c >= 0; c = reader.Get())
                bytes += static_cast<char>(c);
        }
        const size_t at = bytes.rfind("startxref");
        VQZ_CHECK(at != std::string::npos, "No startxref");
        // 9 is the length of "startxref". stoull skips the line break and stops after the digits,
        // so "startxref\n1234\n%%EOF" gives 1234.
        const uint64_t xref_offset = std::stoull(bytes.substr(at + 9));

        input.Seek(static_cast<int64_t>(xref_offset), Filters::Filter::e_begin);
        std::vector<uint64_t> offsets;
        {
            RefParser parser(&doc, input);
            parser.ReadToken();
            VQZ_CHECK(parser.TokenIs("xref"), "No xref");
            const auto first = static_cast<size_t>(Number(parser));
            const auto count = static_cast<size_t>(Number(parser));
            VQZ_CHECK(first == 0, "One section from object 0 expected");
            SDF::XRefTable& table = doc.GetXRef();
            table.Resize(count);
            // Offset 0 marks a slot to be skipped by the second pass; free rows keep it.
            offsets.assign(count, 0);
            for (size_t i = 0; i < count; ++i) {
                const auto offset = static_cast<uint64_t>(Number(parser));
                const auto gen = static_cast<uint16_t>(Number(parser));
                parser.ReadToken();
                // Row 0 is left out even if marked in use, since slot 0 is kept for the trailer.
                if (i != 0 && parser.TokenIs("n")) {
                    offsets[i] = offset;
                    table.At(i) = new SDF::Indirect(&doc, nullptr, offset, static_cast<int32_t>(i),
                                                    gen, SDF::Indirect::e_in_use, false);
                }
            }
            parser.ReadToken();
            VQZ_CHECK(parser.TokenIs("trailer"), "No trailer");
            VQZ_CHECK(parser.GetObj(), "No trailer dictionary");
            // The trailer dictionary becomes entry 0's object. Its own references resolve because
            // the loop above has already made the entries.
            table.At(0) = new SDF::Indirect(&doc, parser.TakeObj(), 0, 0, 0,
                                            SDF::Indirect::e_in_use, false);
        }
        for (size_t i = 1; i < offsets.size(); ++i) {
            if (offsets[i] == 0)
                continue;
            input.Seek(static_cast<int64_t>(offsets[i]), Filters::Filter::e_begin);
            RefParser parser(&doc, input);
            Number(parser);
            Number(parser);
            // "obj" is a keyword, not an object, so GetObj has to fail here and leave it as the
            // current token.
            VQZ_CHECK(!parser.GetObj() && parser.TokenIs("obj"), "No obj keyword");
            VQZ_CHECK(parser.GetObj(), "No object");
            // Owns the object until its entry takes it, so a throw in between does not leak it.
            std::unique_ptr<SDF::Obj> obj(parser.TakeObj());
            parser.ReadToken();
            if (parser.TokenIs("stream")) {
                // Searching from the object's own offset avoids finding an earlier object's data.
                // The 7 added below is the length of "stream\n".
                const size_t data = bytes.find("stream\n", offsets[i]);
                VQZ_CHECK(data != std::string::npos, "No stream data");
                // The new stream takes over the dictionary parsed just before the keyword and
                // replaces it as the entry's object.
                obj = std::make_unique<SDF::FileStream>(static_cast<SDF::Dict*>(obj.release()),
                                                        static_cast<int64_t>(data + 7),
                                                        static_cast<uint32_t>(i), 0, false);
            }
            doc.GetXRef().At(i)->SetObj(obj.release(), true);
        }
        // Reached only when every object was read; a failure leaves the offset unset.
        doc.SetXRefOffset(xref_offset);
    }

    std::string m_error;
};

} // namespace vqz::test
