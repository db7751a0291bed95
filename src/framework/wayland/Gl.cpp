// Rendering contexts over EGL on Wayland, for the layer's OpenGL calls (the
// layer's Gl.cpp keeps the contexts and their rules): desktop OpenGL (EGL_OPENGL_API) in a compatibility context,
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

bool PixelConfigW(PixelConfig* config) {
    if (!InitEgl()) return false;
    config->rgba = true;          // the config was chosen so
    config->doubleBuffer = true;  // an EGL window surface draws to a back buffer
    config->red = ConfigAttribute(EGL_RED_SIZE);
    config->green = ConfigAttribute(EGL_GREEN_SIZE);
    config->blue = ConfigAttribute(EGL_BLUE_SIZE);
    config->alpha = ConfigAttribute(EGL_ALPHA_SIZE);
    config->depth = ConfigAttribute(EGL_DEPTH_SIZE);
    return true;
}

HGLRC CreateContextW() {
    WaylandState& w = W();
    if (!InitEgl()) return NULL;
    EGLContext ctx = eglCreateContext(w.egl, w.eglConfig, EGL_NO_CONTEXT, nullptr);
    return ctx == EGL_NO_CONTEXT ? NULL : (HGLRC)ctx;
}

bool MakeCurrentW(HWND hwnd, HGLRC context) {
    WaylandState& w = W();
    if (context == NULL) {
        if (w.egl != EGL_NO_DISPLAY) eglMakeCurrent(w.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return true;
    }
    const EGLSurface surface = SurfaceFor(hwnd);
    if (surface == EGL_NO_SURFACE) return false;
    if (!eglMakeCurrent(w.egl, surface, surface, (EGLContext)context)) return false;
    eglSwapInterval(w.egl, 0);
    return true;
}

void DestroyContextW(HGLRC context) {
    if (W().egl != EGL_NO_DISPLAY) eglDestroyContext(W().egl, (EGLContext)context);
}

BOOL SwapBuffersW(HWND hwnd) {
    WaylandState& w = W();
    Surface* s = SurfaceOf(hwnd);
    // Only the window the current context draws on can be swapped.
    if (s == nullptr || s->eglSurface == EGL_NO_SURFACE || CurrentGlWindow() != hwnd) return FALSE;
    AckConfigure(*s);  // the swap commits: the configure it answers is acknowledged first
    AwaitFrameShown(*s);
    return eglSwapBuffers(w.egl, s->eglSurface) ? TRUE : FALSE;
}

void ReleaseEgl() {
    WaylandState& w = W();
    if (w.egl == EGL_NO_DISPLAY) return;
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
