// The graphics library layer: bitmaps that cannot be made, locks that fail,
// and palettes read back as they were set.
#include "Platform/GdiPlus.h"

#include <gtest/gtest.h>

namespace gdi = vqz::Platform::GdiPlus;

TEST(GdiPlus, BitmapsLocksAndPalettes)
{
    ASSERT_TRUE(gdi::Startup()) << "the GDI+ library (libgdiplus) cannot be loaded or started";

    EXPECT_FALSE(gdi::Bitmap::Create(0, 4, gdi::kPixelFormat24bppRGB));
    EXPECT_FALSE(gdi::Bitmap::Create(4, 4, 0x12345));

    auto bmp = gdi::Bitmap::Create(3, 2, gdi::kPixelFormat4bppIndexed);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixelFormat(), gdi::kPixelFormat4bppIndexed);

    gdi::LockedBits bits;
    ASSERT_TRUE(bmp->LockBits(gdi::kImageLockModeWrite, gdi::kPixelFormat4bppIndexed, bits));
    EXPECT_NE(bits.scan0, nullptr);
    EXPECT_GE(bits.stride, 2);
    EXPECT_EQ(bits.width, 3);
    EXPECT_EQ(bits.height, 2);
    bits.scan0[0] = 0x12;
    // A second lock of a locked bitmap fails, with its status kept.
    gdi::LockedBits again;
    EXPECT_FALSE(bmp->LockBits(gdi::kImageLockModeRead, gdi::kPixelFormat4bppIndexed, again));
    EXPECT_NE(bmp->GetLastStatus(), gdi::kStatusOk);
    EXPECT_EQ(again.scan0, nullptr);
    EXPECT_TRUE(bmp->UnlockBits(bits));
    EXPECT_EQ(bmp->GetLastStatus(), gdi::kStatusOk);

    ASSERT_TRUE(bmp->LockBits(gdi::kImageLockModeRead, gdi::kPixelFormat4bppIndexed, bits));
    EXPECT_EQ(bits.scan0[0], 0x12);
    EXPECT_TRUE(bmp->UnlockBits(bits));

    gdi::Palette set{gdi::kPaletteFlagsGrayScale, {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}};
    EXPECT_TRUE(bmp->SetPalette(set));
    gdi::Palette got;
    ASSERT_TRUE(bmp->GetPalette(got));
    EXPECT_EQ(got.flags, set.flags);
    EXPECT_EQ(got.entries, set.entries);
    EXPECT_FALSE(bmp->SetPalette(gdi::Palette{}));
}
