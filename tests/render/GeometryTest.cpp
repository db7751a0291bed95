// Frames drawn with the two-colour test picture. Its blue channel is empty,
// so from the second frame on the planet is black yet still hides what lies
// behind it; the rings alone show, as blue blended over black.
#include <gtest/gtest.h>

#include "RenderHarness.h"

namespace {

struct RingBand {
    double inner, outer, alpha;
};
const RingBand kRings[] = {
    {35.0, 37.0, 0.2}, {37.5, 38.5, 0.4}, {38.5, 42.0, 0.6}, {42.5, 43.0, 0.5}, {43.5, 46.0, 0.2}};

// Screen distance from the planet's centre.
double FromCentre(const Projected& p, int w, int h) {
    return std::hypot(p.x - w / 2.0, p.y - h / 2.0);
}

TEST(Geometry, PictureTopLiesOnThePlanetsLowerPartAndRingsBlendOrHide) {
    const int w = 1024, h = 768;
    RenderHarness harness(w, h);
    ASSERT_TRUE(harness.ok());

    // First frame, in the picture's own colours: the bottom row was uploaded
    // first, so the picture's top half (red) covers the +z hemisphere, which
    // the frame's rotations tip downwards and towards the viewer.
    const Frame first = harness.FirstPaint();
    const Pixel lower = first.at(w / 2, h / 2 + 200);
    const Pixel upper = first.at(w / 2, h / 2 - 200);
    // A ring in front may dim a colour, never add red or green.
    EXPECT_GT(lower.r, 60);
    EXPECT_EQ(0, lower.g);
    EXPECT_GT(upper.g, 60);
    EXPECT_EQ(0, upper.r);

    const Frame frame = harness.Tick();
    const double spin = CDrawWnd::s_fSpinAngle;
    int frontChecks = 0, behindChecks = 0;
    for (const RingBand& ring : kRings) {
        SCOPED_TRACE(::testing::Message() << "ring " << ring.inner << "-" << ring.outer);
        const double r = (ring.inner + ring.outer) / 2.0;
        const int expected = (int)std::lround(ring.alpha * 255.0);
        // Around the ring: the point farthest beside the planet on screen,
        // and the points in front of and behind the planet whose lines of
        // sight pass closest to its centre (well inside its outline).
        Projected beside{}, front{}, behind{};
        double widest = 0, frontMargin = 0, behindMargin = 0;
        for (double a = 0; a < 360.0; a += 0.25) {
            const double rad = a * M_PI / 180.0;
            const Projected p = ProjectScenePoint(r * std::cos(rad), r * std::sin(rad), 0, spin, w, h);
            const double d = FromCentre(p, w, h);
            const bool onScreen = p.x > 5 && p.x < w - 5 && p.y > 60 && p.y < h - 5;
            if (onScreen && d > widest) {
                widest = d;
                beside = p;
            }
            const double hit = PlanetHitDistance(p.eye);
            if (hit < 0) continue;
            const double dist = std::sqrt(p.eye[0] * p.eye[0] + p.eye[1] * p.eye[1] + p.eye[2] * p.eye[2]);
            const double margin = 240.0 - d;  // pixels inside the outline
            if (dist < hit && margin > frontMargin) {
                frontMargin = margin;
                front = p;
            }
            if (dist > hit && margin > behindMargin) {
                behindMargin = margin;
                behind = p;
            }
        }
        ASSERT_GT(widest, 320) << "no point of the ring found beside the planet";
        const Pixel b = frame.at((int)beside.x, (int)beside.y);
        EXPECT_EQ(0, b.r);
        EXPECT_EQ(0, b.g);
        EXPECT_NEAR(expected, b.b, 3) << "beside the planet at " << beside.x << "," << beside.y;
        if (frontMargin > 20) {
            ++frontChecks;
            const Pixel f = frame.at((int)front.x, (int)front.y);
            EXPECT_NEAR(expected, f.b, 3) << "in front of the planet at " << front.x << "," << front.y;
        }
        if (behindMargin > 20) {
            ++behindChecks;
            const Pixel k = frame.at((int)behind.x, (int)behind.y);
            EXPECT_EQ(0, k.b) << "behind the planet at " << behind.x << "," << behind.y;
        }
    }
    // At this spin the near side of the inner rings crosses the planet and
    // the far side of every ring passes behind it.
    EXPECT_GE(frontChecks, 2);
    EXPECT_GE(behindChecks, 5);
}

}  // namespace
