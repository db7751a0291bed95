// Frames of the scene with the real planet picture: colours of the first and
// later frames, motion, and the credit line where it belongs.
#include <gtest/gtest.h>

#include <algorithm>

#include "BannerFontGlyphs.h"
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

// The line a user should read, written out here rather than taken from the
// program: a wrong character in the program's text fails the comparison.
const char kExpectedCreditLine[] =
    "This ** FREE ** screensaver is designed by *** www.velomire.example ***";

// The lit pixels' extent in the top tenth of the window's left half: at
// this spin the credit line and nothing else (the rings reach that high only
// right of the middle).
struct LitBox {
    int left = -1, bottom = -1;  // bottom: y from the top
};

LitBox LitBoxOfTopLeftBand(const Frame& frame) {
    LitBox box;
    for (int y = 0; y < frame.height / 10; ++y)
        for (int x = 0; x < frame.width / 2; ++x)
            if (frame.at(x, y).b > 0) {
                if (box.left < 0 || x < box.left) box.left = x;
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(Scene, CreditLineStandsWhereTheViewPutsIt) {
    RenderHarness harness(kWidth, kHeight);
    ASSERT_TRUE(harness.ok());
    harness.FirstPaint();
    const Frame frame = harness.Tick();

    // Where the line stands, measured on screen: its lowest pixels (the
    // descender of the 'g' of "designed", row 0 of the glyphs) lie 4.13 % of
    // the height below the top edge, and its first column ('T' fills its top
    // row) at 15.6 % of the width for this 4:3 window.
    const LitBox lit = LitBoxOfTopLeftBand(frame);
    ASSERT_GE(lit.left, 0) << "nothing lit near the top";
    EXPECT_NEAR(0.0413, (double)(lit.bottom + 1) / kHeight, 1.5 / kHeight);
    EXPECT_NEAR(0.156, (double)lit.left / kWidth, 2.0 / kWidth);

    // Every cell of the line, glyph by glyph: where the font sets a bit the
    // pixel is the banner's one colour, elsewhere (the glyph's clear bits
    // and the 2 px gap after it) black.
    const int left = lit.left;
    const int baseFromTop = lit.bottom;  // glyph row 0
    int bannerBlue = -1, litPixels = 0;
    const size_t glyphs = sizeof kExpectedCreditLine - 1;
    for (size_t k = 0; k < glyphs; ++k) {
        const unsigned char* glyph =
            &kBannerFontBytes[(size_t)((unsigned char)kExpectedCreditLine[k] - kBannerFirstCode) *
                              kBannerGlyphHeight];
        for (int row = 0; row < kBannerGlyphHeight; ++row)
            for (int col = 0; col < 10; ++col) {
                const bool set = col < 8 && (glyph[row] & (0x80 >> col)) != 0;
                const Pixel p = frame.at(left + (int)k * 10 + col, baseFromTop - row);
                SCOPED_TRACE(::testing::Message() << "glyph " << k << " '" << kExpectedCreditLine[k]
                                                  << "' row " << row << " col " << col);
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
    EXPECT_GT(litPixels, 500);
    // Nothing follows the line.
    const int end = left + (int)glyphs * 10;
    for (int y = baseFromTop - kBannerGlyphHeight; y <= baseFromTop + 1; ++y)
        for (int x = end; x < end + 40; ++x) ASSERT_EQ(0, frame.at(x, y).b) << x << "," << y;

    // It is drawn again in the same place: the next frame has the same cells.
    const Frame next = harness.Tick();
    for (int x = left; x < end; ++x)
        for (int y = baseFromTop - kBannerGlyphHeight + 1; y <= baseFromTop; ++y)
            ASSERT_EQ(frame.at(x, y).b, next.at(x, y).b);
}

// In a window narrower than 0.9174 of its height the credit line's raster
// position falls left of the view, and OpenGL then drops the whole line, the
// glyphs that would have landed inside the window included. (The real
// picture is needed: its blue gives the line a visible colour.)
TEST(Scene, NarrowWindowShowsNoCreditLine) {
    const int w = 300, h = 400;
    RenderHarness harness(w, h);
    ASSERT_TRUE(harness.ok());
    harness.FirstPaint();
    const Frame frame = harness.Tick();
    // Where the line's glyphs would stand (row 0 at 4.13 % of the height
    // below the top; the line would start 33 px left of the window), in the
    // left half, which the rings do not reach.
    const int baseFromTop = (int)(0.0413 * h);
    int lit = 0;
    for (int y = 0; y <= baseFromTop + 1; ++y)
        for (int x = 0; x < w / 2; ++x)
            if (frame.at(x, y).b > 0) ++lit;
    EXPECT_EQ(0, lit) << "pixels of the credit line in a narrow window";
    // The frame itself was drawn: the planet is lit.
    EXPECT_GT(frame.at(w / 2, h / 2).b, 0);
}

}  // namespace
