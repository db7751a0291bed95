// A drawing window on a private X server whose frames the test steps by hand
// (its own timer is stopped), and what the scene's transforms put where on
// the screen, for checking pixels of the rendered frames.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "DrawWnd.h"
#include "PrivateXvfb.h"

struct Pixel {
    int r, g, b;
};

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // bottom row first, as OpenGL reads it
    // x from the left, y from the TOP of the window.
    Pixel at(int x, int y) const {
        const uint8_t* p = &rgb[((size_t)(height - 1 - y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// The private X server of this test process. It outlives every window and
// is stopped after the last test (see ExitWithResultMain.cpp).
PrivateXvfb& RenderDisplay(int width, int height);

class RenderHarness {
public:
    RenderHarness(int width, int height);
    ~RenderHarness();
    bool ok() const { return m_ok; }

    // The first paint: OpenGL set-up, then frame 1.
    Frame FirstPaint();
    // One more frame, as a tick of the window's timer draws it.
    Frame Tick();
    // Makes the window this size, through the X server as a user's resize
    // would, and lets the resulting messages arrive.
    void Resize(int width, int height);
    CDrawWnd* wnd() const { return m_pWnd; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    Frame ReadFront();
    CDrawWnd* m_pWnd = nullptr;
    int m_width, m_height;
    bool m_ok = false;
};

// Where the frame's transforms put a point of the planet's own space (the
// sphere's and rings' coordinates) at a given spin: window x, y from the top,
// and the distance in front of the viewer.
struct Projected {
    double x, y, depth;
    double eye[3];  // the point in eye space, before the perspective
};

// Where the ray from the eye through an eye-space point first meets the
// planet (radius 30, at 100 units straight ahead): its distance, or a
// negative number when it misses.
double PlanetHitDistance(const double eye[3]);
Projected ProjectScenePoint(double px, double py, double pz, double spinDegrees, int width,
                            int height);
