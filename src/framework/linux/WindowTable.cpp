// Window classes, the CBT hook chain, window creation and destruction with the
// platform's message sequences, and the window map (X window id -> state).
// Relies on Display.cpp for the connection and Gl.cpp for the visual.
#include <cstring>

#include "X11Internal.h"

namespace x11 {

namespace {

const long kEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask |
                        KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                        EnterWindowMask;
// Inside a daemon's window the keyboard and the pointer are the daemon's: an
// input event nobody selects on our window goes on to the daemon's.
const long kDaemonWindowEventMask = ExposureMask | StructureNotifyMask;

// Calls the first hook of the chain at or after `index` that has the given type.
LRESULT CallHooksFrom(size_t index, int idHook, int code, WPARAM wParam, LPARAM lParam) {
    State& s = S();
    for (; index < s.hooks.size(); ++index)
        if (s.hooks[index]->idHook == idHook)
            return s.hooks[index]->proc(code, wParam, lParam);
    return 0;
}

// Everything the backend keeps for a window goes, without messages.
void Forget(HWND hwnd) {
    State& s = S();
    ForgetWindowMessages(hwnd);
    ReleaseGrab(hwnd);
    ForgetGlWindow(hwnd);
    if (s.cursorTarget == hwnd) s.cursorTarget = NULL;
    auto it = s.windows.find(ToXid(hwnd));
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

void CollectTree(HWND hwnd, std::vector<HWND>& out) {
    out.push_back(hwnd);
    if (WindowState* st = StateOf(hwnd))
        for (HWND child : st->children) CollectTree(child, out);
}

Window CreateXWindow(Window parent, int x, int y, int width, int height, bool overrideRedirect) {
    State& s = S();
    XSetWindowAttributes attrs = {};
    attrs.colormap = s.colormap;
    attrs.border_pixel = 0;
    attrs.background_pixel = BlackPixel(s.dpy, s.screen);
    attrs.event_mask = s.inDaemonWindow ? kDaemonWindowEventMask : kEventMask;
    attrs.override_redirect = overrideRedirect ? True : False;
    // X wants at least one pixel; the state keeps the size the program asked for.
    return XCreateWindow(s.dpy, parent, x, y, width > 0 ? width : 1, height > 0 ? height : 1, 0,
                         s.visual->depth, InputOutput, s.visual->visual,
                         CWColormap | CWBorderPixel | CWBackPixel | CWEventMask | CWOverrideRedirect,
                         &attrs);
}

void NameWindow(Window xid, const char* name) {
    State& s = S();
    if (name == nullptr || *name == '\0') return;
    XStoreName(s.dpy, xid, name);
    Atom netName = XInternAtom(s.dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(s.dpy, "UTF8_STRING", False);
    XChangeProperty(s.dpy, xid, netName, utf8, 8, PropModeReplace, (const unsigned char*)name,
                    (int)strlen(name));
}

}  // namespace

WindowState* StateOf(Window xid) {
    State& s = S();
    auto it = s.windows.find(xid);
    return it == s.windows.end() ? nullptr : it->second.get();
}

WindowState* StateOf(HWND hwnd) { return hwnd == NULL ? nullptr : StateOf(ToXid(hwnd)); }

bool IsOurWindowOrBox(Window xid) {
    if (StateOf(xid) != nullptr) return true;
    for (ModalBox* box : S().modalBoxes)
        if (ModalBoxWindow(box) == xid) return true;
    return false;
}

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

void DestroyWindowTree(HWND hwnd, bool xAlive) {
    std::vector<HWND> tree;  // parents before children
    CollectTree(hwnd, tree);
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
    State& s = S();
    if (xAlive && s.dpy != nullptr) {
        XDestroyWindow(s.dpy, ToXid(hwnd));
        XFlush(s.dpy);
    }
}

}  // namespace x11

using namespace x11;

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
    if (!inserted.second) return 0;  // already registered
    WNDCLASSA& copy = inserted.first->second;
    copy.lpszClassName = inserted.first->first.c_str();  // the map's key outlives the caller's string
    copy.lpszMenuName = NULL;
    return nextAtom++;
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD) {
    if (lpfn == NULL) return NULL;
    State& s = S();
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
    if (EnsureDisplay() == nullptr || lpClassName == NULL) return NULL;
    auto cls = s.classes.find(lpClassName);
    if (cls == s.classes.end()) return NULL;
    if (ChooseWindowVisual() == nullptr) return NULL;
    if (s.colormap == 0) s.colormap = XCreateColormap(s.dpy, s.root, s.visual->visual, AllocNone);

    const bool child = (dwStyle & WS_CHILD) != 0 && hWndParent != NULL;
    const bool popup = !child && (dwStyle & WS_POPUP) != 0;
    int x = X, y = Y;
    if (popup) {  // the program's screen coordinates start at the primary monitor
        x += s.primary.x;
        y += s.primary.y;
    }
    Window xid;
    {
        // A parent handle that names no window is the caller's mistake, not
        // a reason to stop: creation fails before any message.
        ErrorTrap trap;
        xid = CreateXWindow(child ? ToXid(hWndParent) : s.root, x, y, nWidth, nHeight, popup);
        if (trap.failed()) return NULL;
    }
    if (!child) NameWindow(xid, lpWindowName);

    auto st = std::make_unique<WindowState>();
    st->xid = xid;
    st->parent = child ? hWndParent : NULL;
    st->className = cls->first;
    st->style = dwStyle;
    st->exStyle = dwExStyle;
    st->proc = cls->second.lpfnWndProc;
    st->classCursor = cls->second.hCursor;
    st->width = nWidth > 0 ? nWidth : 0;
    st->height = nHeight > 0 ? nHeight : 0;
    st->overrideRedirect = popup;
    s.windows[xid] = std::move(st);
    const HWND hwnd = ToHwnd(xid);
    if (WindowState* parent = StateOf(hWndParent); parent != nullptr && child)
        parent->children.push_back(hwnd);

    CREATESTRUCTA cs = {lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                        (LONG)dwStyle, lpWindowName, lpClassName, dwExStyle};
    CBT_CREATEWNDA cbt = {&cs, NULL};
    // The hook runs before the first message so that a framework can bind
    // its object and install its procedure in time for WM_NCCREATE.
    if (CallHooksFrom(0, WH_CBT, HCBT_CREATEWND, (WPARAM)hwnd, (LPARAM)&cbt) != 0) {
        Forget(hwnd);
        XDestroyWindow(s.dpy, xid);
        return NULL;
    }
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, (LPARAM)&cs)) {
        if (StateOf(hwnd) != nullptr) {
            StateOf(hwnd)->destroying = true;
            SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
            Forget(hwnd);
            XDestroyWindow(s.dpy, xid);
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
        if (popup)
            XMapRaised(s.dpy, xid);
        else
            XMapWindow(s.dpy, xid);
        XFlush(s.dpy);
    }
    return StateOf(hwnd) != nullptr ? hwnd : NULL;
}

BOOL DestroyWindow(HWND hWnd) {
    WindowState* st = StateOf(hWnd);
    if (st == nullptr || st->destroying) return FALSE;
    DestroyWindowTree(hWnd, true);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    if (hWnd == NULL) return FALSE;
    if (StateOf(hWnd) != nullptr) return TRUE;
    Display* dpy = EnsureDisplay();
    if (dpy == nullptr) return FALSE;
    ErrorTrap trap;
    XWindowAttributes attrs;
    return XGetWindowAttributes(dpy, ToXid(hWnd), &attrs) != 0 && !trap.failed();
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
    Display* dpy = EnsureDisplay();
    if (dpy == nullptr || hWnd == NULL) return FALSE;
    ErrorTrap trap;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, ToXid(hWnd), &attrs) == 0 || trap.failed()) return FALSE;
    lpRect->right = attrs.width;
    lpRect->bottom = attrs.height;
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
    return CallWindowProcA(st->proc, hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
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
        if (st == nullptr || st->classCursor == NULL || LOWORD(lParam) != HTCLIENT) return FALSE;
        ApplyCursor(hWnd, st->classCursor);
        return TRUE;
    }
    default:
        return 0;
    }
}
