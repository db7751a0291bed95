// The framework's window procedure, the creation hook that installs it on a
// new window before its first message, and the handling of exceptions that a
// handler lets escape. Both are called by the system: nothing may unwind out
// of them.
#include <cstdlib>
#include <map>

#include "ResourceException.h"
#include "WinApp.h"
#include "Wnd.h"
#include "WndProcState.h"

namespace {

AFX_CURRENT_MESSAGE g_currentMessage = {NULL, 0, 0, 0};
CWnd* g_pWndInit = nullptr;  // window object waiting for its handle
LPCSTR g_lpszClassInit = NULL;  // the class its window is created in
HHOOK g_hHookCbt = NULL;
bool g_bReportingResourceFailure = false;

// An exception that reached a boundary with the system cannot go on: the
// system's frames cannot be unwound (32-bit Windows builds unwind with DWARF
// tables, which user32 lacks). The process ends as on the other fatal paths.
[[noreturn]] void EndOnEscapedException() { std::exit(0); }

// The system may create windows of its own on this thread while ours is being
// made; those name their class by atom. Ours is the one whose class is the
// name CreateEx asked for.
bool IsWindowAskedFor(const CREATESTRUCTA* lpcs) {
    if (g_lpszClassInit == NULL || IS_INTRESOURCE(g_lpszClassInit)) return true;
    LPCSTR lpszClass = lpcs != NULL ? lpcs->lpszClass : NULL;
    if (lpszClass == NULL || IS_INTRESOURCE(lpszClass)) return false;
    return ::lstrcmpiA(lpszClass, g_lpszClassInit) == 0;
}

LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    try {
        if (code == HCBT_CREATEWND && g_pWndInit != nullptr &&
            IsWindowAskedFor(((const CBT_CREATEWNDA*)lParam)->lpcs)) {
            HWND hWnd = (HWND)wParam;
            CWnd* pWnd = g_pWndInit;
            g_pWndInit = nullptr;
            pWnd->Attach(hWnd);
            pWnd->m_pfnSuper = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&AfxWndProc);
        }
    } catch (...) {
        EndOnEscapedException();
    }
    return ::CallNextHookEx(g_hHookCbt, code, wParam, lParam);
}

}  // namespace

[[noreturn]] void AfxThrowResourceException() { throw CResourceException(); }

const AFX_CURRENT_MESSAGE& AfxCurrentMessage() { return g_currentMessage; }

void AfxHookWindowCreate(CWnd* pWnd, LPCSTR lpszClassName) {
    if (g_hHookCbt == NULL)
        g_hHookCbt = ::SetWindowsHookExA(WH_CBT, &CbtFilterHook, NULL, ::GetCurrentThreadId());
    g_pWndInit = pWnd;
    g_lpszClassInit = lpszClassName;
}

BOOL AfxUnhookWindowCreate() {
    if (g_hHookCbt != NULL) {
        ::UnhookWindowsHookEx(g_hHookCbt);
        g_hHookCbt = NULL;
    }
    g_lpszClassInit = NULL;
    if (g_pWndInit != nullptr) {
        g_pWndInit = nullptr;
        return FALSE;
    }
    return TRUE;
}

LRESULT AfxProcessWndProcException(HWND hWnd, UINT message) {
    switch (message) {
    case WM_CREATE:
        return -1;  // the window is not created
    case WM_PAINT:
        ::ValidateRect(hWnd, NULL);  // otherwise the paint would come back at once, forever
        return 0;
    default:
        // The box's own loop goes on delivering timer ticks; a tick that fails
        // the same way while it is open must not stack another box on it.
        if (g_bReportingResourceFailure) return 0;
        g_bReportingResourceFailure = true;
        AfxMessageBox(CResourceException::Message(), MB_OK | MB_ICONSTOP);
        g_bReportingResourceFailure = false;
        return 0;
    }
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr) return ::DefWindowProcA(hWnd, message, wParam, lParam);

    const AFX_CURRENT_MESSAGE saved = g_currentMessage;
    g_currentMessage = {hWnd, message, wParam, lParam};
    LRESULT lResult;
    try {
        try {
            lResult = pWnd->WindowProc(message, wParam, lParam);  // pWnd may be deleted now
        } catch (const CResourceException&) {
            lResult = AfxProcessWndProcException(hWnd, message);
        }
    } catch (...) {
        EndOnEscapedException();
    }
    g_currentMessage = saved;
    return lResult;
}
