// The window table (handle -> state), window classes, the CBT hook chain,
// window creation and destruction with the platform's message sequences, and
// message dispatch to window procedures. The native window behind each entry
// is the driver's (Driver.h).
#include <cstring>

#include "LayerInternal.h"
#include "RendererThreads.h"

namespace layer {

namespace {

// Calls the first hook of the chain at or after `index` that has the given type.
LRESULT CallHooksFrom(size_t index, int idHook, int code, WPARAM wParam, LPARAM lParam) {
    // Later hooks of the type run only if the called one passes the event on through
    // CallNextHookEx. The list is not read again after the call, so a hook may remove itself while
    // it runs. An empty chain gives 0, which lets CreateWindowExA continue.
    State& s = S();
    for (; index < s.hooks.size(); ++index)
        if (s.hooks[index]->idHook == idHook)
            return s.hooks[index]->proc(code, wParam, lParam);
    return 0;
}

// Everything the layer and the driver keep for a window goes, without messages.
void Forget(HWND hwnd) {
    State& s = S();
    ForgetWindowMessages(hwnd);
    ForgetGlWindow(hwnd);
    D().forgetWindow(hwnd);
    if (s.cursorTarget == hwnd) s.cursorTarget = NULL;
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) return;
    if (WindowState* parent = StateOf(it->second->parent)) {
        auto& siblings = parent->children;
        for (auto c = siblings.begin(); c != siblings.end(); ++c)
            if (*c == hwnd) {
                siblings.erase(c);
                break;
            }
    }
    s.windows.erase(it);
}

// Takes a snapshot, because message handlers may change the child lists during destruction. If A
// has children B and C, and B has child D, the result is A, B, D, C; read backwards, every child
// precedes its parent.
void CollectTree(HWND hwnd, std::vector<HWND>& out) {
    out.push_back(hwnd);
    if (WindowState* st = StateOf(hwnd))
        for (HWND child : st->children) CollectTree(child, out);
}

}  // namespace

// The table keeps ownership of the result. A handler can destroy the window during any
// SendMessageA, so callers look the state up again after sending instead of keeping the pointer.
WindowState* StateOf(HWND hwnd) {
    if (hwnd == NULL) return nullptr;
    State& s = S();
    auto it = s.windows.find(hwnd);
    return it == s.windows.end() ? nullptr : it->second.get();
}

// Walks from the window up through its parents, so a disabled window also disables everything
// below it. The walk ends at a parent that is NULL or not in the table.
bool IsDisabled(HWND hwnd) {
    State& s = S();
    for (HWND owner : s.disabled) {
        for (HWND h = hwnd; h != NULL;) {
            if (h == owner) return true;
            WindowState* st = StateOf(h);
            h = st != nullptr ? st->parent : NULL;
        }
    }
    return false;
}

std::vector<HWND> ForgetAllWindows() {
    State& s = S();
    std::vector<HWND> handles;
    for (const auto& entry : s.windows) handles.push_back(entry.first);
    s.windows.clear();
    return handles;
}

void DestroyWindowTree(HWND hwnd, bool nativeAlive) {
    std::vector<HWND> tree;  // parents before children
    CollectTree(hwnd, tree);
    // The whole tree is marked before the first message, so a handler that calls DestroyWindow on
    // any of these windows gets FALSE instead of starting a second teardown.
    for (HWND h : tree)
        if (WindowState* st = StateOf(h)) st->destroying = true;
    for (HWND h : tree)
        if (StateOf(h) != nullptr) SendMessageA(h, WM_DESTROY, 0, 0);
    // The final message goes to children before their parents. The framework
    // may free its object during it, so nothing of the window is read after.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        if (StateOf(*it) != nullptr) SendMessageA(*it, WM_NCDESTROY, 0, 0);
        Forget(*it);
    }
    // Only the root is handed to the driver, after all table entries are gone. Callers pass false
    // for nativeAlive when there is no native window left to destroy.
    if (nativeAlive) D().destroyWindow(hwnd);
}

}  // namespace layer

using namespace layer;

