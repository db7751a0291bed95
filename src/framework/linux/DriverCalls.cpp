// The platform calls that belong to the display system as a whole: the
// pointer, the screen's size and OpenGL (the message box: MessageBox.cpp). Each checks what
// the layer knows (live windows and device contexts) and hands the rest to
// the chosen driver.
#include "LayerInternal.h"

using namespace layer;

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    const WORD kIdcArrow = 32512;
    // The program carries no cursor resources; only the system arrow exists.
    if (hInstance != NULL || !IS_INTRESOURCE(lpCursorName) || LOWORD(lpCursorName) != kIdcArrow)
        return NULL;
    if (!D().connect(nullptr)) return NULL;
    return D().arrowCursor();
}

HCURSOR SetCursor(HCURSOR hCursor) {
    State& s = S();
    const HCURSOR previous = s.currentCursor;
    s.currentCursor = hCursor;
    const HWND target = s.cursorTarget != NULL ? s.cursorTarget : GrabWindow();
    if (target != NULL && StateOf(target) != nullptr) D().applyCursor(target, hCursor);
    return previous;
}

int GetSystemMetrics(int nIndex) {
    if (!D().connect(nullptr)) return 0;
    return D().systemMetric(nIndex);
}

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
    if (ppfd == NULL || LiveWindowOf(hdc) == nullptr) return 0;
    return D().choosePixelFormat(hdc, ppfd);
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
    return format == 1 && LiveWindowOf(hdc) != nullptr;
}

HGLRC wglCreateContext(HDC hdc) {
    if (LiveWindowOf(hdc) == nullptr) return NULL;
    return D().createContext(hdc);
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    if (hglrc != NULL && LiveWindowOf(hdc) == nullptr) return FALSE;
    return D().makeCurrent(hdc, hglrc);
}

BOOL wglDeleteContext(HGLRC hglrc) { return D().deleteContext(hglrc); }

HGLRC wglGetCurrentContext() { return D().currentContext(); }

BOOL SwapBuffers(HDC hdc) {
    // The context was made current through some other device context of the
    // same window; what counts is the window, which every DC of it names.
    WindowState* st = LiveWindowOf(hdc);
    if (st == nullptr || st->destroying) return FALSE;
    return D().swapBuffers(hdc);
}
