// Pixel formats and rendering contexts over EGL on Wayland, for the layer's
// OpenGL calls: desktop OpenGL (EGL_OPENGL_API) in a compatibility context,
// so the same fixed-function GL and GLU code draws as under GLX. A window's
// EGL surface is made on first use, at the size the compositor configured.
// The swap interval is 0: frames are paced by the program's timer, held
// until the compositor has shown the previous frame (AwaitFrameShown), so a
// hidden output never blocks the loop and costs no drawing.
#include <cstring>

#include "WaylandInternal.h"
// After EGL's own header, which it extends.
#include <EGL/eglext.h>

namespace wl {

namespace {

bool HasClientExtension(const char* name) {
    const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);  // NULL before EGL 1.5 without the EXT
    const size_t n = strlen(name);
    for (const char* p = list; p != nullptr && (p = strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// The connection's EGL display, named as a Wayland one (EGL 1.5, else the
// EXT); eglGetDisplay would have to guess the platform from the pointer.
EGLDisplay PlatformDisplay(wl_display* display) {
    if (HasClientExtension("EGL_KHR_platform_wayland") || HasClientExtension("EGL_EXT_platform_wayland")) {
        if (auto get = (PFNEGLGETPLATFORMDISPLAYPROC)eglGetProcAddress("eglGetPlatformDisplay"))
            return get(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
        if (auto get = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT"))
            return get(EGL_PLATFORM_WAYLAND_EXT, display, nullptr);
    }
    return eglGetDisplay((EGLNativeDisplayType)display);
}

bool InitEgl() {
    WaylandState& w = W();
    if (w.eglConfig != nullptr) return true;
    if (w.egl == EGL_NO_DISPLAY) {
        w.egl = PlatformDisplay(w.display);
        if (w.egl == EGL_NO_DISPLAY || !eglInitialize(w.egl, nullptr, nullptr)) {
            w.egl = EGL_NO_DISPLAY;
            return false;
        }
    }
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    // The program asks for a 32-bit depth buffer, which software renderers
    // seldom offer; the deepest one of at least 24 bits serves as well. No
    // alpha: the surface is opaque.
    for (EGLint depth : {24, 16}) {
        const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                EGL_BLUE_SIZE,    8,              EGL_ALPHA_SIZE,      0,
                                EGL_DEPTH_SIZE,   depth,          EGL_NONE};
        // EGL lists deeper colour first (10 bits a channel where offered),
        // which some compositors' software renderers cannot show: the first
        // with exactly 8 bits a channel is taken, one without alpha (an
        // XRGB buffer, opaque to every compositor) before one with.
        EGLConfig configs[64];
        EGLint count = 0;
        if (!eglChooseConfig(w.egl, attrs, configs, 64, &count)) continue;
        for (EGLint wantedAlpha : {0, 8})
            for (EGLint i = 0; i < count; ++i) {
                EGLint r = 0, g = 0, b = 0, a = 0;
                eglGetConfigAttrib(w.egl, configs[i], EGL_RED_SIZE, &r);
                eglGetConfigAttrib(w.egl, configs[i], EGL_GREEN_SIZE, &g);
                eglGetConfigAttrib(w.egl, configs[i], EGL_BLUE_SIZE, &b);
                eglGetConfigAttrib(w.egl, configs[i], EGL_ALPHA_SIZE, &a);
                if (r == 8 && g == 8 && b == 8 && a == wantedAlpha) {
                    w.eglConfig = configs[i];
                    return true;
                }
            }
    }
    w.eglConfig = nullptr;
    return false;
}

EGLint ConfigAttribute(EGLint attribute) {
    EGLint value = 0;
    eglGetConfigAttrib(W().egl, W().eglConfig, attribute, &value);
    return value;
}

// The window's EGL surface, made at its configured size on first use.
EGLSurface SurfaceFor(HWND hwnd) {
    Surface* s = SurfaceOf(hwnd);
    WindowState* st = StateOf(hwnd);
    if (s == nullptr || st == nullptr) return EGL_NO_SURFACE;
    const int width = st->width > 0 ? st->width : 1, height = st->height > 0 ? st->height : 1;
    if (s->eglWindow == nullptr) {
        s->eglWindow = wl_egl_window_create(s->surface, width, height);
        if (s->eglWindow == nullptr) return EGL_NO_SURFACE;
        s->eglSurface = eglCreateWindowSurface(W().egl, W().eglConfig,
                                               (EGLNativeWindowType)s->eglWindow, nullptr);
    } else {
        wl_egl_window_resize(s->eglWindow, width, height, 0, 0);
    }
    return s->eglSurface;
}

}  // namespace

int ChoosePixelFormatW(HDC, const PIXELFORMATDESCRIPTOR* pfd) {
    if (!InitEgl() || pfd->iPixelType != PFD_TYPE_RGBA) return 0;
    const int rgb = ConfigAttribute(EGL_RED_SIZE) + ConfigAttribute(EGL_GREEN_SIZE) +
                    ConfigAttribute(EGL_BLUE_SIZE);
    if (rgb + ConfigAttribute(EGL_ALPHA_SIZE) < pfd->cColorBits && rgb < 24) return 0;
    const int depth = ConfigAttribute(EGL_DEPTH_SIZE);
    if (depth < pfd->cDepthBits && depth < 24) return 0;
    return 1;
}

HGLRC CreateContextW(HDC) {
    WaylandState& w = W();
    if (!InitEgl()) return NULL;
    EGLContext ctx = eglCreateContext(w.egl, w.eglConfig, EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT) return NULL;
    w.contexts.insert(ctx);
    return (HGLRC)ctx;
}

BOOL MakeCurrentW(HDC hdc, HGLRC hglrc) {
    WaylandState& w = W();
    if (hglrc == NULL) {
        if (w.egl != EGL_NO_DISPLAY) eglMakeCurrent(w.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        w.currentGlWindow = NULL;
        return TRUE;
    }
    DeviceContext* dc = DcOf(hdc);
    if (dc == nullptr || w.contexts.count((EGLContext)hglrc) == 0) return FALSE;
    const EGLSurface surface = SurfaceFor(dc->hwnd);
    if (surface == EGL_NO_SURFACE) return FALSE;
    if (!eglMakeCurrent(w.egl, surface, surface, (EGLContext)hglrc)) return FALSE;
    eglSwapInterval(w.egl, 0);
    w.currentGlWindow = dc->hwnd;
    return TRUE;
}

BOOL DeleteContextW(HGLRC hglrc) {
    WaylandState& w = W();
    EGLContext ctx = (EGLContext)hglrc;
    if (w.contexts.erase(ctx) == 0) return FALSE;
    if (eglGetCurrentContext() == ctx) {
        eglMakeCurrent(w.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        w.currentGlWindow = NULL;
    }
    eglDestroyContext(w.egl, ctx);
    return TRUE;
}

HGLRC CurrentContextW() { return (HGLRC)eglGetCurrentContext(); }

BOOL SwapBuffersW(HDC hdc) {
    WaylandState& w = W();
    const HWND hwnd = DcOf(hdc)->hwnd;
    Surface* s = SurfaceOf(hwnd);
    // Only the window the current context draws on can be swapped.
    if (s == nullptr || s->eglSurface == EGL_NO_SURFACE || w.currentGlWindow != hwnd) return FALSE;
    AckConfigure(*s);  // the swap commits: the configure it answers is acknowledged first
    AwaitFrameShown(*s);
    return eglSwapBuffers(w.egl, s->eglSurface) ? TRUE : FALSE;
}

void ForgetGlWindow(HWND hwnd) {
    WaylandState& w = W();
    if (w.currentGlWindow != hwnd || w.egl == EGL_NO_DISPLAY) return;
    eglMakeCurrent(w.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    w.currentGlWindow = NULL;
}

void ReleaseGl() {
    WaylandState& w = W();
    if (w.egl == EGL_NO_DISPLAY) return;
    eglMakeCurrent(w.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    w.currentGlWindow = NULL;
    for (EGLContext ctx : w.contexts) eglDestroyContext(w.egl, ctx);
    w.contexts.clear();
    for (auto& entry : w.surfaces) {
        Surface& s = *entry.second;
        if (s.eglSurface != EGL_NO_SURFACE) eglDestroySurface(w.egl, s.eglSurface);
        if (s.eglWindow != nullptr) wl_egl_window_destroy(s.eglWindow);
        s.eglSurface = EGL_NO_SURFACE;
        s.eglWindow = nullptr;
    }
    eglTerminate(w.egl);
    w.egl = EGL_NO_DISPLAY;
}

}  // namespace wl