BOOL GetClassInfoA(HINSTANCE, LPCSTR lpClassName, WNDCLASSA* lpWndClass) {
    if (lpClassName == NULL || lpWndClass == NULL) return FALSE;
    auto it = S().classes.find(lpClassName);
    if (it == S().classes.end()) return FALSE;
    *lpWndClass = it->second;
    return TRUE;
}

WORD RegisterClassA(const WNDCLASSA* lpWndClass) {
    static WORD nextAtom = 0xC000;
    if (lpWndClass == NULL || lpWndClass->lpszClassName == NULL || IS_INTRESOURCE(lpWndClass->lpszClassName))
        return 0;
    State& s = S();
    auto inserted = s.classes.emplace(lpWndClass->lpszClassName, *lpWndClass);
    // emplace leaves an existing entry untouched, so a second registration cannot replace the
    // procedure of the first.
    if (!inserted.second) return 0;  // already registered
    WNDCLASSA& copy = inserted.first->second;
    copy.lpszClassName = inserted.first->first.c_str();  // the map's key outlives the caller's string
    copy.lpszMenuName = NULL;
    return nextAtom++;
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD) {
    if (lpfn == NULL) return NULL;
    State& s = S();
    // The newest hook goes first and is therefore called first. The handle is the address of the
    // Hook object, which stays put when the vector shifts its pointers.
    s.hooks.insert(s.hooks.begin(), std::make_unique<Hook>(Hook{idHook, lpfn}));
    return (HHOOK)s.hooks.front().get();
}

BOOL UnhookWindowsHookEx(HHOOK hhk) {
    State& s = S();
    for (auto it = s.hooks.begin(); it != s.hooks.end(); ++it)
        if ((HHOOK)it->get() == hhk) {
            s.hooks.erase(it);
            return TRUE;
        }
    return FALSE;
}

// The search resumes just after the calling hook and keeps to its type: from index 0 in a chain of
// CBT, other, CBT, the hook at index 2 is next. A handle already unhooked ends the chain with 0.
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    State& s = S();
    for (size_t i = 0; i < s.hooks.size(); ++i)
        if ((HHOOK)s.hooks[i].get() == hhk)
            return CallHooksFrom(i + 1, s.hooks[i]->idHook, nCode, wParam, lParam);
    return 0;
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                     int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam) {
    State& s = S();
    // A child of a window that is not ours draws into another client's.
    if (lpClassName == NULL || !DriverFor((dwStyle & WS_CHILD) ? hWndParent : NULL).connect(nullptr))
        return NULL;
    auto cls = s.classes.find(lpClassName);
    if (cls == s.classes.end()) return NULL;

    const bool child = (dwStyle & WS_CHILD) != 0 && hWndParent != NULL;
    const bool popup = !child && (dwStyle & WS_POPUP) != 0;
    // The window to draw in is the first size known here, and the driver may
    // load GL as it makes it.
    ChooseRendererThreads((long)nWidth * nHeight);
    // A parent handle that names no window is the caller's mistake, not a
    // reason to stop: the driver fails creation before any message.
    const HWND hwnd =
        D().createWindow({child ? hWndParent : NULL, child, popup, X, Y, nWidth, nHeight, lpWindowName});
    if (hwnd == NULL) return NULL;

    auto st = std::make_unique<WindowState>();
    st->parent = child ? hWndParent : NULL;
    st->className = cls->first;
    st->style = dwStyle;
    st->exStyle = dwExStyle;
    st->proc = cls->second.lpfnWndProc;
    st->classCursor = cls->second.hCursor;
    st->width = nWidth > 0 ? nWidth : 0;
    st->height = nHeight > 0 ? nHeight : 0;
    st->popup = popup;
    s.windows[hwnd] = std::move(st);
    if (WindowState* parent = StateOf(hWndParent); parent != nullptr && child)
        parent->children.push_back(hwnd);

    CREATESTRUCTA cs = {lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                        (LONG)dwStyle, lpWindowName, lpClassName, dwExStyle};
    CBT_CREATEWNDA cbt = {&cs, NULL};
    // The hook runs before the first message so that a framework can bind
    // its object and install its procedure in time for WM_NCCREATE.
    if (CallHooksFrom(0, WH_CBT, HCBT_CREATEWND, (WPARAM)hwnd, (LPARAM)&cbt) != 0) {
        Forget(hwnd);
        D().destroyWindow(hwnd);
        return NULL;
    }
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, (LPARAM)&cs)) {
        if (StateOf(hwnd) != nullptr) {
            StateOf(hwnd)->destroying = true;
            SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
            Forget(hwnd);
            D().destroyWindow(hwnd);
        }
        return NULL;
    }
    if (StateOf(hwnd) == nullptr) return NULL;
    if (SendMessageA(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(hwnd);
        return NULL;
    }
    if (StateOf(hwnd) == nullptr) return NULL;
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.cx, cs.cy));
    if (WindowState* w = StateOf(hwnd); w != nullptr && (dwStyle & WS_VISIBLE)) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if ((w = StateOf(hwnd)) == nullptr) return NULL;
        w->invalid = true;
        D().showWindow(hwnd);
    }
    return StateOf(hwnd) != nullptr ? hwnd : NULL;
}

