#include "SDF/Save/CompressJBIG2Images.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/JBIG2Enc/Jbig2Encoder.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace vqz {
namespace SDF {

namespace {

// The encoder's weighting of black pixels when it compares shapes.
constexpr float kClassifierWeight = 0.5f;

// An in-use entry of the document holding an object, or an error.
Indirect* InUseEntry(DocImpl& doc, uint32_t num) {
    Indirect* entry = doc.GetObj(num);
    VQZ_CHECK(entry && num != 0 && !entry->IsFree(), "Object %u is not in use", num);
    return entry;
}

// /Width or /Height of an image: a missing key fails; the value must be a
// positive whole number of pixels once truncated.
uint32_t ImageSide(Obj& image, Names::NameId key, const char* what) {
    Obj* value = image.Get(key)->second;
    VQZ_CHECK(value && value->IsNumber(), "The image's %s is not a number", what);
    const double v = std::trunc(value->GetNumber());
    VQZ_CHECK(v >= 1 && v <= 2147483647.0, "The image's %s is not usable", what);
    return static_cast<uint32_t>(v);
}

// Reads an image's decoded data row by row into `buffer` (rows of whole
// 32-bit words, 1 for black) and adds it to `encoder`.
void AddImage(JBIG2Enc::Jbig2Encoder& encoder, Obj& image, std::vector<uint8_t>& buffer) {
    const uint32_t width = ImageSide(image, Names::e_Width, "width");
    const uint32_t height = ImageSide(image, Names::e_Height, "height");
    const uint64_t stride = Common::CheckedMul<uint64_t, uint64_t>((uint64_t(width) + 31) / 32, 4);
    const uint64_t bytes = Common::CheckedMul(stride, uint64_t(height));
    // The encoder holds several packed copies of the page and its parts.
    Filters::CheckDecodedImageSize(Common::CheckedMul(uint64_t(width), uint64_t(height)),
                                   "JBIG2 compression");
    buffer.resize(static_cast<size_t>(bytes));
    const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
    std::unique_ptr<Filters::Filter> data = image.GetDecodedStream();
    VQZ_CHECK(data, "The image has no data");
    Filters::FilterReader reader(*data);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = buffer.data() + static_cast<size_t>(y) * stride;
        VQZ_CHECK(reader.Read(row, row_bytes) == row_bytes, "The image's data ends at row %u of %u",
                  y, height);
        // The image has 0 for black; the encoder takes 1 for black.
        for (size_t i = 0; i < stride; ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
    }
    encoder.AddPage(width, height, buffer.data(), static_cast<size_t>(stride));
}

// The shared data of a batch: made or not, and its stream (none when the
// batch has no glyphs, so that no empty stream is written).
struct BatchGlobals {
    bool made = false;
    Indirect* stream = nullptr;
};

// Makes the JBIG2 image stream of `old_num`, gives it that number and frees
// the old data; then keeps the shorter of it and the image's alternative.
void StoreImage(DocImpl& doc, uint32_t old_num, const std::vector<uint8_t>& page,
                const BatchGlobals& globals) {
    VQZ_CHECK(globals.made, "The batch has no JBIG2 symbol dictionary");
    Indirect* old_entry = InUseEntry(doc, old_num);
    Obj* old_image = old_entry->GetDirectObj();
    VQZ_CHECK(old_image && old_image->IsStream(), "Object %u is not an image stream", old_num);

    Indirect* fresh = FileStream::CreateIndirectHelper(doc, nullptr, page.data(), page.size(),
                                                       nullptr, new Dict(), nullptr);
    Obj* image = fresh->GetDirectObj();
    for (auto it = old_image->DictBegin(); it != old_image->DictEnd(); ++it)
        if (it->second)
            image->Put(*it->first, it->second->Clone());
    image->PutNumber(Names::e_Length, static_cast<double>(page.size()));
    image->PutName(Names::e_Filter, Names::e_JBIG2Decode);
    if (globals.stream)
        image->PutDict(Names::e_DecodeParms)->Put(Names::e_JBIG2Globals, globals.stream);
    else
        image->Erase(Names::e_DecodeParms);

    const uint32_t fresh_num = fresh->GetObjNum();
    doc.Swap(old_num, fresh_num);
    doc.FreeObj(fresh);
}

// Where the image has an alternative encoding: the shorter one stays under
// the image's number, and the alternative's entry is freed.
void KeepShorter(DocImpl& doc, uint32_t image_num) {
    auto found = doc.JBIG2Alternates().find(image_num);
    if (found == doc.JBIG2Alternates().end())
        return;
    const uint32_t alt_num = found->second;
    Indirect* image = InUseEntry(doc, image_num);
    Indirect* alt = InUseEntry(doc, alt_num);
    if (alt->GetRawStreamLength() < image->GetRawStreamLength())
        doc.Swap(image_num, alt_num);
    doc.FreeObj(alt);
}

void CompressBatch(DocImpl& doc, const uint32_t* nums, size_t count, float threshold,
                   std::vector<uint8_t>& buffer) {
    JBIG2Enc::Jbig2Encoder encoder(threshold, kClassifierWeight);
    // A failure here abandons this batch and the later ones (the caller
    // catches it).
    for (size_t i = 0; i < count; ++i) {
        Obj* image = InUseEntry(doc, nums[i])->GetDirectObj();
        VQZ_CHECK(image && image->IsStream(), "Object %u is not an image stream", nums[i]);
        AddImage(encoder, *image, buffer);
    }
    BatchGlobals globals;
    try {
        const std::vector<uint8_t> dict = encoder.PagesComplete();
        if (!dict.empty())
            globals.stream = FileStream::CreateIndirectHelper(doc, nullptr, dict.data(),
                                                              dict.size(), nullptr, new Dict(),
                                                              nullptr);
        globals.made = true;
    } catch (const std::exception&) {
        globals = {};
    }
    for (size_t i = 0; i < count; ++i) {
        try {
            StoreImage(doc, nums[i], encoder.ProducePage(i), globals);
            KeepShorter(doc, nums[i]);
        } catch (const std::exception&) {
            // This image stays as far as it got; the next one goes on.
        }
    }
}

} // namespace

void CompressJBIG2Images(DocImpl& doc) {
    std::vector<uint32_t>& images = doc.JBIG2Images();
    if (images.empty()) {
        doc.JBIG2Alternates().clear();
        return;
    }
    const size_t per_dict = static_cast<size_t>(std::max(1, doc.GetJBIG2PagesPerDict()));
    const float threshold = std::clamp(static_cast<float>(doc.GetJBIG2Threshold()), 0.4f, 0.9f);
    std::vector<uint8_t> buffer;
    try {
        for (size_t first = 0; first < images.size(); first += per_dict)
            CompressBatch(doc, images.data() + first, std::min(per_dict, images.size() - first),
                          threshold, buffer);
    } catch (const std::exception&) {
        // The images not stored yet keep their old data.
    }
    images.clear();
    doc.JBIG2Alternates().clear();
}

} // namespace SDF
} // namespace vqz
