#include "CMS/CMYKToRGBTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "CMS/ComponentByte.h"
#include "Common/Exception.h"
#include "Common/ResourceData.h"

namespace vqz {
namespace CMS {

namespace {

constexpr int kNodes = 17;
// Steps between neighbouring nodes in the table, in 16-bit values.
constexpr int kStepK = 3;
constexpr int kStepY = kNodes * kStepK;
constexpr int kStepM = kNodes * kStepY;
constexpr int kStepC = kNodes * kStepM;
constexpr size_t kTableBytes = size_t{2} * kNodes * kStepC;

// Where an input byte falls between the nodes: the node below it (0 to 15)
// and the distance from there in 1/65536 of a node (0 to 65536; 255 lands
// on the last node from below).
struct Position {
    int node;
    int64_t fraction;
};

constexpr std::array<Position, 256> MakePositions() {
    std::array<Position, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const int64_t fixed = (int64_t{v} * (kNodes - 1) * 65536 + 127) / 255;
        const int node = std::min(static_cast<int>(fixed >> 16), kNodes - 2);
        table[v] = {node, fixed - int64_t{node} * 65536};
    }
    return table;
}

constexpr std::array<Position, 256> kPositions = MakePositions();

class CMYKToRGBTableTransform final : public ColorTransform {
public:
    CMYKToRGBTableTransform() : mp_table(PDF::Resource::kDefaultCMYKToRGBTable) {
        VQZ_CHECK(PDF::Resource::kDefaultCMYKToRGBTableSize == kTableBytes,
                  "The built-in CMYK table has the wrong size");
    }

    void TransformColor(const double* in, double* out) override {
        const uint8_t px[4] = {ComponentToByte(in[0]), ComponentToByte(in[1]), ComponentToByte(in[2]),
                               ComponentToByte(in[3])};
        uint8_t rgb[3];
        Pixel(px, rgb);
        for (int i = 0; i < 3; ++i) out[i] = rgb[i] / 255.0;
    }

    void TransformRow(const uint8_t* in, int bytes, uint8_t* out) override {
        // Forwards: a pixel's three outputs never pass its own four inputs,
        // so a row converted in place reads each pixel before it is written.
        for (int i = 0; i + 4 <= bytes; i += 4, out += 3) {
            const uint8_t px[4] = {in[i], in[i + 1], in[i + 2], in[i + 3]};
            Pixel(px, out);
        }
    }

    int GetInputChannels() const override { return 4; }
    int GetOutputChannels() const override { return 3; }

private:
    int64_t Node(int index) const {
        const unsigned char* p = mp_table + 2 * static_cast<size_t>(index);
        return int64_t{p[0]} | (int64_t{p[1]} << 8);
    }

    void Pixel(const uint8_t px[4], uint8_t rgb[3]) const {
        const Position c = kPositions[px[0]];
        // Magenta, yellow and black from the largest fraction down: the
        // tetrahedron of the cell that holds the colour.
        std::pair<int64_t, int> axes[3] = {{kPositions[px[1]].fraction, kStepM},
                                           {kPositions[px[2]].fraction, kStepY},
                                           {kPositions[px[3]].fraction, kStepK}};
        if (axes[0].first < axes[1].first) std::swap(axes[0], axes[1]);
        if (axes[1].first < axes[2].first) std::swap(axes[1], axes[2]);
        if (axes[0].first < axes[1].first) std::swap(axes[0], axes[1]);
        const int s1 = axes[0].second;
        const int s2 = s1 + axes[1].second;
        const int s3 = s2 + axes[2].second;
        const int base = c.node * kStepC + kPositions[px[1]].node * kStepM + kPositions[px[2]].node * kStepY +
                         kPositions[px[3]].node * kStepK;
        for (int ch = 0; ch < 3; ++ch) {
            int64_t plane[2];
            for (int p = 0; p < 2; ++p) {
                const int at = base + p * kStepC + ch;
                const int64_t v0 = Node(at);
                const int64_t v1 = Node(at + s1);
                const int64_t v2 = Node(at + s2);
                const int64_t v3 = Node(at + s3);
                const int64_t sum = (v0 << 16) + (v1 - v0) * axes[0].first + (v2 - v1) * axes[1].first +
                                    (v3 - v2) * axes[2].first;
                plane[p] = (sum + 32768) >> 16;
            }
            const int64_t v = plane[0] + (((plane[1] - plane[0]) * c.fraction + 32768) >> 16);
            rgb[ch] = static_cast<uint8_t>((std::clamp<int64_t>(v, 0, 65535) + 128) / 257);
        }
    }

    const unsigned char* mp_table;
};

} // namespace

std::unique_ptr<ColorTransform> CreateBuiltInCMYKToRGBTransform() {
    return std::make_unique<CMYKToRGBTableTransform>();
}

} // namespace CMS
} // namespace vqz