BOOL DestroyWindow(HWND hWnd) {
    WindowState* st = StateOf(hWnd);
    // The flag stops recursion when a WM_DESTROY handler calls DestroyWindow again.
    if (st == nullptr || st->destroying) return FALSE;
    DestroyWindowTree(hWnd, true);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    if (hWnd == NULL) return FALSE;
    if (StateOf(hWnd) != nullptr) return TRUE;
    int width, height;
    const Driver& d = DriverFor(hWnd);
    return d.connect(nullptr) && d.foreignWindowSize(hWnd, &width, &height);
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (lpRect == NULL) return FALSE;
    *lpRect = {0, 0, 0, 0};
    if (WindowState* st = StateOf(hWnd)) {
        lpRect->right = st->width;
        lpRect->bottom = st->height;
        return TRUE;
    }
    // A window of another client, such as the host of a preview.
    int width, height;
    if (hWnd == NULL) return FALSE;
    const Driver& d = DriverFor(hWnd);
    if (!d.connect(nullptr) || !d.foreignWindowSize(hWnd, &width, &height)) return FALSE;
    lpRect->right = width;
    lpRect->bottom = height;
    return TRUE;
}

HWND GetParent(HWND hWnd) {
    WindowState* st = StateOf(hWnd);
    return st != nullptr ? st->parent : NULL;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    WindowState* st = StateOf(hWnd);
    if (st == nullptr) return 0;
    switch (nIndex) {
    case GWL_STYLE:
        return (LONG)st->style;
    case GWL_EXSTYLE:
        return (LONG)st->exStyle;
    default:
        return 0;
    }
}

// Style changes reach only the table, not the driver. A new procedure applies from the next
// message, as SendMessageA reads it on each call. An unsupported index changes nothing and returns
// 0.
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    WindowState* st = StateOf(hWnd);
    if (st == nullptr) return 0;
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        old = (LONG_PTR)st->proc;
        st->proc = (WNDPROC)dwNewLong;
        break;
    case GWL_STYLE:
        old = (LONG_PTR)st->style;
        st->style = (DWORD)dwNewLong;
        break;
    case GWL_EXSTYLE:
        old = (LONG_PTR)st->exStyle;
        st->exStyle = (DWORD)dwNewLong;
        break;
    default:
        break;
    }
    return old;
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc != NULL ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WindowState* st = StateOf(hWnd);
    if (st == nullptr) return 0;
    // The procedure runs before this returns, with no queue involved, and st is not used
    // afterwards because the window may be gone.
    return CallWindowProcA(st->proc, hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
        // CreateWindowExA abandons the window if WM_NCCREATE yields 0, so procedures that pass it
        // on here depend on this result.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF063 also counts as SC_CLOSE. Alt+F4
        // arrives here too and goes on as WM_CLOSE, so the window's procedure can intercept each
        // step.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN))
            SendMessageA(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps) != NULL) EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETCURSOR: {
        WindowState* st = StateOf(hWnd);
        // The low word of lParam is the hit-test result; outside the client area, or without a
        // class cursor, FALSE reports that no cursor was set.
        if (st == nullptr || st->classCursor == NULL || LOWORD(lParam) != HTCLIENT) return FALSE;
        D().applyCursor(hWnd, st->classCursor);
        return TRUE;
    }
    default:
        return 0;
    }
}
