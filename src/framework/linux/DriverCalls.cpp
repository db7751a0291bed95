// The platform calls that belong to the display system as a whole: the
// pointer and the screen's size (the message box: MessageBox.cpp; OpenGL:
// Gl.cpp). Each checks what the layer knows (live windows) and hands the
// rest to the chosen driver.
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
