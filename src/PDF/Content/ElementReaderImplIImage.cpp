// Inline images of the element reader: BI, the image dictionary as ordinary
// operands, ID, one white-space byte, the data, EI.
//
// The end of the data is not searched for: its length follows from the
// image's size when the data are not encoded, from /L (/Length) when given,
// and from the decoders' own end of data otherwise. The decoders read
// straight from the content stream, so parsing resumes right after the bytes
// they used; when those decoders deliver fewer or more samples than the
// image has, or fail, parsing resynchronises on the EI that ends the image
// (InlineImageData.h).
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "PDF/Content/BorrowedInputFilter.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/InlineImageData.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Null.h"
#include "SDF/Obj.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace PDF {

namespace {

enum class InlineKey { e_none, e_width, e_height, e_bpc, e_cs, e_decode, e_dp, e_filter, e_mask,
                       e_interpolate, e_intent, e_length };

InlineKey KeyOf(const char* key) {
    struct Entry {
        const char* short_form;
        const char* full_form;
        InlineKey key;
    };
    static constexpr Entry kKeys[] = {
        {"W", "Width", InlineKey::e_width},
        {"H", "Height", InlineKey::e_height},
        {"BPC", "BitsPerComponent", InlineKey::e_bpc},
        {"CS", "ColorSpace", InlineKey::e_cs},
        {"D", "Decode", InlineKey::e_decode},
        {"DP", "DecodeParms", InlineKey::e_dp},
        {"F", "Filter", InlineKey::e_filter},
        {"IM", "ImageMask", InlineKey::e_mask},
        {"I", "Interpolate", InlineKey::e_interpolate},
        {"Intent", "Intent", InlineKey::e_intent},
        {"L", "Length", InlineKey::e_length},
    };
    for (const Entry& e : kKeys)
        if (std::strcmp(key, e.short_form) == 0 || std::strcmp(key, e.full_form) == 0)
            return e.key;
    return InlineKey::e_none;
}

// Components of a colour-space name written in the image dictionary (full or
// abbreviated); 0 for a name that must be a ColorSpace resource.
int DeviceComponents(const char* name) {
    if (!name)
        return 0;
    if (!std::strcmp(name, "G") || !std::strcmp(name, "DeviceGray") || !std::strcmp(name, "I") ||
        !std::strcmp(name, "Indexed"))
        return 1;
    if (!std::strcmp(name, "RGB") || !std::strcmp(name, "DeviceRGB"))
        return 3;
    if (!std::strcmp(name, "CMYK") || !std::strcmp(name, "DeviceCMYK"))
        return 4;
    return 0;
}

// The name that identifies a colour space: itself, or the first element of
// an array; null otherwise.
const char* FamilyName(SDF::Obj* cs) {
    if (cs->IsName())
        return cs->GetName();
    if (cs->IsArray() && cs->Size() > 0) {
        SDF::Obj* first = cs->GetAt(0);
        if (first && first->IsName())
            return first->GetName();
    }
    return nullptr;
}

// Components of a ColorSpace resource.
int ResourceComponents(SDF::Obj* cs) {
    const char* name = FamilyName(cs);
    if (!name)
        return 1;
    if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "Indexed") ||
        !std::strcmp(name, "CalGray") || !std::strcmp(name, "Separation"))
        return 1;
    if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "CalRGB") || !std::strcmp(name, "Lab"))
        return 3;
    if (!std::strcmp(name, "DeviceCMYK"))
        return 4;
    if (!std::strcmp(name, "ICCBased"))
        return ElementReaderImpl::TruncateToInt(cs->GetAt(1)->FindObj("N")->GetNumber());
    if (!std::strcmp(name, "DeviceN"))
        return static_cast<int>(std::min<size_t>(cs->GetAt(1)->Size(), INT32_MAX));
    return 1;
}

} // namespace

