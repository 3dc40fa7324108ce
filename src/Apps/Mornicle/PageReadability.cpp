#include "Apps/Mornicle/PageReadability.h"

#include <cstring>
#include <exception>
#include <memory>

#include "Common/Exception.h"
#include "Filters/DecodeFault.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace imprillo {
namespace {

// An encoded stream this long (once decrypted) that decodes to nothing is
// damaged: the shortest encodings of no data (a Flate stream of nothing
// takes 8 bytes) are shorter.
constexpr uint64_t kMaxEncodedNothing = 16;

std::string Reason(const std::exception& e)
{
    const auto* sdk = dynamic_cast<const vqz::Common::Exception*>(&e);
    return sdk ? sdk->GetMessage() : std::string(e.what());
}

// " (object N)" for an indirect object, else nothing.
std::string ObjectNumber(const vqz::SDF::Obj* obj)
{
    return obj && obj->IsIndirect() ? " (object " + std::to_string(obj->GetObjNum()) + ")" : std::string();
}

// Whether a value stands for an object the file does not hold: a reference
// to a free entry, or one beyond the object table (read as null).
bool IsMissing(const vqz::SDF::Obj* obj)
{
    if (!obj)
        return true;
    if (obj->IsIndirect() && obj->IsFree())
        return true;
    return obj->IsNull();
}

// How a content value that holds no stream came to be.
enum class NoStream {
    e_none,        // a value is there (a stream or something else)
    e_on_purpose,  // null, or free in the file's own table: no content
    e_lost,        // not found in a rebuilt table: lost with the file's damage
};

// A value is null on purpose when the file says so: `null` itself, an object
// defined as null, or (in a file whose cross-reference table was read as it
// is) an object that the table marks free, as an update that deletes it
// does, or does not name at all. Once the table had to be rebuilt by
// scanning the file, an object that cannot be found may just as well have
// been lost with the damage.
NoStream HowAbsent(const vqz::SDF::Obj* obj, bool table_rebuilt)
{
    if (!obj)
        return NoStream::e_on_purpose;
    if (obj->IsIndirect() && obj->IsFree())
        return table_rebuilt ? NoStream::e_lost : NoStream::e_on_purpose;
    return obj->IsNull() ? NoStream::e_on_purpose : NoStream::e_none;
}

// The value stored under `key`, missing or not (a dictionary's look-up
// treats a reference to a missing object as no entry at all); null when the
// key is absent.
vqz::SDF::Obj* StoredValue(vqz::SDF::Obj* dict, const char* key)
{
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
        if (std::strcmp(it->first->GetName(), key) == 0)
            return it->second;
    return nullptr;
}

// What is wrong with one content stream, named `what` ("its content
// stream", "its content stream 2 of 3"); no text when it can be read.
struct StreamProblem {
    std::string text;
    bool unreadable = false;  // nothing of it can be read
    // No stream on purpose (null, or free in the file's own table): the text
    // is then a note, not a problem.
    bool absent = false;
    // A stream too short to stand for content that does not decode: the
    // text is a note, and the stream counts as empty.
    bool note = false;
};

// How many bytes of the stream's data the file holds: fewer than its
// length when the file ends inside the data.
uint64_t RawBytesPresent(const vqz::SDF::Obj& stream)
{
    std::unique_ptr<vqz::Filters::Filter> raw = stream.GetRawStream(false);
    uint64_t total = 0;
    while (const uint64_t n = raw->Size()) {
        total += n;
        raw->Consume(n);
    }
    return total;
}

// Whether the stream's data, once decrypted, is at most `limit` bytes long.
// An encrypted stream of nothing is not: under AES it holds a 16-byte
// vector and a block of padding.
bool PlainBytesAtMost(const vqz::SDF::Obj& stream, uint64_t limit)
{
    std::unique_ptr<vqz::Filters::Filter> plain = stream.GetRawStream(true);
    uint64_t total = 0;
    while (const uint64_t n = plain->Size()) {
        total += n;
        if (total > limit)
            return false;
        plain->Consume(n);
    }
    return true;
}

// A stream of at most kMaxEncodedNothing bytes that decodes to nothing is
// taken for no content; the note says why, when it did not decode (a stream
// that decodes to something is read as content, and a fault after that is
// reported where it is drawn).
StreamProblem ShortStreamNote(vqz::SDF::Obj& stream, const std::string& name, uint64_t bytes)
{
    std::string why;
    try {
        std::unique_ptr<vqz::Filters::Filter> decoded = stream.GetDecodedStream();
        if (decoded->Size() != 0)
            return {};
        const vqz::Filters::DecodeFault fault = vqz::Filters::FindDecodeFault(*decoded);
        if (!fault)
            return {};
        why = std::string("its ") + fault.filter + " data " + fault.problem;
    } catch (const std::exception& e) {
        why = Reason(e);
    }
    StreamProblem problem;
    problem.text = name + " is " + std::to_string(bytes) + (bytes == 1 ? " byte that does" : " bytes that do") +
                   " not decode (" + why + ")";
    problem.note = true;
    return problem;
}

StreamProblem ContentStreamProblem(vqz::SDF::Obj* stream, const std::string& what, bool table_rebuilt)
{
    const std::string name = what + ObjectNumber(stream);
    try {
        switch (HowAbsent(stream, table_rebuilt)) {
        case NoStream::e_on_purpose:
            return {name + (stream && stream->IsIndirect() && stream->IsFree()
                                ? " is marked free in the file's cross-reference table"
                                : " is null"),
                    false, true};
        case NoStream::e_lost:
            return {name + " is missing", true};
        case NoStream::e_none:
            break;
        }
        if (!stream->IsStream())
            return {name + " is not a stream", true};
        const uint64_t length = stream->GetRawStreamLength();
        const uint64_t present = RawBytesPresent(*stream);
        StreamProblem problem;
        if (present < length)
            problem.text = name + " is cut short: the file holds " + std::to_string(present) + " of its " +
                           std::to_string(length) + " bytes";
        // A complete stream this short (once decrypted) may stand for
        // nothing on purpose; one cut short stands for more.
        if (present == 0)
            return {problem.text, present < length};
        if (present == length && PlainBytesAtMost(*stream, kMaxEncodedNothing))
            return ShortStreamNote(*stream, name, present);
        std::unique_ptr<vqz::Filters::Filter> decoded = stream->GetDecodedStream();
        vqz::Filters::FilterReader reader(*decoded);
        uint8_t first = 0;
        if (reader.Read(&first, 1) == 0)
            return {name + (problem.text.empty() ? " cannot be decoded" : problem.text.substr(name.size()) +
                                                                               ", and nothing of it can be decoded"),
                    true};
        return problem;
    } catch (const std::exception& e) {
        return {name + " cannot be read: " + Reason(e), true};
    }
}

// Files the problem, or the note for content left out on purpose; true when
// nothing of the stream can be read.
bool Record(const StreamProblem& problem, PageReadability& result)
{
    if (!problem.text.empty())
        (problem.absent || problem.note ? result.notes : result.problems).push_back(problem.text);
    return problem.unreadable;
}

void CheckContents(vqz::SDF::Obj* page, bool table_rebuilt, PageReadability& result)
{
    vqz::SDF::Obj* contents = StoredValue(page, "Contents");
    if (!contents)
        return;  // a page without content is blank on purpose
    bool is_array = false;
    try {
        is_array = !IsMissing(contents) && contents->IsArray();
    } catch (const std::exception& e) {
        result.problems.push_back("its content" + ObjectNumber(contents) + " cannot be read: " + Reason(e));
        result.nothing_readable = true;
        return;
    }
    if (!is_array) {
        result.nothing_readable = Record(ContentStreamProblem(contents, "its content stream", table_rebuilt), result);
        return;
    }
    // The page is unreadable when some of its streams cannot be read and
    // the others are absent on purpose: nothing of its content is left.
    const size_t count = contents->Size();
    size_t unreadable = 0;
    size_t absent = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string what = "its content stream " + std::to_string(i + 1) + " of " + std::to_string(count);
        StreamProblem problem;
        try {
            problem = ContentStreamProblem(contents->GetAt(i), what, table_rebuilt);
        } catch (const std::exception& e) {
            problem = {what + " cannot be read: " + Reason(e), true};
        }
        if (Record(problem, result))
            ++unreadable;
        if (problem.absent)
            ++absent;
    }
    result.nothing_readable = unreadable > 0 && unreadable + absent == count;
}

