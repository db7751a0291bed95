// OpenGL through the platform's calls: pixel format and context on a window's
// paint DC, frames swapped through that DC and through later client DCs of
// the same window (as the program does), read back from the server; and a
// window destroyed under a current context.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <X11/Xutil.h>

#include "WindowTestSupport.h"
#include "DriverDisplay.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb WindowPixel(HWND hwnd, int x, int y) {
    Display* dpy = X11DriverDisplay();
    XImage* image = XGetImage(dpy, (Window)(uintptr_t)hwnd, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    auto channel = [p](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return (int)(((p >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    const Rgb rgb = {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

void ExpectNear(Rgb got, Rgb want) {
    EXPECT_NEAR(got.r, want.r, 2);
    EXPECT_NEAR(got.g, want.g, 2);
    EXPECT_NEAR(got.b, want.b, 2);
}

void ClearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST(Gl, FramesReachTheWindowThroughAnyOfItsDeviceContexts) {
    Records().clear();
    HWND hwnd = MakeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 64, 48);
    ASSERT_NE(hwnd, (HWND)NULL);
    ASSERT_TRUE(PumpUntil([] { return !RecordsOf({WM_PAINT}).empty(); }));

    // What the program asks for, on the first paint's device context.
    PAINTSTRUCT ps;
    HDC paintDc = BeginPaint(hwnd, &ps);
    ASSERT_NE(paintDc, (HDC)NULL);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 32;
    const int format = ChoosePixelFormat(paintDc, &pfd);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(SetPixelFormat(paintDc, format, &pfd));
    HGLRC ctx = wglCreateContext(paintDc);
    ASSERT_NE(ctx, (HGLRC)NULL);
    ASSERT_TRUE(wglMakeCurrent(paintDc, ctx));
    EXPECT_EQ(wglGetCurrentContext(), ctx);
    GLint depthBits = 0, doubleBuffered = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_GE(depthBits, 24);
    EXPECT_TRUE(doubleBuffered);

    ClearTo(1.0f, 0.5f, 0.25f);
    ASSERT_TRUE(SwapBuffers(paintDc));
    EndPaint(hwnd, &ps);
    glFinish();
    ExpectNear(WindowPixel(hwnd, 10, 10), {255, 128, 64});

    // Later frames: the context stays current; each swap goes through a new DC.
    const Rgb colours[] = {{0, 0, 255}, {0, 255, 0}};
    for (const Rgb& c : colours) {
        HDC clientDc = GetDC(hwnd);
        ASSERT_NE(clientDc, (HDC)NULL);
        ClearTo(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
        ASSERT_TRUE(SwapBuffers(clientDc));
        EXPECT_EQ(ReleaseDC(hwnd, clientDc), 1);
        glFinish();
        ExpectNear(WindowPixel(hwnd, 60, 40), c);
    }

    // The window goes while a frame is under way: drawing and swapping on do nothing.
    HDC lateDc = GetDC(hwnd);
    ASSERT_TRUE(DestroyWindow(hwnd));
    ClearTo(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(SwapBuffers(lateDc));
    EXPECT_EQ(wglGetCurrentContext(), (HGLRC)NULL);
    ReleaseDC(hwnd, lateDc);
    EXPECT_TRUE(wglDeleteContext(ctx));
    EXPECT_FALSE(wglDeleteContext(ctx));
}

TEST(Gl, NoPixelFormatForColourIndexOrADestroyedWindow) {
    HWND hwnd = MakeWindow(0, WS_OVERLAPPED, 0, 0, 16, 16);
    ASSERT_NE(hwnd, (HWND)NULL);
    HDC dc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = 1;  // colour index
    EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
    pfd.iPixelType = PFD_TYPE_RGBA;
    EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 1);
    DestroyWindow(hwnd);
    EXPECT_EQ(ChoosePixelFormat(dc, &pfd), 0);
    EXPECT_EQ(wglCreateContext(dc), (HGLRC)NULL);
    ReleaseDC(hwnd, dc);
}

}  // namespace