void ElementReaderImpl::LogInlineImageFilter(const char* name) {
    if (!IssueLogOn())
        return;
    if (!std::strcmp(name, "LZWDecode") || !std::strcmp(name, "LZW")) {
        LogIssue(kIssueInlineLZW);
        return;
    }
    static constexpr const char* kKnown[] = {"FlateDecode", "Fl", "ASCIIHexDecode", "AHx",
                                             "ASCII85Decode", "A85", "RunLengthDecode", "RL",
                                             "CCITTFaxDecode", "CCF", "DCTDecode", "DCT"};
    for (const char* known : kKnown)
        if (!std::strcmp(name, known))
            return;
    LogIssue(kIssueInlineFilter);
}

bool ElementReaderImpl::InlineImage() {
    VQZ_CHECK(mp_element && !m_streams.empty(), "No content is being read");
    ElementBuilderImpl& e = *mp_element;
    // The dictionary's values are read as objects from the stack itself.
    BoxStack();
    const size_t sz = m_operand_stack.size();
    int width = -1;
    int height = -1;
    int bpc = -1;
    bool image_mask = false;
    bool interpolate = false;
    int intent = e.GetGStateImpl()->GetRenderingIntent();
    size_t cs_index = sz;
    size_t decode_index = sz;
    SDF::Obj* inline_filter = nullptr;
    SDF::Obj* inline_filter_params = nullptr;
    std::optional<uint64_t> declared_length;

    for (size_t i = 0; i < sz; i += 2) {
        const InlineKey key = KeyOf(m_operand_stack[i]->GetName());
        if (key == InlineKey::e_none)
            continue;
        const size_t index = i + 1;
        VQZ_CHECK(index != sz, "Invalid inline image dictionary.");
        SDF::Obj* value = m_operand_stack[index];
        switch (key) {
        case InlineKey::e_width:
            width = TruncateToInt(value->GetNumber());
            break;
        case InlineKey::e_height:
            height = TruncateToInt(value->GetNumber());
            break;
        case InlineKey::e_bpc:
            bpc = TruncateToInt(value->GetNumber());
            break;
        case InlineKey::e_cs:
            cs_index = index;
            break;
        case InlineKey::e_decode:
            decode_index = index;
            break;
        case InlineKey::e_dp:
            inline_filter_params = value;
            break;
        case InlineKey::e_filter:
            inline_filter = value;
            break;
        case InlineKey::e_mask:
            image_mask = value->GetBool();
            if (image_mask)
                bpc = 1;
            break;
        case InlineKey::e_interpolate:
            interpolate = value->GetBool();
            break;
        case InlineKey::e_intent:
            intent = GetRenderingIntentFromName(value->GetName());
            break;
        case InlineKey::e_length:
            if (value->IsNumber() && value->GetNumber() >= 0)
                declared_length = static_cast<uint64_t>(std::min(value->GetNumber(), 1e18));
            break;
        case InlineKey::e_none:
            break;
        }
    }
    VQZ_CHECK(width>=0, "Inline image is missing W");
    VQZ_CHECK(height>=0, "Inline image is missing H");
    VQZ_CHECK(bpc>0, "Inline image is missing BPC");

    SDF::Obj* cs_operand = cs_index < sz ? m_operand_stack[cs_index] : nullptr;
    SDF::Obj* cs_resource = nullptr;
    int components = 1;
    if (image_mask) {
        components = 1;
    } else if (!cs_operand) {
        components = 3;
    } else if (int device = DeviceComponents(FamilyName(cs_operand))) {
        components = device;
    } else {
        cs_resource = m_resources.GetColorSpace(cs_operand->GetName(), true);
        components = ResourceComponents(cs_resource);
    }
    VQZ_CHECK(components > 0, "Inline image has %d colour components", components);

    // The sample bytes, checked before anything is read or allocated. An
    // image mask has 1-bit samples whatever its dictionary says further on.
    const int sample_bits = image_mask ? 1 : bpc;
    const uint64_t row_bits = Common::CheckedMul(static_cast<uint64_t>(sample_bits),
                                                 static_cast<uint64_t>(width),
                                                 static_cast<uint64_t>(components));
    const uint64_t bytes = Common::CheckedMul(Common::CheckedAdd(row_bits, uint64_t(7)) / 8,
                                              static_cast<uint64_t>(height));
    VQZ_CHECK(bytes <= kMaxInlineImageBytes,
              "Inline image of %llu bytes is larger than the limit of %llu bytes",
              static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(kMaxInlineImageBytes));

    // The objects the element keeps move out of the stack; a null object
    // keeps the stack's shape for a container that may still be built on it.
    std::unique_ptr<SDF::Obj> owned_cs;
    if (cs_operand && !cs_resource) {
        owned_cs.reset(cs_operand);
        m_operand_stack[cs_index] = new SDF::Null();
    }
    std::unique_ptr<SDF::Obj> owned_decode;
    if (decode_index < sz) {
        owned_decode.reset(m_operand_stack[decode_index]);
        m_operand_stack[decode_index] = new SDF::Null();
    }

    // The white-space byte after ID, whatever it is; then the stream itself
    // stands at the first data byte.
    m_stream.Get();
    m_stream.ReleaseWindow();

    bool result = false;
    const bool filtered = inline_filter && (inline_filter->IsName() ||
                                            (inline_filter->IsArray() && inline_filter->Size() > 0));
    if (filtered) {
        // With /L the encoded data are those bytes when the EI follows them;
        // otherwise (no /L, or a wrong one) the decoders find their end, and
        // what they take is recorded in case they are wrong.
        std::unique_ptr<Filters::Filter> chain;
        RecordingInputFilter* recorder = nullptr;
        if (declared_length)
            chain = ReadDeclaredData(*declared_length);
        if (!chain) {
            auto recording = std::make_unique<RecordingInputFilter>(*m_streams.back(), kMaxInlineImageBytes);
            recorder = recording.get();
            chain = std::move(recording);
        }
        if (inline_filter->IsArray()) {
            // Filters that /DP has no entry for take their defaults.
            const size_t params_size =
                inline_filter_params && inline_filter_params->IsArray() ? inline_filter_params->Size() : 0;
            for (size_t j = 0; j < inline_filter->Size(); ++j) {
                SDF::Obj* fname = inline_filter->GetAt(j);
                LogInlineImageFilter(fname->GetName());
                VQZ_CHECK(strcmp(fname->GetName(), "JBIG2Decode"),
                          "JBIG2 filter is not allowed for inline images.");
                SDF::Obj* params = j < params_size ? inline_filter_params->GetAt(j) : nullptr;
                chain = SDF::StreamCreateDecodeFilter(fname, params, std::move(chain), nullptr);
            }
        } else {
            LogInlineImageFilter(inline_filter->GetName());
            VQZ_CHECK(strcmp(inline_filter->GetName(), "JBIG2Decode"),
                      "JBIG2 filter is not allowed for inline images.");
            chain = SDF::StreamCreateDecodeFilter(inline_filter, inline_filter_params,
                                                  std::move(chain), nullptr);
        }
        uint64_t delivered = 0;
        uint64_t drained = 0;
        const auto flush = [&chain] {
            // Decoders that read their source byte by byte report the bytes
            // of their last window only when flushed; every filter of the
            // chain is, so that the content stream stands right after the
            // encoded data.
            for (Filters::Filter* f = chain.get(); f; f = f->GetAttachedFilter())
                f->Flush();
        };
        try {
            result = e.SetInlineImage(width, height, bpc, components, *chain, cs_resource,
                                      std::move(owned_cs), nullptr, std::move(owned_decode),
                                      image_mask, interpolate, intent);
            delivered = chain->Count();
            // The rest of the decoded output is read so that the encoded data
            // are consumed to their end; the work is bounded like the image.
            for (uint64_t n = chain->Size(); n > 0 && drained <= kMaxInlineImageBytes;
                 n = chain->Size()) {
                chain->Consume(n);
                drained += n;
            }
            flush();
        } catch (const std::exception&) {
            // The decoders' error is reported; parsing goes on after the EI.
            if (recorder) {
                flush();
                ResumeAfterInlineImage(*recorder);
            }
            throw;
        }
        if (recorder && (delivered < bytes || drained > 0)) {
            ResumeAfterInlineImage(*recorder);
            return result;
        }
    } else {
        // The samples are read through a counting window; whatever part of
        // them the element's reader did not report as used is taken here, so
        // that parsing resumes right after the data.
        Filters::Filter& content = *m_streams.back();
        BorrowedInputFilter counted(content);
        result = e.SetInlineImage(width, height, bpc, components, counted, cs_resource,
                                  std::move(owned_cs), nullptr, std::move(owned_decode),
                                  image_mask, interpolate, intent);
        uint64_t left = bytes > counted.Count() ? bytes - counted.Count() : 0;
        for (uint64_t n = content.Size(); left > 0 && n > 0; n = content.Size()) {
            const uint64_t take = n < left ? n : left;
            content.Consume(take);
            left -= take;
        }
    }

    // After the data: one separator, or the E and I of an EI written right
    // after them.
    const int32_t c = m_stream.Peek();
    if (c < 0 || (SDF::kCharClass[static_cast<uint8_t>(c)] & SDF::e_token_end)) {
        m_stream.Get();
    } else if (c == 'E') {
        m_stream.Get();
        m_stream.Get();
    } else if (c == 'I') {
        m_stream.Get();
    }
    return result;
}

