#include "Filters/PNGRowFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace PNG = vqz::Filters::PNG;
using PNG::RowFilter;
using Bytes = std::vector<uint8_t>;

namespace {

// What a PNG decoder does with a filtered row: the row back.
Bytes Unfilter(RowFilter filter, const Bytes& filtered, const Bytes& previous, size_t pixel_bytes)
{
    Bytes row(filtered.size());
    for (size_t i = 0; i < row.size(); ++i) {
        const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0, b = previous[i];
        const int c = i >= pixel_bytes ? previous[i - pixel_bytes] : 0;
        int predicted = 0;
        switch (filter) {
        case RowFilter::e_none: break;
        case RowFilter::e_sub: predicted = a; break;
        case RowFilter::e_up: predicted = b; break;
        case RowFilter::e_average: predicted = (a + b) / 2; break;
        case RowFilter::e_paeth: {
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        }
        row[i] = static_cast<uint8_t>(filtered[i] + predicted);
    }
    return row;
}

RowFilter Choose(const Bytes& row, const Bytes& previous, size_t pixel_bytes)
{
    return PNG::ChooseRowFilter(row.data(), previous.data(), row.size(), pixel_bytes);
}

} // namespace

TEST(PNGRowFilter, SimdAndScalarAnswerAlike)
{
    std::mt19937 random(7);
    // Lengths around the 16-byte blocks, every pixel size, bytes drawn from
    // a narrow and a full range (the narrow one makes the sums close, so
    // ties and near ties are met, and brings the Paeth predictor's three
    // cases and its equal distances), rows equal to the one above, and the
    // magnitudes' corners 0, 31, 32, 33, 127, 128, 129 and 255.
    for (size_t pixel_bytes : {1, 2, 3, 4, 6, 8}) {
        for (size_t bytes = 0; bytes <= 70; ++bytes) {
            for (int spread : {2, 8, 256}) {
                for (int round = 0; round < 12; ++round) {
                    Bytes row(bytes), previous(bytes);
                    for (size_t i = 0; i < bytes; ++i) {
                        previous[i] = static_cast<uint8_t>(random());
                        row[i] = static_cast<uint8_t>(previous[i] + static_cast<int>(random() % spread) - spread / 2);
                    }
                    if (round == 0)
                        row = previous;
                    ASSERT_EQ(Choose(row, previous, pixel_bytes),
                              PNG::ChooseRowFilterScalar(row.data(), previous.data(), bytes, pixel_bytes))
                        << bytes << " bytes, " << pixel_bytes << " per pixel, spread " << spread << ", round "
                        << round;
                }
            }
        }
    }
    for (uint8_t corner : {0, 31, 32, 33, 127, 128, 129, 255}) {
        for (int step : {0, 1, 97}) {
            Bytes row(37, corner), previous(37);
            for (size_t i = 0; i < row.size(); ++i)
                previous[i] = static_cast<uint8_t>(corner + step * static_cast<int>(i));
            EXPECT_EQ(Choose(row, previous, 3), PNG::ChooseRowFilterScalar(row.data(), previous.data(), 37, 3));
        }
    }
}

TEST(PNGRowFilter, EachKindOfRowTakesTheFilterThatFlattensIt)
{
    constexpr size_t kPixels = 16, kBytes = 3 * kPixels;
    auto rgb = [](auto value) {
        Bytes row(kBytes);
        for (size_t i = 0; i < kBytes; ++i)
            row[i] = static_cast<uint8_t>(value(i / 3, i % 3));
        return row;
    };
    const Bytes white(kBytes, 255), black(kBytes, 0);
    const Bytes ramp = rgb([](size_t x, size_t k) { return 60 + 4 * x + k; });
    // A plane: each byte is its left neighbour plus the one above less the
    // one above-left, which Paeth predicts exactly.
    auto plane = [&](int y) { return rgb([y](size_t x, size_t k) { return 20 + 3 * x + 5 * y + k; }); };
    // Each byte halfway between its left neighbour and the one above (200).
    Bytes halfway(kBytes);
    for (size_t i = 0; i < kBytes; ++i)
        halfway[i] = static_cast<uint8_t>(((i >= 3 ? halfway[i - 3] : 0) + 200) / 2);
    // Irregular bytes, and the same one step brighter.
    const Bytes photo = rgb([](size_t x, size_t k) { return 40 + (x * 71 + k * 29) % 150; });
    Bytes brighter(photo);
    for (uint8_t& v : brighter)
        ++v;

    const struct {
        const char* name;
        Bytes row, previous;
        RowFilter want;
    } cases[] = {
        {"blank paper under blank paper", white, white, RowFilter::e_up},
        {"black under black: all 0 already", black, black, RowFilter::e_none},
        {"black under anything", black, ramp, RowFilter::e_none},
        {"a flat colour under a ramp", white, ramp, RowFilter::e_sub},
        {"a horizontal ramp under black", ramp, black, RowFilter::e_sub},
        {"irregular bytes one step above the row above", brighter, photo, RowFilter::e_up},
        {"a diagonal plane", plane(1), plane(0), RowFilter::e_paeth},
        {"halfway between left and above", halfway, Bytes(kBytes, 200), RowFilter::e_average},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Choose(c.row, c.previous, 3), c.want) << c.name;
        EXPECT_EQ(PNG::ChooseRowFilterScalar(c.row.data(), c.previous.data(), kBytes, 3), c.want) << c.name;
    }
}

// Every filter, every pixel size and lengths around the 16-byte blocks: the
// SIMD routine writes what its plain twin writes, and the decoder's rule
// gives the row back.
TEST(PNGRowFilter, AppliedFiltersAreUndoneByTheDecoderRule)
{
    std::mt19937 random(11);
    for (size_t pixel_bytes = 1; pixel_bytes <= 8; ++pixel_bytes) {
        for (size_t bytes : {0, 1, 7, 8, 15, 16, 17, 31, 33, 45, 64, 70}) {
            Bytes row(bytes), previous(bytes);
            for (size_t i = 0; i < bytes; ++i) {
                row[i] = static_cast<uint8_t>(random());
                previous[i] = static_cast<uint8_t>(random());
            }
            for (RowFilter filter : {RowFilter::e_none, RowFilter::e_sub, RowFilter::e_up, RowFilter::e_average,
                                     RowFilter::e_paeth}) {
                Bytes filtered(bytes), plain(bytes);
                PNG::ApplyRowFilter(filter, row.data(), previous.data(), bytes, pixel_bytes, filtered.data());
                PNG::ApplyRowFilterScalar(filter, row.data(), previous.data(), bytes, pixel_bytes, plain.data());
                EXPECT_EQ(filtered, plain) << "filter " << static_cast<int>(filter) << ", " << bytes << " bytes, "
                                           << pixel_bytes << " per pixel";
                EXPECT_EQ(Unfilter(filter, filtered, previous, pixel_bytes), row)
                    << "filter " << static_cast<int>(filter) << ", " << bytes << " bytes, " << pixel_bytes
                    << " per pixel";
            }
        }
    }
}
