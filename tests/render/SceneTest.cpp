// Frames of the scene with the real planet picture: colours of the first and
// later frames, motion, and the credit line where it belongs.
#include <gtest/gtest.h>

#include <cstring>

#include "BannerFontGlyphs.h"
#include "BannerText.h"
#include "RenderHarness.h"

namespace {

const int kWidth = 1024, kHeight = 768;

// Pixels well inside the planet's outline on screen.
bool InsidePlanet(int x, int y) {
    const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
    return dx * dx + dy * dy < 200.0 * 200.0;
}

TEST(Scene, FirstFrameInPictureColoursThenBlueOnlyAndTurning) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    const Frame first = harness.FirstPaint();
    EXPECT_FLOAT_EQ(0.2f, CDrawWnd::s_fSpinAngle);
    int coloured = 0, inside = 0;
    for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4)
            if (InsidePlanet(x, y)) {
                ++inside;
                const Pixel p = first.at(x, y);
                if (p.r > 0 && p.g > 0) ++coloured;
            }
    EXPECT_GT(coloured, inside * 3 / 4) << "the first frame should show the picture's own colours";

    const Frame second = harness.Tick();
    EXPECT_FLOAT_EQ(0.4f, CDrawWnd::s_fSpinAngle);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Pixel p = second.at(x, y);
            ASSERT_TRUE(p.r == 0 && p.g == 0) << "red or green at " << x << "," << y;
        }
    int lit = 0;
    for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4)
            if (InsidePlanet(x, y) && second.at(x, y).b > 0) ++lit;
    EXPECT_GT(lit, inside * 3 / 4) << "the planet should show its blue channel";

    Frame later = second;
    for (int i = 0; i < 25; ++i) later = harness.Tick();  // 5 degrees further
    int changed = 0;
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2)
            if (InsidePlanet(x, y) && second.at(x, y).b != later.at(x, y).b) ++changed;
    EXPECT_GT(changed, 1000) << "the planet does not turn";
}

TEST(Scene, CreditLineStandsWhereTheViewPutsIt) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    harness.FirstPaint();
    const Frame frame = harness.Tick();

    // (-190, 190, -500) through the 45-degree perspective: 0.9174 of the
    // half-height above the centre, 0.9174 / aspect of the half-width left.
    const double reach = 190.0 / 500.0 / std::tan(22.5 * M_PI / 180.0);
    const double aspect = (double)kWidth / kHeight;
    const int left = (int)std::floor((1.0 - reach / aspect) / 2.0 * kWidth);
    const int baseFromBottom = (int)std::floor((1.0 + reach) / 2.0 * kHeight);
    EXPECT_NEAR(0.0413, (1.0 - reach) / 2.0, 0.0001);  // below the top, as a share of the height
    EXPECT_NEAR(0.156, (double)left / kWidth, 0.002);

    // The first twenty glyphs lie clear of the planet and its rings: every
    // pixel of their cells is the banner's one colour where the font sets a
    // bit, and black where it does not.
    int bannerBlue = -1, litPixels = 0;
    const size_t glyphs = 20;
    ASSERT_LE(glyphs, std::strlen(kBannerText));
    for (size_t k = 0; k < glyphs; ++k) {
        const unsigned char* glyph =
            &kBannerFontBytes[(size_t)((unsigned char)kBannerText[k] - kBannerFirstCode) * kBannerGlyphHeight];
        for (int row = 0; row < kBannerGlyphHeight; ++row)
            for (int col = 0; col < 10; ++col) {
                const bool set = col < 8 && (glyph[row] & (0x80 >> col)) != 0;
                const int x = left + (int)k * 10 + col;
                const int y = kHeight - 1 - (baseFromBottom + row);
                const Pixel p = frame.at(x, y);
                SCOPED_TRACE(::testing::Message() << "glyph " << k << " row " << row << " col " << col);
                ASSERT_EQ(0, p.r);
                ASSERT_EQ(0, p.g);
                if (set) {
                    ++litPixels;
                    if (bannerBlue < 0) bannerBlue = p.b;
                    ASSERT_EQ(bannerBlue, p.b);
                } else {
                    ASSERT_EQ(0, p.b);
                }
            }
    }
    EXPECT_GT(bannerBlue, 0) << "the credit line is not lit";
    EXPECT_GT(litPixels, 200);

    // It is drawn again in the same place: the next frame has the same cells.
    const Frame next = harness.Tick();
    for (int x = left; x < left + 200; ++x)
        for (int y = kHeight - baseFromBottom - kBannerGlyphHeight; y < kHeight - baseFromBottom; ++y)
            ASSERT_EQ(frame.at(x, y).b, next.at(x, y).b);
}

}  // namespace
