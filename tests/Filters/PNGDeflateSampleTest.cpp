/*
 * Feeds eight synthetic rows of each kind of image to a DeflateSample and checks the level and
 * filtered flag it then gives. Each row first goes through ChooseRowFilter, and AddRow takes that
 * answer together with the row and the one above it, so the rows have to come in order from the
 * top.
 */
#include "Filters/PNGDeflateSample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace PNG = vqz::Filters::PNG;
using PNG::DeflateSample;
using PNG::RowFilter;

TEST(PNGDeflateSample, SettingsFollowTheKindOfImage)
{
    constexpr size_t kPixels = 64;
    // The fixed seed repeats the same noise on each run. Both photograph kinds draw from this one
    // generator, so reordering the table or changing the row count changes their bytes.
    std::mt19937 random(3);
    // Each kind: bytes per pixel and the value of pixel x's sample k of row y.
    const struct {
        const char* name;
        size_t pixel_bytes;
        std::function<int(size_t x, size_t k, size_t y)> value;
        int level;
        bool filtered;
    } kinds[] = {
        {"a diagonal shading", 3, [](size_t x, size_t k, size_t y) { return (x * 3 + y * 5 + k * 40) / 7; }, 6, false},
        {"a grey shading", 1, [](size_t x, size_t, size_t y) { return (x + y * 2) / 3; }, 6, false},
        {"a grey photograph", 1, [&](size_t, size_t, size_t) { return random() % 200; }, 4, true},
        {"a colour photograph", 3, [&](size_t, size_t, size_t) { return random() % 200; }, 4, false},
    };
    for (const auto& kind : kinds) {
        DeflateSample sample;
        const size_t bytes = kPixels * kind.pixel_bytes;
        // The first row is filtered against a row of zeros, as PNG does at the top of an image.
        std::vector<uint8_t> previous(bytes, 0), row(bytes);
        for (size_t y = 0; y < 8; ++y) {
            // With 3 bytes per pixel, byte 7 is sample 1 of pixel 2.
            for (size_t i = 0; i < bytes; ++i)
                row[i] = static_cast<uint8_t>(kind.value(i / kind.pixel_bytes, i % kind.pixel_bytes, y));
            const RowFilter filter = PNG::ChooseRowFilter(row.data(), previous.data(), bytes, kind.pixel_bytes);
            sample.AddRow(row.data(), previous.data(), bytes, kind.pixel_bytes, filter);
            previous = row;
        }
        EXPECT_EQ(sample.Rows(), 8u) << kind.name;
        const PNG::DeflateSettings settings = sample.Settings(kind.pixel_bytes);
        EXPECT_EQ(settings.level, kind.level) << kind.name;
        EXPECT_EQ(settings.filtered, kind.filtered) << kind.name;
    }
    // An image whose rows all equal the first one adds nothing: level 6.
    const PNG::DeflateSettings blank = DeflateSample().Settings(3);
    EXPECT_EQ(blank.level, 6);
    EXPECT_FALSE(blank.filtered);
}
