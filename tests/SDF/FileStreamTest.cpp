/*
 * Checks how a stream object finds, decodes, replaces and writes its data. Parsed() lays a body
 * into an in-memory input and registers a stream at its offset; reading that stream settles
 * /Length and opens the bytes through the document's input filter. New data takes the other path:
 * CreateIndirectHelper and SetStreamData append it to the document's temporary file, through an
 * encoding chain if one is given. Writing then moves the stream to the output. StreamDocument
 * supplies the input, the temporary file and the security switches, and HexEncode gives the chains
 * a second filter beside Flate.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/SystemTempPath.h"
#include "Filters/BufFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/NameIds.h"
#include "SDF/Number.h"
#include "SDF/TempFile.h"
#include "SDF/FakeDocument.h"
#include "Filters/DecoderTestUtil.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/PrivateTempDir.h"
#include "support/TestFiles.h"

namespace vqz::SDF {
namespace {

using testing::FakeDocument;
using testing::Written;

// A document with an input held in memory and a temporary file.
class StreamDocument : public FakeDocument, public IStreamDocument {
public:
    std::unique_ptr<Filters::Filter> CloneInputFilter() override {
        return std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::unique_ptr<Filters::Filter> GetTempFileReader() override { return temp.GetMappedFile(); }
    std::unique_ptr<Filters::Filter> GetTempFileWriter() override { return temp.GetOutputFilter(); }
    // Plain switches: a test can claim that the input is encrypted without there being any handler
    // to decrypt it.
    bool HasReadSecurityHandler() const override { return read_handler; }
    bool HasSecurityHandler() const override { return handler; }

    // A stream read from the input: its data starts at `offset`.
    Indirect* AddParsed(Dict* dict, int64_t offset) {
        // Add gives the stream the next object number, so it can be used as the Indirect that a
        // real document would hold.
        return Add(new FileStream(dict, offset, static_cast<uint32_t>(offset), 0, false));
    }

    std::string input;
    TempFile temp;
    bool read_handler = false;
    bool handler = false;
};

// An ASCIIHex encoder for building encoding chains.
class HexEncode : public Filters::BufFilter {
public:
    // Nothing is attached here: as the inner end of a chain, the encoder gets its output when the
    // stream sets the chain up.
    HexEncode() : BufFilter(nullptr, 64, false) {}
    const char* GetName() const override { return "HexEncode"; }
    const char* GetDecodeName() const override { return "ASCIIHexDecode"; }
    // Turns each buffered byte into two digits, high half first, so 'z' (0x7A) becomes "7A". The
    // buffer is then marked empty again; without that reset the same bytes would be encoded a
    // second time by the next call.
    uint64_t Process() override {
        Filters::FilterWriter out(*mp_attached);
        static const char kHex[] = "0123456789ABCDEF";
        for (uint8_t* p = mp_buf_begin; p < mp_pos; ++p) {
            out.WriteUChar(static_cast<uint8_t>(kHex[*p >> 4]));
            out.WriteUChar(static_cast<uint8_t>(kHex[*p & 15]));
        }
        out.Flush();
        mp_pos = mp_buf_begin;
        m_avail = m_buf_size;
        return m_buf_size;
    }
    // Encodes what is still buffered before writing the end mark '>', since a hex decoder stops
    // there. Each call writes a mark, so flush once, after the last data.
    void Flush() override {
        Process();
        Filters::FilterWriter out(*mp_attached);
        out.WriteUChar('>');
        out.FlushAll();
    }
};

// Googletest builds a new fixture for each test, so the temporary file starts without records; the
// tests that compare its whole content rely on this.
class FileStreamTest : public ::testing::Test {
protected:

    // A parsed stream over "<prefix>stream\n<body>" with the given dictionary.
    Indirect* Parsed(const std::string& body, Dict* dict = nullptr) {
        // The head is 20 bytes long, so the data starts at offset 20. Its "<<>>" is filler: the
        // dictionary comes from the argument. Each call replaces the input, so finish with one
        // parsed stream before making the next.
        const std::string head = "1 0 obj <<>> stream\n";
        doc.input = head + body;
        return doc.AddParsed(dict ? dict : new Dict(), static_cast<int64_t>(head.size()));
    }

    // Declared before doc, so it is constructed first and destroyed last: the document's temporary
    // file is gone before the directory is.
    testing::PrivateTempDir m_dir;
    StreamDocument doc;
};

// The search takes "endstream" as the end when "endobj" follows, with white space or a comment
// allowed between, and drops one end of line before it. For "abc\r\nendstream" both CR and LF go
// and the length is 3.
TEST_F(FileStreamTest, MissingLengthIsFoundBeforeTheEndOfLineAndStored) {
    struct Case {
        const char* body;
        const char* data;
    } cases[] = {
        {"abc\nendstream\nendobj", "abc"},
        {"abc\r\nendstream\r\nendobj", "abc"},
        {"abc\rendstream\rendobj", "abc"},
        {"abcendstream endobj", "abc"},
        {"abc\nendstream % a comment\r\n  endobj", "abc"},
        // A keyword followed by something else is data.
        {"ab\nendstream foo\nendstream\nendobj", "ab\nendstream foo"},
        {"ab\nendstream endob endstream endobj", "ab\nendstream endob "},
        // Partial matches of the keyword do not hide the real one.
        {"endstrendstream\nendobj", "endstr"},
        {"endstreXendstream\nendobj", "endstreX"},
        {"\nendstream\nendobj", ""},
    };
    for (const Case& c : cases) {
        Indirect* stm = Parsed(c.body);
        // Asking for the length runs the search. It has to come before the dictionary lookup,
        // which expects the result to be stored there.
        EXPECT_EQ(stm->GetRawStreamLength(), std::string(c.data).size()) << c.body;
        Obj* length = stm->FindObj(Names::e_Length);
        ASSERT_TRUE(length && length->IsNumber()) << c.body;
        EXPECT_EQ(test::ReadAll(*stm->GetRawStream(false)), c.data) << c.body;
    }
}

// None of these bodies holds a complete "endstream" and "endobj" pair: the keyword is absent,
// "endobj" is absent or cut short, or other text follows. Without a /Length to fall back on, the
// search runs into the end of the input.
TEST_F(FileStreamTest, LengthSearchFailsAtTheEndOfTheInput) {
    for (const char* body : {"abc", "abc\nendstream\n", "abc\nendstream\nendob", "a endstream x"}) {
        Indirect* stm = Parsed(body);
        try {
            stm->GetRawStream(false);
            FAIL() << body;
        } catch (const Common::Exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("Unexpected end of stream"), std::string::npos) << text;
            // The text of the failed condition is compared exactly, so rewording that check in the
            // stream code breaks this test.
            EXPECT_EQ(e.GetConditionalExpression(), "byte != EOF");
        }
    }
}

// A length is kept when "endstream" or "endobj" follows the data after optional white space.
// Length 2 over "abcdef" is followed by "cd", so the search runs and gives 6. When the search
// finds no end either, the given length stands: 3 yields "abc".
TEST_F(FileStreamTest, AWrongLengthGivesWayToTheEndstreamAfterTheData) {
    struct Case {
        const char* body;
        double length;
        const char* data;
    } cases[] = {
        {"abcdef\nendstream\nendobj", 0, "abcdef"},     // 0 before real data
        {"abcdef\nendstream\nendobj", 2, "abcdef"},     // too short
        {"abcdef\nendstream\nendobj", 999, "abcdef"},   // past the end
        {"abcdef\r\n  endstream\nendobj", 6, "abcdef"},  // right: no search
        {"abcdef endobj", 6, "abcdef"},                  // right, "endstream" missing
        {"abcdef", 3, "abc"},                            // no end to find: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto* dict = new Dict();
        dict->PutNumber(Names::e_Length, c.length);
        Indirect* stm = Parsed(c.body, dict);
        EXPECT_EQ(test::ReadAll(*stm->GetRawStream(false)), c.data);
        EXPECT_EQ(stm->GetRawStreamLength(), std::string(c.data).size());
        // The second read goes through the length already settled and must give the same bytes.
        EXPECT_EQ(test::ReadAll(*stm->GetRawStream(false)), c.data);
    }
}

TEST_F(FileStreamTest, NumericLengthIsTrustedAndOtherLengthsAreReplaced) {
    auto* dict = new Dict();
    dict->PutNumber(Names::e_Length, 2);
    // Two bytes are followed by white space and "endstream", so 2 is accepted. A search would drop
    // just the end of line and return "ab " with 3 bytes, which is how the two paths are told
    // apart.
    Indirect* trusted = Parsed("ab \r\nendstream\nendobj", dict);
    EXPECT_EQ(test::ReadAll(*trusted->GetRawStream(false)), "ab");

    // A reference to a number counts; one to anything else does not.
    Indirect* number = doc.Add(new Number(4));
    dict = new Dict();
    dict->Put(Names::e_Length, number);
    EXPECT_EQ(test::ReadAll(*Parsed("abcd endobj", dict)->GetRawStream(false)), "abcd");

    Indirect* name = doc.Add(new Dict());
    dict = new Dict();
    dict->Put(Names::e_Length, name);
    Indirect* stm = Parsed("abcdef\nendstream\nendobj", dict);
    EXPECT_EQ(stm->GetRawStreamLength(), 6u);
    // The found length takes the place of the reference in the stream's dictionary, as a direct
    // number.
    EXPECT_FALSE(stm->FindObj(Names::e_Length)->IsIndirect());
}

// The last argument of each read leaves out the final filter of the list. For hex over Flate that
// undoes the hex and returns the compressed bytes; with Flate alone it returns the data as stored.
TEST_F(FileStreamTest, DecodedStreamFollowsTheFilterList) {
    const std::string text = "decoded text, decoded text, decoded text";
    const std::string flate = test::ZlibCompress(text);
    struct Case {
        const char* filter;  // "F", "HF" or "F+parms"
        bool skip_last;
        std::string expected;
    } cases[] = {
        {"F", false, text},
        {"F", true, flate},
        {"HF", false, text},
        {"HF", true, flate},
        {"F+parms", false, text},
    };
    for (const Case& c : cases) {
        auto* dict = new Dict();
        std::string body = flate;
        const std::string kind = c.filter;
        if (kind == "HF") {
            Obj* names = dict->PutArray(Names::e_Filter);
            names->PushBackName("ASCIIHexDecode");
            names->PushBackName("FlateDecode");
            body = test::Hex(flate) + ">";
        } else if (kind == "F+parms") {
            // Parameters in a dictionary do not apply to a list of filters.
            dict->PutArray(Names::e_Filter)->PushBackName("FlateDecode");
            // If these applied, every fourth byte of the inflated text would be taken as a row tag
            // and the result would differ from the original.
            Obj* parms = dict->PutDict(Names::e_DecodeParms);
            parms->PutNumber("Predictor", 12);
            parms->PutNumber("Columns", 3);
        } else {
            dict->PutName(Names::e_Filter, "FlateDecode");
        }
        // /Length counts the encoded bytes as they lie in the input, for the hex case including
        // the '>'.
        dict->PutNumber(Names::e_Length, static_cast<double>(body.size()));
        Indirect* stm = Parsed(body + "\nendstream\nendobj", dict);
        EXPECT_EQ(test::ReadAll(*stm->GetDecodedStream(c.skip_last)), c.expected) << c.filter;
    }
}

TEST_F(FileStreamTest, NewStreamsAreRecordsOfTheTempFile) {
    auto* dict = new Dict();
    dict->PutName(Names::e_Filter, "FlateDecode");  // no chain: removed
    // Without an encoding chain the five bytes are stored as they are, so a /Filter left in the
    // dictionary would make the decoder try to inflate plain text.
    Indirect* stm = FileStream::CreateIndirectHelper(
        doc, nullptr, reinterpret_cast<const uint8_t*>("first"), 5, nullptr, dict, nullptr);
    EXPECT_TRUE(stm->IsNewStream());
    EXPECT_TRUE(stm->IsDirty());
    EXPECT_EQ(stm->FindObj(Names::e_Filter), nullptr);
    EXPECT_EQ(stm->GetRawStreamLength(), 5u);
    EXPECT_EQ(test::ReadAll(*stm->GetDecodedStream()), "first");
    EXPECT_EQ(test::ReadFileBytes(doc.temp.GetPath().ToUtf8()), "stream\rfirst\rendstream\r");

    // Refilling through a reader appends a record; /Length is set through
    // its reference.
    Indirect* length = doc.Add(new Number(0));
    stm->Put(Names::e_Length, length);
    Filters::ExtBufInputFilter source(reinterpret_cast<const uint8_t*>("second"), 6);
    Filters::FilterReader reader(source);
    // Passing the existing stream as the last argument refills it in place. The first record takes
    // 23 bytes and stays, so the second begins at byte 23 and its data at byte 30.
    FileStream::CreateIndirectHelper(doc, &reader, nullptr, 0, nullptr, new Dict(), stm);
    EXPECT_EQ(length->GetNumber(), 6);
    EXPECT_EQ(test::ReadAll(*stm->GetRawStream(true)), "second");
    EXPECT_EQ(test::ReadFileBytes(doc.temp.GetPath().ToUtf8()),
              "stream\rfirst\rendstream\rstream\rsecond\rendstream\r");
}

TEST_F(FileStreamTest, EncodingChainIsListedInDecodingOrderAndReadsBack) {
    const std::string text(3000, 'z');
    Indirect* stm = Parsed("old\nendstream\nendobj");
    // Data passes through Flate first and then hex. A reader has to undo the hex first, so /Filter
    // lists the decode names from the inside of the chain outwards.
    auto chain = std::make_unique<Filters::FlateEncode>(std::make_unique<HexEncode>());
    stm->SetStreamData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), std::move(chain));
    EXPECT_TRUE(stm->IsNewStream());
    EXPECT_EQ(Written(*stm->FindObj(Names::e_Filter)), "[/ASCIIHexDecode /FlateDecode]");
    EXPECT_EQ(test::ReadAll(*stm->GetDecodedStream()), text);
    const std::string raw = test::ReadAll(*stm->GetRawStream(false));
    // The closing '>' comes from HexEncode::Flush, so its presence shows that the flush reached
    // the inner end of the chain.
    EXPECT_EQ(raw.back(), '>');
    EXPECT_EQ(stm->GetRawStreamLength(), raw.size());

    stm->SetStreamData(reinterpret_cast<const uint8_t*>("plain"), 5,
                       std::make_unique<Filters::FlateEncode>(nullptr));
    // A single filter is written as a name, not as an array of one, and replaces the earlier list
    // of two.
    EXPECT_EQ(Written(*stm->FindObj(Names::e_Filter)), "/FlateDecode");
    EXPECT_EQ(test::ReadAll(*stm->GetDecodedStream()), "plain");
}

TEST_F(FileStreamTest, WrongTargetsAndMissingDocumentsAreErrors) {
    // Both the message and the source text of the failed condition are checked, the latter
    // character by character, including the space in "IsIndirect ()".
    auto expect_error = [](auto&& call, const char* message, const char* condition) {
        try {
            call();
            FAIL() << message;
        } catch (const Common::Exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(message), std::string::npos) << text;
            EXPECT_EQ(e.GetConditionalExpression(), condition);
        }
    };
    Indirect* dict = doc.Add(new Dict());
    expect_error([&] { FileStream::CreateIndirectHelper(doc, nullptr, nullptr, 0, nullptr, nullptr, dict); },
                 "Wrong object type", "obj_to_update->IsStream() && obj_to_update->IsIndirect ()");
    // This stream belongs to no document, so there is no input to read from and no Indirect for
    // Clone to return.
    FileStream loose(nullptr, 0, 0, 0, false);
    expect_error([&] { loose.GetRawStream(false); }, "Stm -> NULL doc", "d");
    EXPECT_EQ(loose.Clone(), nullptr);
    Indirect* stm = Parsed("x\nendstream\nendobj");
    // Cloning a stream held by a document returns the Indirect that holds it, so the data is
    // shared and not copied.
    EXPECT_EQ(stm->GetObj()->Clone(), stm);
}

TEST_F(FileStreamTest, EncryptedDataWaitsForTheSecurityHandler) {
    Indirect* stm = Parsed("abc\nendstream\nendobj");
    doc.read_handler = true;
    // Reading without decryption still works and also settles the missing /Length, so the failures
    // below come from the absent handler and not from the search.
    EXPECT_EQ(test::ReadAll(*stm->GetRawStream(false)), "abc");
    // Throwing here keeps cipher text from being passed on as decrypted data; writing the stream
    // is refused in the same state.
    EXPECT_THROW(stm->GetRawStream(true), Common::Exception);
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter w(out);
    EXPECT_THROW(stm->GetObj()->Write(w), Common::Exception);
}

TEST_F(FileStreamTest, WritingCopiesTheDataAndMovesTheStreamToTheOutput) {
    Indirect* stm = FileStream::CreateIndirectHelper(
        doc, nullptr, reinterpret_cast<const uint8_t*>("payload"), 7, nullptr, nullptr, nullptr);
    auto* fstm = dynamic_cast<FileStream*>(stm->GetObj());
    ASSERT_NE(fstm, nullptr);
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter w(out);
    // Six bytes ahead of the stream make its position in the output differ from zero, so an offset
    // counted from the start of the object would show up below.
    w.WriteBuffer("%head\n", 6);
    fstm->Write(w);
    w.Flush();
    const std::string written(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
    EXPECT_EQ(written, "%head\n<</Length 7>>\rstream\npayload\nendstream");
    // The written length covers the object alone: 44 bytes of output less the 6 of the head give
    // 38.
    EXPECT_EQ(fstm->GetWrittenLength(), written.size() - 6);
    EXPECT_FALSE(fstm->IsNewStream());
    // The offset now refers to the output and no longer to the temporary file: 6 bytes of head, 13
    // of dictionary, a CR and the 7 of "stream\n" put the payload at 27.
    EXPECT_EQ(fstm->GetDataOffset(), static_cast<int64_t>(written.find("payload")));
}

} // namespace
} // namespace vqz::SDF
