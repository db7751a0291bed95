// Pixel formats and rendering contexts over GLX, for the layer's OpenGL calls. An X window's visual is fixed
// when it is made, so every window of ours is created with the one visual
// chosen here, and ChoosePixelFormat only checks the request against it.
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

void ForgetGlWindow(HWND hwnd) {
    X11State& s = X();
    if (s.currentGlWindow != hwnd || s.dpy == nullptr) return;
    // A context left current on a destroyed drawable would draw into nothing
    // at best; drawing without a current context is harmless.
    glXMakeCurrent(s.dpy, None, nullptr);
    s.currentGlWindow = NULL;
}

void ReleaseGl() {
    X11State& s = X();
    if (s.dpy == nullptr) return;
    glXMakeCurrent(s.dpy, None, nullptr);
    s.currentGlWindow = NULL;
    for (GLXContext ctx : s.contexts) glXDestroyContext(s.dpy, ctx);
    s.contexts.clear();
}

int ChoosePixelFormatX(HDC, const PIXELFORMATDESCRIPTOR* ppfd) {
    if (X().visual == nullptr) return 0;
    if (ppfd->iPixelType != PFD_TYPE_RGBA || !VisualAttribute(GLX_USE_GL) || !VisualAttribute(GLX_RGBA))
        return 0;
    if ((ppfd->dwFlags & PFD_DOUBLEBUFFER) && !VisualAttribute(GLX_DOUBLEBUFFER)) return 0;
    const int rgb = VisualAttribute(GLX_RED_SIZE) + VisualAttribute(GLX_GREEN_SIZE) +
                    VisualAttribute(GLX_BLUE_SIZE);
    if (rgb + VisualAttribute(GLX_ALPHA_SIZE) < ppfd->cColorBits && rgb < 24) return 0;
    const int depth = VisualAttribute(GLX_DEPTH_SIZE);
    if (depth < ppfd->cDepthBits && depth < 24) return 0;
    return 1;
}

HGLRC CreateContextX(HDC) {
    X11State& s = X();
    if (s.visual == nullptr) return NULL;
    GLXContext ctx = glXCreateContext(s.dpy, s.visual, nullptr, True);
    if (ctx == nullptr) ctx = glXCreateContext(s.dpy, s.visual, nullptr, False);
    if (ctx == nullptr) return NULL;
    s.contexts.insert(ctx);
    return (HGLRC)ctx;
}

BOOL MakeCurrentX(HDC hdc, HGLRC hglrc) {
    X11State& s = X();
    if (hglrc == NULL) {
        if (s.dpy != nullptr) glXMakeCurrent(s.dpy, None, nullptr);
        s.currentGlWindow = NULL;
        return TRUE;
    }
    DeviceContext* dc = DcOf(hdc);
    if (dc == nullptr || StateOf(dc->hwnd) == nullptr || s.contexts.count((GLXContext)hglrc) == 0)
        return FALSE;
    if (!glXMakeCurrent(s.dpy, ToXid(dc->hwnd), (GLXContext)hglrc)) return FALSE;
    s.currentGlWindow = dc->hwnd;
    return TRUE;
}

BOOL DeleteContextX(HGLRC hglrc) {
    X11State& s = X();
    GLXContext ctx = (GLXContext)hglrc;
    if (s.contexts.erase(ctx) == 0) return FALSE;
    if (glXGetCurrentContext() == ctx) {
        glXMakeCurrent(s.dpy, None, nullptr);
        s.currentGlWindow = NULL;
    }
    glXDestroyContext(s.dpy, ctx);
    return TRUE;
}

HGLRC CurrentContextX() { return (HGLRC)glXGetCurrentContext(); }

BOOL SwapBuffersX(HDC hdc) {
    glXSwapBuffers(X().dpy, ToXid(DcOf(hdc)->hwnd));
    XFlush(X().dpy);  // the frame is shown now, not at the loop's next wait
    return TRUE;
}

}  // namespace x11
