/*
 * Runs a drawing window on a private X server and predicts where its scene lands on screen. The
 * harness starts the server on first use, creates the window there and stops its timer, so that
 * frames come from dispatched messages or an explicit tick. FirstPaint must come before Tick,
 * since it pumps messages until OpenGL is set up. Both return the screen's pixels read over a
 * second X connection. The matrix code below repeats the scene's transforms on the CPU, so a test
 * can compare a predicted position with a pixel.
 */
#include "RenderHarness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "DriverDisplay.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

PrivateXvfb* g_renderDisplay = nullptr;

// Stops the server once every test has run.
class RenderDisplayEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete g_renderDisplay;
        g_renderDisplay = nullptr;
    }
};
// Registered during static initialization, so it is in place before RUN_ALL_TESTS; googletest
// takes ownership of the object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new RenderDisplayEnvironment);

}  // namespace

PrivateXvfb& RenderDisplay(int width, int height) {
    // Only the first call's size counts: later calls get the same server, whatever they ask for.
    if (g_renderDisplay == nullptr)
        g_renderDisplay = new PrivateXvfb(std::to_string(width) + "x" + std::to_string(height) + "x24");
    return *g_renderDisplay;
}

RenderHarness::RenderHarness(int width, int height) : m_width(width), m_height(height) {
    PrivateXvfb& xvfb = RenderDisplay(width, height);
    if (!xvfb.ok()) return;
    // Must precede Create, and ReadFront opens its own connection from the same variable.
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    m_pWnd = new CDrawWnd(TRUE);
    const CRect rect(0, 0, width, height);
    if (!m_pWnd->Create(0, WS_POPUP | WS_VISIBLE, rect, NULL, 0, NULL)) {
        m_pWnd = nullptr;
        return;
    }
    ::KillTimer(m_pWnd->m_hWnd, 1);  // the test steps the frames itself
    m_ok = true;
}

RenderHarness::~RenderHarness() {
    if (m_pWnd != nullptr) ::DestroyWindow(m_pWnd->m_hWnd);  // the object deletes itself
}

Frame RenderHarness::FirstPaint() {
    // The window's first paint arrives once it is on screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The count is static, so once it is non-zero this pumps nothing. After a timeout a frame is
    // still returned, so callers check the count themselves.
    while (CDrawWnd::s_nGLInitCount == 0 && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ReadFront();
}

void RenderHarness::Resize(int width, int height) {
    Display* dpy = X11DriverDisplay();
    XResizeWindow(dpy, (Window)(uintptr_t)m_pWnd->m_hWnd, width, height);
    XSync(dpy, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Pumps for the full 300 ms, with no early exit. m_width and m_height keep their old values,
    // so later frames are still read at the original size.
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Frame RenderHarness::Tick() {
    ::SendMessageA(m_pWnd->m_hWnd, WM_TIMER, 1, 0);
    return ReadFront();
}

// What the screen shows, read by a connection of the test's own: the frame
// as presented, not whatever the GL buffers hold.
Frame RenderHarness::ReadFront() {
    glFinish();
    XSync(X11DriverDisplay(), False);  // the swap has reached the server
    Frame f;
    f.width = m_width;
    f.height = m_height;
    f.rgb.assign((size_t)m_width * m_height * 3, 0);
    Display* dpy = XOpenDisplay(getenv("DISPLAY"));
    // On failure the frame stays black but full-sized, so Frame::at remains within bounds.
    if (dpy == nullptr) return f;
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, m_width, m_height, AllPlanes, ZPixmap);
    if (img != nullptr) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                // XImage rows run from the top, Frame rows from the bottom: at height 480, y = 0
                // is stored in row 479.
                uint8_t* d = &f.rgb[((size_t)(m_height - 1 - y) * m_width + x) * 3];
                d[0] = (p >> 16) & 0xff;
                d[1] = (p >> 8) & 0xff;
                d[2] = p & 0xff;
            }
        XDestroyImage(img);
    }
    XCloseDisplay(dpy);
    return f;
}

namespace {

struct Mat4 {
    double m[16];  // column-major, as OpenGL keeps it
};

Mat4 Identity() {
    Mat4 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

// The product applies b first, then a.
Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 r = {};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
    return r;
}

// The axis must have unit length, as nothing normalizes it here.
Mat4 Rotate(double degrees, double x, double y, double z) {
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    Mat4 r = Identity();
    r.m[0] = x * x * (1 - c) + c;
    r.m[1] = y * x * (1 - c) + z * s;
    r.m[2] = x * z * (1 - c) - y * s;
    r.m[4] = x * y * (1 - c) - z * s;
    r.m[5] = y * y * (1 - c) + c;
    r.m[6] = y * z * (1 - c) + x * s;
    r.m[8] = x * z * (1 - c) + y * s;
    r.m[9] = y * z * (1 - c) - x * s;
    r.m[10] = z * z * (1 - c) + c;
    return r;
}

Mat4 Translate(double x, double y, double z) {
    Mat4 r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat4 Perspective(double fovy, double aspect, double zNear, double zFar) {
    // fovy / 360 * pi is half the angle in radians: 45 degrees gives f = 1 / tan(22.5°), about
    // 2.414.
    const double f = 1.0 / std::tan(fovy * M_PI / 360.0);
    Mat4 r = {};
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zFar + zNear) / (zNear - zFar);
    r.m[11] = -1.0;
    r.m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return r;
}

void Apply(const Mat4& m, const double in[4], double out[4]) {
    for (int row = 0; row < 4; ++row) {
        out[row] = 0;
        for (int k = 0; k < 4; ++k) out[row] += m.m[k * 4 + row] * in[k];
    }
}

}  // namespace

Projected ProjectScenePoint(double px, double py, double pz, double spinDegrees, int width,
                            int height) {
    // Read from the right: tilt by 70, spin, roll by 30, then push 100 units away. Another order
    // would move the predicted points.
    const Mat4 model = Mul(Translate(0, 0, -100),
                           Mul(Rotate(30, 0, 0, 1), Mul(Rotate(spinDegrees, 0, 1, 0), Rotate(70, 1, 0, 0))));
    const Mat4 full = Mul(Perspective(45.0, (double)width / height, 1.0, 1000.0), model);
    const double p[4] = {px, py, pz, 1.0};
    double eye[4], clip[4];
    Apply(model, p, eye);
    Apply(full, p, clip);
    // Clip w equals the distance ahead, so it must not be zero. The origin at 1024x768 gives x =
    // 512, y = 384, depth 100.
    return {(clip[0] / clip[3] + 1.0) / 2.0 * width,
            height - (clip[1] / clip[3] + 1.0) / 2.0 * height,
            -eye[2],
            {eye[0], eye[1], eye[2]}};
}

double PlanetHitDistance(const double eye[3]) {
    const double len = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    const double d[3] = {eye[0] / len, eye[1] / len, eye[2] / len};
    // |t d - c|^2 = r^2 with c = (0, 0, -100), r = 30.
    const double b = d[2] * -100.0;  // d . c
    // Straight ahead b is 100, disc is 10000 - 9100 = 900, and the nearer root is 100 - 30 = 70.
    const double disc = b * b - (100.0 * 100.0 - 30.0 * 30.0);
    if (disc < 0) return -1.0;
    return b - std::sqrt(disc);
}
