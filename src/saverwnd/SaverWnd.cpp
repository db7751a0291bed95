/*
 * Turns the first sign of user activity into an orderly end of the run. Input and loss of
 * activation lead to RequestClose, which posts WM_CLOSE; once the window is destroyed, OnDestroy
 * posts the quit message that ends the message loop. The only state kept between messages is the
 * first pointer position, which OnMouseMove compares later ones with.
 */
#include "SaverWnd.h"

BEGIN_MESSAGE_MAP(CSaverWnd, CDrawWnd)
    ON_WM_SYSCOMMAND()
    ON_WM_DESTROY()
    ON_WM_SETCURSOR()
    ON_WM_NCACTIVATE()
    ON_WM_ACTIVATE()
    ON_WM_ACTIVATEAPP()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_SYSKEYDOWN()
END_MESSAGE_MAP()

namespace {
// Stands for "no move seen yet". The window starts at the screen's origin, so a pointer over it
// has no negative coordinates.
const CPoint kNoMousePosition(-1, -1);
}

CSaverWnd::CSaverWnd() : CDrawWnd(TRUE), m_ptLastMouse(kNoMousePosition) {}

BOOL CSaverWnd::CreateFullScreen() {
    const CRect rect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    return CDrawWnd::Create(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, rect, NULL, 0, NULL);
}

// Posted, not sent, so the calling handler still finishes its base-class call on a live window.
// Being WM_CLOSE, it does not meet the SC_CLOSE filter in OnSysCommand.
void CSaverWnd::RequestClose() { ::PostMessageA(m_hWnd, WM_CLOSE, 0, 0); }

void CSaverWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    // Neither another saver nor the close command may interrupt this one.
    if (nID == SC_SCREENSAVE || nID == SC_CLOSE) return;
    CDrawWnd::OnSysCommand(nID, lParam);
}

void CSaverWnd::OnDestroy() {
    ::PostQuitMessage(0);
    CDrawWnd::OnDestroy();
}

BOOL CSaverWnd::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(NULL);
    // TRUE ends the handling here; default processing could set a visible cursor again.
    return TRUE;
}

BOOL CSaverWnd::OnNcActivate(BOOL bActive) {
    // FALSE in answer to WM_NCACTIVATE refuses the deactivation; activation takes the base class's
    // path.
    if (!bActive) return FALSE;
    return CDrawWnd::OnNcActivate(bActive);
}

void CSaverWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    if (nState == WA_INACTIVE) RequestClose();
    CDrawWnd::OnActivate(nState, pWndOther, bMinimized);
}

void CSaverWnd::OnActivateApp(BOOL bActive, DWORD dwThreadID) {
    if (!bActive) RequestClose();
    CDrawWnd::OnActivateApp(bActive, dwThreadID);
}

void CSaverWnd::OnMouseMove(UINT nFlags, CPoint point) {
    // The system reports the pointer once when the window appears under it;
    // that position is the reference, and any move away from it ends the run.
    if (m_ptLastMouse == kNoMousePosition)
        m_ptLastMouse = point;
    else if (point != m_ptLastMouse)
        RequestClose();
    CDrawWnd::OnMouseMove(nFlags, point);
}

void CSaverWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    RequestClose();
    CDrawWnd::OnLButtonDown(nFlags, point);
}

void CSaverWnd::OnMButtonDown(UINT nFlags, CPoint point) {
    RequestClose();
    CDrawWnd::OnMButtonDown(nFlags, point);
}

void CSaverWnd::OnRButtonDown(UINT nFlags, CPoint point) {
    RequestClose();
    CDrawWnd::OnRButtonDown(nFlags, point);
}

void CSaverWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    RequestClose();
    CDrawWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CSaverWnd::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    RequestClose();
    CDrawWnd::OnSysKeyDown(nChar, nRepCnt, nFlags);
}
