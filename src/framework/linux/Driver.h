// The display driver under the Linux layer: one table of functions per
// display system (X11, Wayland), picked once at start. The layer implements
// the platform API (platform.h) and calls through the table for whatever
// needs the display: native windows, input set-up, the pointer, GL contexts
// and the message box.
//
// Why a table picked at run time rather than one driver per build: one
// installed program must run on an X11 session, on a Wayland session, and in
// a daemon's X window on either, so the choice depends on the session it was
// started in. A table keeps each driver's code in its own files and lets the
// layer stay unaware of them; link-time selection or #ifdef in shared code
// would need two programs.
#pragma once
#include "platform.h"

namespace layer {

// What CreateWindowExA asks of the display system once the class is known.
struct NativeWindowRequest {
    HWND parent;  // the parent of a child window, else NULL
    bool child;
    bool popup;   // a top-level popup in the program's screen coordinates
    int x, y, width, height;
    const char* name;
};

struct Driver {
    const char* name;
    // Opens the connection on first use; false (after one line on standard
    // error) when there is no display to open.
    bool (*connect)();
    // The native window for a request; NULL on failure, before any message.
    HWND (*createWindow)(const NativeWindowRequest& request);
    void (*showWindow)(HWND hwnd);     // a window that has just become visible
    void (*destroyWindow)(HWND hwnd);  // the native window, after the table forgot it
    void (*forgetWindow)(HWND hwnd);   // the driver's own state of a window going away
    // Another client's window (a preview's host): false when there is none.
    bool (*foreignWindowSize)(HWND hwnd, int* width, int* height);
    void (*applyCursor)(HWND hwnd, HCURSOR cursor);  // NULL hides the pointer
    HCURSOR (*arrowCursor)();
    int (*systemMetric)(int index);
    int (*messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

    int (*choosePixelFormat)(HDC hdc, const PIXELFORMATDESCRIPTOR* pfd);
    HGLRC (*createContext)(HDC hdc);
    BOOL (*makeCurrent)(HDC hdc, HGLRC context);  // NULL context: none current
    BOOL (*deleteContext)(HGLRC context);
    HGLRC (*currentContext)();
    BOOL (*swapBuffers)(HDC hdc);
};

// The chosen driver; X11 until the entry point picks another.
const Driver& D();
void UseDriver(const Driver& driver);

const Driver& X11Driver();
const Driver& WaylandDriver();

}  // namespace layer