// Resource categories whose dictionaries are looked at. Of the entries,
// only fonts: a font that is missing is drawn with a substitute without a
// word, while a missing image, form, pattern or colour space is reported
// where the content uses it.
constexpr const char* kCategories[] = {"Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Shading"};

void CheckResources(vqz::SDF::Obj* page, PageReadability& result)
{
    vqz::SDF::Obj* own = nullptr;
    try {
        own = StoredValue(page, "Resources");
        vqz::SDF::Obj* resources = vqz::PDF::IMPL_VQZ_PageFindInheritedAttribute(page, "Resources");
        if (!resources) {
            // A missing object of the page's own is no entry: the page
            // would inherit, and there is nothing to inherit.
            if (own && IsMissing(own))
                result.problems.push_back("its resources" + ObjectNumber(own) + " are missing");
            return;
        }
        own = resources;
        if (!resources->IsDict()) {
            result.problems.push_back("its resources" + ObjectNumber(resources) + " are not a dictionary");
            return;
        }
        for (const char* category : kCategories) {
            vqz::SDF::Obj* dict = StoredValue(resources, category);
            if (!dict)
                continue;
            if (IsMissing(dict)) {
                result.problems.push_back(std::string("its ") + category + " resources" + ObjectNumber(dict) +
                                          " are missing");
                continue;
            }
            if (std::strcmp(category, "Font") != 0 || !dict->IsDict())
                continue;
            for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
                if (IsMissing(it->second))
                    result.problems.push_back("its font " + vqz::SDF::NameText(it->first->GetName()) +
                                              ObjectNumber(it->second) + " is missing");
        }
    } catch (const std::exception& e) {
        result.problems.push_back("its resources" + ObjectNumber(own) + " cannot be read: " + Reason(e));
    }
}

