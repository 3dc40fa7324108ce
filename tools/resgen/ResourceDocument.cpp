/*
 * Builds a PDF-like file in memory from fonts and CMaps. BuildResourceDocument first has StoreAll
 * compress the raw streams in parallel, then feeds them one by one to a Writer, which notes the
 * byte offset of each object as it is begun. References are formed from object numbers alone, so
 * an object may point to one written later. Finish comes last: it turns the offsets into the
 * cross-reference table, adds the trailer and gives up the buffer.
 */
#include "ResourceDocument.h"

#include "Common/Exception.h"
#include "Lzma.h"
#include "Type1Program.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <string_view>
#include <thread>

namespace vqz::ResGen {

namespace {

// Objects written with generation 1 (the others have generation 0).
constexpr int kGenerationOneObjects[] = {1, 2, 3, 4, 8, 48};

// The two equal strings of the trailer's /ID.
constexpr const char* kDocumentId = "5B3E9A0C71D24F86A1C0E7B94D2F6358";

// References, object headers and table entries all take the generation from here, so the three
// agree: object 4 is written as 4 1 obj and referred to as 4 1 R, object 5 as 5 0 R.
int Generation(int num) {
    return std::find(std::begin(kGenerationOneObjects), std::end(kGenerationOneObjects), num) !=
                   std::end(kGenerationOneObjects)
               ? 1
               : 0;
}

std::string Ref(int num) { return std::to_string(num) + " " + std::to_string(Generation(num)) + " R"; }

class Writer {
public:
    // Offset 0 stands for not yet written. That works because the 16-byte header goes in first, so
    // the first object starts at 16.
    explicit Writer(int objectCount) : m_offsets(static_cast<size_t>(objectCount) + 1, 0) {
        Append(m_out, std::string("%RES-1.0\r%\xE2\xE3\xCF\xD3\r\n"));
    }

    void Object(int num, const std::string& body) {
        Begin(num);
        Append(m_out, body + "\rendobj\r");
    }

    // `extraKeys` follow /Filter and /Length in the stream dictionary.
    void Stream(int num, const std::string& extraKeys, const Bytes& stored) {
        Begin(num);
        // /Length counts the stored bytes alone; the line break before endstream is not part of
        // them.
        Append(m_out, "<</Filter/_vqzLZMA/Length " + std::to_string(stored.size()) + extraKeys +
                          ">>\rstream\n");
        Append(m_out, stored);
        Append(m_out, std::string("\nendstream\rendobj\r"));
    }

    Bytes Finish(const std::string& trailerDict) {
        // Taken before the table is appended, as startxref must give the offset of the xref
        // keyword.
        const size_t xref = m_out.size();
        const int used = static_cast<int>(m_offsets.size()) - 1;
        std::string table = "xref\r0 " + std::to_string(kXrefSize) + "\r";
        char entry[32];
        // Free list: 0 -> last -> ... -> first free -> 0.
        std::snprintf(entry, sizeof entry, "%010d 65535 f\r\n", used + 1 < kXrefSize ? kXrefSize - 1 : 0);
        table += entry;
        // Each entry is exactly 20 bytes, line end included, so that a reader can find entry i by
        // multiplication. With 163 objects, entry 0 points to 299, 299 to 298 and so on down to
        // 164, which points back to 0.
        for (int i = 1; i < kXrefSize; ++i) {
            if (i <= used) {
                VQZ_CHECK(m_offsets[i] != 0, "Object %d was never written", i);
                std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", m_offsets[i], Generation(i));
            } else {
                std::snprintf(entry, sizeof entry, "%010d 00000 f\r\n", i - 1 > used ? i - 1 : 0);
            }
            table += entry;
        }
        Append(m_out, table);
        Append(m_out, "trailer\r" + trailerDict + "\rstartxref\r" + std::to_string(xref) +
                          "\r%%EOF\n");
        return std::move(m_out);
    }

private:
    void Begin(int num) {
        // A number may be begun only once; a repeat would overwrite the offset of the first copy.
        VQZ_CHECK(num >= 1 && static_cast<size_t>(num) < m_offsets.size() && m_offsets[num] == 0,
                  "Bad object number %d", num);
        m_offsets[num] = m_out.size();
        Append(m_out, std::to_string(num) + " " + std::to_string(Generation(num)) + " obj\r");
    }