std::unique_ptr<Filters::Filter> ElementReaderImpl::ReadDeclaredData(uint64_t length) {
    // Encoded data may be larger than the samples (hex doubles them).
    VQZ_CHECK(length <= 4 * kMaxInlineImageBytes, "Inline image data of %llu bytes is larger than the limit",
              static_cast<unsigned long long>(length));
    // A few bytes beyond them tell whether the EI follows: white space
    // longer than that is taken as a wrong /L too, which costs nothing, as
    // the decoders then find the same end.
    constexpr uint64_t kAhead = 64;
    auto data = std::make_unique<Filters::MemoryFilter>(length, true);
    std::vector<uint8_t> ahead(kAhead);
    Filters::FilterReader reader(*m_streams.back());
    const uint64_t got = reader.Read(data->Begin(), length);
    ahead.resize(got < length ? 0 : reader.Read(ahead.data(), kAhead));
    reader.ReleaseWindow();
    if (got == length && StartsWithInlineImageEnd(ahead, ahead.size() < kAhead)) {
        UnreadContent(std::move(ahead));
        return data;
    }
    std::vector<uint8_t> all(data->Begin(), data->Begin() + got);
    all.insert(all.end(), ahead.begin(), ahead.end());
    UnreadContent(std::move(all));
    return nullptr;
}

