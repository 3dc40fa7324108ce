#include "PDF/Shading/MeshStreamReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "Filters/Filter.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// The field width `key` of `dict`, 1 to 32 bits.
int BitWidth(SDF::Obj* dict, const char* key) {
    const double bits = Funct::RequiredEntry(dict, key)->GetNumber();
    VQZ_CHECK(bits >= 1 && bits < 33, "Invalid %s in shading", key);
    return static_cast<int>(bits);
}

// (max - min) over the largest value of a field of `bits` bits.
double FieldScale(double min, double max, int bits) {
    return (max - min) / (std::ldexp(1.0, bits) - 1.0);
}

} // namespace

MeshStreamReader::MeshStreamReader(SDF::Obj* dict, const ColorSpace& cs, int shading_type)
    : m_shading_type(shading_type), m_cs(cs) {
    const bool patches = shading_type >= 6;
    // The messages name type 4 for both Gouraud kinds.
    const int named_type = shading_type == 5 ? 4 : shading_type;
    m_bits_coord = BitWidth(dict, "BitsPerCoordinate");
    m_bits_comp = BitWidth(dict, "BitsPerComponent");
    if (shading_type != 5)
        m_bits_flag = BitWidth(dict, "BitsPerFlag");

    SDF::Obj* dec = dict->Get("Decode")->second->GetDirectObj();
    const size_t dec_sz = dec->IsArray() ? dec->Size() : 0;
    if (shading_type == 6)
        VQZ_CHECK(dec->IsArray() && dec_sz>=6, "Bad Decode Array");
    else
        VQZ_CHECK(dec->IsArray() && dec_sz>=6, "Bad Decode array");
    m_xmin = NumberAt(dec, 0);
    m_xscale = FieldScale(m_xmin, NumberAt(dec, 1), m_bits_coord);
    m_ymin = NumberAt(dec, 2);
    m_yscale = FieldScale(m_ymin, NumberAt(dec, 3), m_bits_coord);
    // One pair per colour value, at most 32; an odd last element is ignored.
    for (size_t j = 0; 5 + 2 * j < dec_sz && 5 + 2 * j < 69; ++j) {
        m_min[j] = NumberAt(dec, 4 + 2 * j);
        m_scale[j] = FieldScale(m_min[j], NumberAt(dec, 5 + 2 * j), m_bits_comp);
        m_pairs = static_cast<int>(j) + 1;
    }

    const bool indexed_color = cs.GetType() == ColorSpace::e_indexed;
    m_indexed = indexed_color;
    if (indexed_color) {
        m_components = cs.GetBaseCompNum();
        m_high_val = std::clamp(cs.GetHighVal(), 0, 255);
    } else {
        m_components = cs.GetComponentNum();
    }

    if (SDF::Obj* entry = dict->FindObj("Function")) {
        VQZ_CHECK(!indexed_color,
                  "Indexed color space is not allowed if evaluation function is present");
        m_functs = ShadingFunctions::FromEntry(entry);
        if (m_functs.GetCount() == 1 && !entry->GetDirectObj()->IsArray()) {
            const Function& funct = m_functs.Get(0);
            VQZ_CHECK(funct.GetInputCardinality() == 1 &&
                          funct.GetOutputCardinality() == cs.GetComponentNum(),
                      "Bad Function entry in Type %d shading", named_type);
        } else {
            for (int i = 0; i < m_functs.GetCount(); ++i) {
                const Function& funct = m_functs.Get(i);
                VQZ_CHECK(funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == 1,
                          "Bad Function entry in Type %d shading", named_type);
            }
        }
    }

    // A colour holds one value (an index, or the functions' input) or one
    // per component. Decode pairs beyond those are not in the data; with
    // fewer pairs, only as many values as there are pairs are.
    m_values = std::min(m_pairs, indexed_color || HasFunctions() ? 1 : m_components);

    m_max_records = patches ? kMaxPatches : kMaxVertices;
    m_data = dict->GetDecodedStream();
    // Only a hint for setting room aside: a length that cannot be had gives
    // none.
    try {
        m_raw_length = dict->GetRawStreamLength();
    } catch (const std::exception&) {
        m_raw_length = 0;
    }
    m_bits = std::make_unique<Filters::BitStreamReader>(*m_data, 8);
}

MeshStreamReader::~MeshStreamReader() = default;

bool MeshStreamReader::NextRecord() {
    m_bits->SkipToByteBoundary();
    if (m_bits->Peek() < 0)
        return false;
    ++m_records;
    VQZ_CHECK(m_records <= m_max_records, "The shading stream holds too many %s.",
              m_shading_type >= 6 ? "patches" : "vertices");
    return true;
}

uint32_t MeshStreamReader::EstimateVertexRecords() const {
    const uint64_t bits = uint64_t(m_bits_flag) + 2 * uint64_t(m_bits_coord) + uint64_t(m_values) * m_bits_comp;
    const uint64_t bytes = std::max<uint64_t>((bits + 7) / 8, 1);
    return static_cast<uint32_t>(std::min<uint64_t>(m_raw_length / bytes, kReserveVertices));
}

uint32_t MeshStreamReader::ReadFlag() { return m_bits->GetBits(m_bits_flag); }

void MeshStreamReader::ReadPoint(double& x, double& y) {
    const uint32_t raw_x = m_bits->GetBits(m_bits_coord);
    const uint32_t raw_y = m_bits->GetBits(m_bits_coord);
    x = m_xmin + raw_x * m_xscale;
    y = m_ymin + raw_y * m_yscale;
}

void MeshStreamReader::ReadColor(ColorValue& out) {
    const int comps = m_values;
    if (m_indexed) {
        const double value = m_bits->GetBits(m_bits_comp) * m_scale[0] + m_min[0];
        // Indices outside the table (and NaN) take its nearest entry.
        const double index = value >= 0 ? std::min(std::floor(value), double(m_high_val)) : 0.0;
        out.Resize(m_components);
        for (int i = 0; i < m_components; ++i)
            out[i] = 0.0;
        m_cs.GetBaseColor(static_cast<uint8_t>(index), out);
        return;
    }
    double values[kMaxColorValues];
    for (int j = 0; j < comps; ++j)
        values[j] = m_bits->GetBits(m_bits_comp) * m_scale[j] + m_min[j];
    if (HasFunctions()) {
        m_functs.Evaluate(values, 1, m_components, out);
        return;
    }
    // Components without a Decode pair are 0.
    out.Resize(m_components);
    for (int i = 0; i < m_components; ++i)
        out[i] = i < comps ? values[i] : 0.0;
}

std::string MeshStreamReader::DamageNote(const std::exception& error) {
    const char* record = m_shading_type >= 6 ? "patch" : "vertex";
    bool at_end = false;
    try {
        at_end = m_bits->Peek() < 0;
    } catch (const std::exception&) {
        // Data that fails to decode again: the error's own message tells why.
    }
    char text[160];
    if (at_end) {
        std::snprintf(text, sizeof(text), "The data of a type %d shading ends inside %s %u", m_shading_type,
                      record, m_records);
        return text;
    }
    std::snprintf(text, sizeof(text), "A type %d shading cannot be read from %s %u on: ", m_shading_type, record,
                  m_records);
    const auto* sdk = dynamic_cast<const Common::Exception*>(&error);
    return text + (sdk != nullptr ? sdk->GetMessage() : std::string(error.what()));
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