    Bytes m_out;
    std::vector<size_t> m_offsets;
};

// Compresses every stream, several at a time: each is independent, so the
// result does not depend on the order in which they finish.
std::vector<Bytes> StoreAll(const std::vector<const Bytes*>& inputs) {
    std::vector<Bytes> out(inputs.size());
    // hardware_concurrency may return 0 when the count is unknown; the lower bound then still
    // gives one worker.
    const size_t workers =
        std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);  // ~200 MB each
    std::vector<std::future<void>> tasks;
    std::atomic<size_t> next{0};
    for (size_t w = 0; w < workers; ++w) {
        tasks.push_back(std::async(std::launch::async, [&] {
            // The shared counter hands each index to one worker, which writes only that element of
            // the presized result, so a slow stream does not hold up the rest.
            for (size_t i = next++; i < inputs.size(); i = next++)
                out[i] = LzmaStore(*inputs[i]);
        }));
    }
    for (auto& t : tasks)
        t.get();
    return out;
}

// A name written as it is: PDF regular characters only.
bool IsPlainName(const std::string& name) {
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7F || std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) !=
                                          std::string_view::npos)
            return false;
    }
    return true;
}

std::string WidthsArray(const std::array<int, 256>& widths) {
    std::string s = "[";
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i)
            s += (i % 16 == 0) ? "\r" : " ";
        s += std::to_string(widths[i]);
    }
    return s + "]";
}

} // namespace

Bytes BuildResourceDocument(const std::vector<FontInput>& fonts,
                            const std::vector<CMapInput>& cmaps) {
    const int objectCount = static_cast<int>(fonts.size() * 3 + cmaps.size());
    // Entry 0 heads the free list, so at most 299 objects fit.
    VQZ_CHECK(objectCount < kXrefSize, "Too many objects (%d) for the table", objectCount);

    std::vector<const Bytes*> raw;
    for (const auto& f : fonts)
        raw.push_back(&f.program);
    for (const auto& c : cmaps)
        raw.push_back(&c.data);
    // Results keep the input order: fonts first, then CMap i at fonts.size() + i.
    const std::vector<Bytes> stored = StoreAll(raw);

    Writer w(objectCount);
    std::string fontDict = "<<", cmapDict = "<<";
    int num = 1;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontInput& f = fonts[i];
        const StandardFont& info = f.info;
        const Type1Parts parts = ReadType1Parts(f.program);
        // Counting i from 0, font i takes numbers 3i + 1 to 3i + 3 and the CMaps follow: with 14
        // fonts the first CMap is object 43.
        const int fontNum = num++, descNum = num++, fileNum = num++;
        w.Object(fontNum, std::string("<</Type/Font/Subtype/Type1/BaseFont/") + info.baseFont +
                              "/FirstChar 0/LastChar 255/Widths " + WidthsArray(f.widths) +
                              "/FontDescriptor " + Ref(descNum) + ">>");
        w.Object(descNum, std::string("<</Type/FontDescriptor/FontName/") + info.baseFont +
                              "/Flags " + std::to_string(info.flags) + "/FontBBox[" +
                              info.fontBBox + "]/ItalicAngle " + std::to_string(info.italicAngle) +
                              "/Ascent " + std::to_string(info.ascent) + "/Descent " +
                              std::to_string(info.descent) + "/CapHeight " +
                              std::to_string(info.capHeight) + "/StemV " +
                              std::to_string(info.stemV) + "/AvgWidth " + info.avgWidth +
                              "/MaxWidth " + std::to_string(kMaxWidth) + "/FontFile " +
                              Ref(fileNum) + ">>");
        // /Length1 and /Length2 are the part sizes that ReadType1Parts finds in the uncompressed
        // program, while /Length, added by Stream, is the compressed size.
        w.Stream(fileNum,
                 "/Length1 " + std::to_string(parts.clearText) + "/Length2 " +
                     std::to_string(parts.encrypted) + "/Length3 0",
                 stored[i]);
        fontDict += std::string("/") + info.baseFont + " " + Ref(fontNum);
    }
    for (size_t i = 0; i < cmaps.size(); ++i) {
        VQZ_CHECK(IsPlainName(cmaps[i].name), "CMap name needs escaping: %s", cmaps[i].name.c_str());
        const int cmapNum = num++;
        w.Stream(cmapNum, "", stored[fonts.size() + i]);
        cmapDict += "/" + cmaps[i].name + " " + Ref(cmapNum);
    }
    fontDict += ">>";
    cmapDict += ">>";

    const std::string id = std::string("<") + kDocumentId + ">";
    return w.Finish("<</C " + cmapDict + "/F " + fontDict + "/ID[" + id + id +
                    "]/Info<</Creator/ResGen/Producer/Folian/Title/BuiltInResources>>/Size " +
                    std::to_string(kXrefSize) + ">>");
}

} // namespace vqz::ResGen
