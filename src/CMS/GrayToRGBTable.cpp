/*
 * Converts grey to RGB by looking each grey byte up in one constant table, with no call into a
 * colour library. Single colours are first reduced to a byte and rows are indexed directly, so
 * both paths give the same result for the same byte. The transform holds no state of its own, so
 * threads can share one object. Callers reach it through the factory at the end, as the class is
 * local to this file.
 */
#include "CMS/GrayToRGBTable.h"

#include "CMS/ComponentByte.h"

#include <cstdint>

namespace vqz {
namespace CMS {

namespace {

// Grey byte -> R = G = B byte, from Little CMS's perceptual transform of the
// built-in grey profile to the built-in sRGB profile.
constexpr uint8_t kGrayToRGB[256] = {
      0,   0,   0,   1,   1,   1,   1,   1,   2,   2,   3,   4,   5,   5,   6,   7,
      7,   9,  10,  11,  12,  13,  14,  16,  17,  18,  19,  20,  21,  23,  24,  25,
     26,  27,  28,  30,  31,  32,  33,  34,  35,  36,  37,  39,  40,  41,  42,  43,
     44,  45,  46,  47,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  60,  61,
     62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  73,  74,  75,  76,  77,  78,
     79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  90,  91,  92,  93,  94,  95,
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128,
    129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144,
    145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160,
    161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176,
    177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192,
    193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208,
    209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224,
    225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 239,
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

class GrayToRGBTableTransform final : public ColorTransform {
public:
    void TransformColor(const double* in, double* out) override
    {
        // For example, 0.5 becomes byte 127, the table gives 128, and all three outputs are 128 /
        // 255, about 0.502.
        out[0] = out[1] = out[2] = kGrayToRGB[ComponentToByte(in[0])] / 255.0;
    }

    void TransformRow(const uint8_t* in, int bytes, uint8_t* out) override
    {
        // Backwards, so that a row converted in place is not overwritten early.
        for (int i = bytes - 1; i >= 0; --i) {
            // Read before the write below: at i = 0 in place, the output covers this very byte.
            const uint8_t v = kGrayToRGB[in[i]];
            // In place, i = 2 fills bytes 6 to 8 while inputs 0 and 1 are still unread; `out`
            // needs 3 * bytes of room.
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
        }
    }

    int GetInputChannels() const override { return 1; }
    int GetOutputChannels() const override { return 3; }
};

} // namespace

std::unique_ptr<ColorTransform> CreateBuiltInGrayToRGBTransform()
{
    return std::make_unique<GrayToRGBTableTransform>();
}

} // namespace CMS
} // namespace vqz
