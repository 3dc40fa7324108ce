// Reads the bit-packed data of a mesh shading stream (ShadingType 4 to 7):
// the field widths, the Decode ranges and the colour functions of its
// dictionary, then the fields of one vertex or patch after another, each
// record starting on a byte boundary.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/ShadingFunctions.h"

namespace vqz {
namespace Filters {
class BitStreamReader;
class Filter;
} // namespace Filters
namespace PDF {

class ColorValue;

namespace Shd {

class MeshStreamReader {
public:
    // Most vertices of a Gouraud mesh and most patches of a patch mesh read
    // from one stream: the mesh grows only as its data arrives, and this
    // bounds what a stream that inflates without end can make it hold.
    static constexpr uint32_t kMaxVertices = uint32_t{1} << 22;
    static constexpr uint32_t kMaxPatches = uint32_t{1} << 18;
    // Most colour values one record colour holds (Decode pairs).
    static constexpr int kMaxColorValues = 32;

    // Reads the entries of the shading stream `dict` of `shading_type` (4 to
    // 7) in the colour space `cs` and opens its decoded data. Throws on
    // malformed entries.
    MeshStreamReader(SDF::Obj* dict, const ColorSpace& cs, int shading_type);
    ~MeshStreamReader();
    MeshStreamReader(const MeshStreamReader&) = delete;
    MeshStreamReader& operator=(const MeshStreamReader&) = delete;

    // Calls `read_record` at the start of each record until the data ends.
    // Reading that stops inside a record (the data cut short, a bad edge
    // flag, data that fails to decode, more records than a mesh may have)
    // ends there: the answer is then the DamageNote, else empty. So a
    // caller that keeps a record only once it is read whole keeps every
    // complete record before the damage. Memory exhaustion propagates.
    template <class ReadRecord>
    std::string ReadRecords(ReadRecord&& read_record) {
        try {
            while (NextRecord())
                read_record();
        } catch (const Common::BadAllocException&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            return DamageNote(error);
        }
        return {};
    }

    // Moves to the start of the next record, skipping the bits left of the
    // last one; false when the data ends there. Throws when the stream holds
    // more records than a mesh may have.
    bool NextRecord();
    // The edge flag (types 4, 6 and 7).
    uint32_t ReadFlag();
    // One point, decoded into shading space.
    void ReadPoint(double& x, double& y);
    // One colour: its values decoded and, with functions, evaluated; or the
    // base colour of an Indexed space. `out` gets GetComponentCount()
    // components (more only from a function array longer than that); those
    // without a value are 0.
    void ReadColor(ColorValue& out);

    // What to report when `error` stopped the reading inside the current
    // record: the shading type, the record and why (the data ending there,
    // or the error's message). The records before it are complete.
    std::string DamageNote(const std::exception& error);

    // Components of the colours read: the colour space's, or its base
    // space's when it is Indexed.
    int GetComponentCount() const { return m_components; }
    // How many vertex records (types 4 and 5) the stream's encoded length
    // would hold were its data not compressed, at most kReserveVertices: room
    // to set aside before reading, so that the vertices are not moved as
    // they arrive. Compressed data holds more, damaged data fewer.
    uint32_t EstimateVertexRecords() const;
    static constexpr uint32_t kReserveVertices = uint32_t{1} << 18;

    // The number of Decode colour pairs.
    int GetPairCount() const { return m_pairs; }
    bool HasFunctions() const { return !m_functs.IsEmpty(); }

private:
    int m_shading_type;
    uint64_t m_raw_length = 0;
    int m_bits_coord = 0;
    int m_bits_comp = 0;
    int m_bits_flag = 0;
    double m_xmin = 0, m_ymin = 0, m_xscale = 0, m_yscale = 0;
    int m_pairs = 0;
    int m_values = 0;
    double m_min[kMaxColorValues] = {};
    double m_scale[kMaxColorValues] = {};
    ColorSpace m_cs;
    bool m_indexed = false;
    int m_high_val = 0;
    int m_components = 0;
    ShadingFunctions m_functs;
    uint32_t m_max_records;
    uint32_t m_records = 0;
    std::unique_ptr<Filters::Filter> m_data;
    std::unique_ptr<Filters::BitStreamReader> m_bits;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