void ElementReaderImpl::UnreadContent(std::vector<uint8_t> bytes) {
    if (bytes.empty())
        return;
    // The parser's window goes back to the stream first, so that what it
    // has not taken stays behind `bytes`.
    m_stream.ReleaseWindow();
    if (auto* resumed = dynamic_cast<ResumedInput*>(m_streams.back().get())) {
        resumed->PushBack(std::move(bytes));
    } else {
        m_streams.back() = std::make_unique<ResumedInput>(std::move(bytes), std::move(m_streams.back()));
    }
    AttachInput(*m_streams.back());
}

void ElementReaderImpl::ResumeAfterInlineImage(const RecordingInputFilter& recorder) {
    // Past the recording limit the decoders' end stands.
    if (recorder.Overflowed())
        return;
    const std::vector<uint8_t>& taken = recorder.Recorded();
    const int32_t next = m_stream.Peek();
    const int64_t end = FindInlineImageEnd(taken, next < 0, next);
    if (end >= 0) {
        // The decoders read past the EI: what follows it goes back to the
        // parser, ahead of the rest of the stream.
        if (static_cast<size_t>(end) < taken.size())
            UnreadContent(std::vector<uint8_t>(taken.begin() + end, taken.end()));
        return;
    }
    // The decoders stopped short of it: on through the stream to the EI,
    // the last two bytes taken included.
    int32_t before = taken.size() >= 2 ? taken[taken.size() - 2] : ' ';
    int32_t last = taken.empty() ? ' ' : taken.back();
    for (int32_t c = m_stream.Get(); c >= 0; c = m_stream.Get()) {
        // The next byte is looked at only after an I.
        if (c == 'I' && EndsInlineImage(before, last, c, m_stream.Peek()))
            return;
        before = last;
        last = c;
    }
}

} // namespace PDF
} // namespace vqz
