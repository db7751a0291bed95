// Rendering contexts over GLX, for the layer's OpenGL calls (the layer's
// Gl.cpp keeps the contexts and their rules). An X window's visual is fixed
// when it is made, so every window of ours is created with the one visual
// chosen here, and the pixel format offered is that visual's.
#include "X11Internal.h"

namespace x11 {

namespace {

int VisualAttribute(int attribute) {
    int value = 0;
    if (glXGetConfig(X().dpy, X().visual, attribute, &value) != 0) return 0;
    return value;
}

}  // namespace

XVisualInfo* ChooseWindowVisual() {
    X11State& s = X();
    if (s.visual != nullptr) return s.visual;
    // The program asks for a 32-bit depth buffer, which software renderers
    // seldom offer; the deepest one of at least 24 bits serves as well.
    static const int kDepths[] = {24, 16, 1};
    for (int depth : kDepths) {
        int attrs[] = {GLX_RGBA,      GLX_DOUBLEBUFFER, GLX_RED_SIZE,   8,     GLX_GREEN_SIZE, 8,
                       GLX_BLUE_SIZE, 8,                GLX_DEPTH_SIZE, depth, None};
        s.visual = glXChooseVisual(s.dpy, s.screen, attrs);
        if (s.visual != nullptr) return s.visual;
    }
    int anyRgba[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    s.visual = glXChooseVisual(s.dpy, s.screen, anyRgba);
    return s.visual;
}

bool PixelConfigX(PixelConfig* config) {
    if (X().visual == nullptr) return false;
    config->rgba = VisualAttribute(GLX_USE_GL) && VisualAttribute(GLX_RGBA);
    config->doubleBuffer = VisualAttribute(GLX_DOUBLEBUFFER);
    config->red = VisualAttribute(GLX_RED_SIZE);
    config->green = VisualAttribute(GLX_GREEN_SIZE);
    config->blue = VisualAttribute(GLX_BLUE_SIZE);
    config->alpha = VisualAttribute(GLX_ALPHA_SIZE);
    config->depth = VisualAttribute(GLX_DEPTH_SIZE);
    return true;
}

HGLRC CreateContextX() {
    X11State& s = X();
    if (s.visual == nullptr) return NULL;
    GLXContext ctx = glXCreateContext(s.dpy, s.visual, nullptr, True);
    if (ctx == nullptr) ctx = glXCreateContext(s.dpy, s.visual, nullptr, False);
    return (HGLRC)ctx;
}

bool MakeCurrentX(HWND hwnd, HGLRC context) {
    X11State& s = X();
    if (context == NULL) {
        if (s.dpy != nullptr) glXMakeCurrent(s.dpy, None, nullptr);
        return true;
    }
    return glXMakeCurrent(s.dpy, ToXid(hwnd), (GLXContext)context);
}

void DestroyContextX(HGLRC context) {
    if (X().dpy != nullptr) glXDestroyContext(X().dpy, (GLXContext)context);
}

BOOL SwapBuffersX(HWND hwnd) {
    glXSwapBuffers(X().dpy, ToXid(hwnd));
    XFlush(X().dpy);  // the frame is shown now, not at the loop's next wait
    return TRUE;
}

}  // namespace x11
