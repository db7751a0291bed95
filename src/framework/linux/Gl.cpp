// The platform's OpenGL calls: the pixel-format rule, the set of live
// rendering contexts, which one is current and on which window. The driver
// only offers its one config's attributes and makes, binds, destroys and
// swaps; every handle is checked here before it reaches the driver.
#include "LayerInternal.h"

namespace layer {

namespace {

// Makes no context current and forgets the one that was; false from a
// driver that cannot (one that never connects).
bool ReleaseCurrent() {
    GlState& gl = S().gl;
    const bool released = D().makeCurrent(NULL, NULL);
    gl.current = NULL;
    gl.currentWindow = NULL;
    return released;
}

}  // namespace

bool OffersPixelFormat(const PixelConfig& config, const PIXELFORMATDESCRIPTOR& pfd) {
    if (pfd.iPixelType != PFD_TYPE_RGBA || !config.rgba) return false;
    if ((pfd.dwFlags & PFD_DOUBLEBUFFER) && !config.doubleBuffer) return false;
    // The program asks for 32 bits of colour and of depth, which software
    // renderers seldom offer; 24 of either serve as well.
    const int rgb = config.red + config.green + config.blue;
    if (rgb + config.alpha < pfd.cColorBits && rgb < 24) return false;
    if (config.depth < pfd.cDepthBits && config.depth < 24) return false;
    return true;
}

HWND CurrentGlWindow() { return S().gl.currentWindow; }

void ForgetGlWindow(HWND hwnd) {
    // NOTE: a context left current on a destroyed drawable would draw into
    // nothing at best; drawing without a current context is harmless.
    if (hwnd != NULL && S().gl.currentWindow == hwnd) ReleaseCurrent();
}

void ReleaseGlContexts(const Driver& driver) {
    GlState& gl = S().gl;
    // The contexts are the chosen driver's: only it makes them.
    if (S().driver != &driver) return;
    ReleaseCurrent();
    for (HGLRC context : gl.contexts) driver.destroyContext(context);
    gl.contexts.clear();
}

}  // namespace layer

using namespace layer;

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
    if (ppfd == NULL || LiveWindowOf(hdc) == nullptr) return 0;
    PixelConfig config;
    if (!D().pixelConfig(&config)) return 0;
    return OffersPixelFormat(config, *ppfd) ? 1 : 0;
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
    return format == 1 && LiveWindowOf(hdc) != nullptr;
}

HGLRC wglCreateContext(HDC hdc) {
    if (LiveWindowOf(hdc) == nullptr) return NULL;
    const HGLRC context = D().createContext();
    if (context != NULL) S().gl.contexts.insert(context);
    return context;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    GlState& gl = S().gl;
    if (hglrc == NULL) return ReleaseCurrent();
    // A dead window or context leaves whatever was current as it was.
    if (LiveWindowOf(hdc) == nullptr || gl.contexts.count(hglrc) == 0) return FALSE;
    const HWND hwnd = DcOf(hdc)->hwnd;
    if (!D().makeCurrent(hwnd, hglrc)) return FALSE;
    gl.current = hglrc;
    gl.currentWindow = hwnd;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC hglrc) {
    GlState& gl = S().gl;
    if (hglrc == NULL || gl.contexts.erase(hglrc) == 0) return FALSE;
    if (gl.current == hglrc) ReleaseCurrent();
    D().destroyContext(hglrc);
    return TRUE;
}

HGLRC wglGetCurrentContext() { return S().gl.current; }

BOOL SwapBuffers(HDC hdc) {
    // The context was made current through some other device context of the
    // same window; what counts is the window, which every DC of it names.
    WindowState* st = LiveWindowOf(hdc);
    if (st == nullptr || st->destroying) return FALSE;
    return D().swapBuffers(DcOf(hdc)->hwnd);
}
