// Window classes composed from their attributes: equal requests share one
// registered class, whose name encodes the instance, style, cursor, brush and
// icon.
#include <cstdio>
#include <set>
#include <string>

#include "ResourceException.h"
#include "WinApp.h"
#include "Wnd.h"

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    static std::set<std::string> names;  // keeps the returned names alive
    HINSTANCE hInst = AfxGetInstanceHandle();
    char name[128];
    snprintf(name, sizeof name, "Frame:%p:%x:%p:%p:%p", (void*)hInst, nClassStyle, (void*)hCursor,
             (void*)hbrBackground, (void*)hIcon);

    WNDCLASSA wc = {};
    if (!::GetClassInfoA(hInst, name, &wc)) {
        wc.style = nClassStyle;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = hInst;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.hIcon = hIcon;
        wc.lpszClassName = name;
        if (!::RegisterClassA(&wc)) AfxThrowResourceException();
    }
    return names.insert(name).first->c_str();
}