// A page none of whose content can be read still shows something when one
// of its annotations draws anything; the renderer that draws them decides.
void LookAtAnnotations(const vqz::PDF::Page& page, vqz::PDF::RasterizerBase& renderer, PageReadability& result)
{
    try {
        vqz::SDF::Obj* annots = page.GetSDFObj()->FindObj("Annots");
        if (!annots || !annots->IsArray() || annots->Size() == 0)
            return;
    } catch (const std::exception&) {
        return;  // annotations that cannot be read add nothing to the page
    }
    if (!renderer.GetDrawAnnotations()) {
        result.annotations = PageReadability::Annotations::e_left_out;
        return;
    }
    result.annotations = PageReadability::Annotations::e_draw_nothing;
    bool draws = false;
    try {
        draws = renderer.DrawsAnyAnnotation(page);
    } catch (const std::exception&) {
        // A page whose box or annotations cannot be read draws none of them.
    }
    if (draws) {
        result.nothing_readable = false;
        result.annotations = PageReadability::Annotations::e_none;
    }
}

} // namespace

PageReadability CheckPageReadability(vqz::PDF::PDFDoc& document, const vqz::PDF::Page& page,
                                     vqz::PDF::RasterizerBase& renderer)
{
    PageReadability result;
    vqz::SDF::Obj* dict = page.GetSDFObj();
    if (document.GetSDFDoc().GetImpl().IsPlaceholderPage(dict)) {
        result.problems.push_back("its page object is missing or cannot be read");
        result.nothing_readable = true;
        return result;
    }
    CheckContents(dict, document.GetSDFDoc().GetImpl().IsXRefRebuilt(), result);
    CheckResources(dict, result);
    if (result.nothing_readable)
        LookAtAnnotations(page, renderer, result);
    return result;
}

} // namespace imprillo
