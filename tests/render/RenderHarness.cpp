#include "RenderHarness.h"

#include <chrono>
#include <cstdlib>
#include <thread>

RenderHarness::RenderHarness(int width, int height) : m_width(width), m_height(height) {
    m_xvfb = std::make_unique<PrivateXvfb>(std::to_string(width) + "x" + std::to_string(height) +
                                           "x24");
    if (!m_xvfb->ok()) return;
    setenv("DISPLAY", m_xvfb->display().c_str(), 1);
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
    while (CDrawWnd::s_nGLInitCount == 0 && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ReadFront();
}

Frame RenderHarness::Tick() {
    ::SendMessageA(m_pWnd->m_hWnd, WM_TIMER, 1, 0);
    return ReadFront();
}

Frame RenderHarness::ReadFront() {
    Frame f;
    f.width = m_width;
    f.height = m_height;
    f.rgb.resize((size_t)m_width * m_height * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, m_width, m_height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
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

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 r = {};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
    return r;
}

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
    const Mat4 model = Mul(Translate(0, 0, -100),
                           Mul(Rotate(30, 0, 0, 1), Mul(Rotate(spinDegrees, 0, 1, 0), Rotate(70, 1, 0, 0))));
    const Mat4 full = Mul(Perspective(45.0, (double)width / height, 1.0, 1000.0), model);
    const double p[4] = {px, py, pz, 1.0};
    double eye[4], clip[4];
    Apply(model, p, eye);
    Apply(full, p, clip);
    return {(clip[0] / clip[3] + 1.0) / 2.0 * width, height - (clip[1] / clip[3] + 1.0) / 2.0 * height,
            -eye[2]};
}
