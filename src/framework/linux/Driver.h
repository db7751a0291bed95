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
#include <memory>
#include <string>

#include "platform.h"

namespace layer {

struct MessageBoxModel;

// The surface of one open message box (MessageBox.h); destroying it takes
// the surface away.
class BoxSurface {
public:
    virtual ~BoxSurface() = default;
};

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
    // Opens the connection on first use (later calls answer at once); false,
    // with the reason in *why when it is given, when there is no display to
    // open or it lacks what the program needs. A driver that connects calls
    // DisconnectAtExit().
    bool (*connect)(std::string* why);
    // Gives the display back at exit: windows, GL contexts, the connection.
    void (*disconnect)();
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
    // Measures the box's text, lays it out (LayOutBox) and shows its surface,
    // which paints the box and feeds its input to the layer's box rules;
    // NULL when no box can be shown (after the text went to standard error).
    std::unique_ptr<BoxSurface> (*openMessageBox)(MessageBoxModel& box);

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
// Chooses the driver for the run: Wayland where the session is Wayland and a
// compositor answers, X11 elsewhere; VELOMIRE_BACKEND=x11|wayland forces the
// choice. A run that draws into an X window (a preview's host, a daemon's
// window) always takes X11, through Xwayland on a Wayland desktop.
void ChooseDriver(bool drawsIntoXWindow);
// A driver that connected is disconnected by the layer's one exit handler,
// the latest connected first.
void DisconnectAtExit(const Driver& driver);

// The window that holds the keyboard and pointer itself (a full-screen
// popup), else NULL.
HWND GrabWindow();
void SetGrabWindow(HWND hwnd);

const Driver& X11Driver();
// Loaded from its module on first use (DriverModule.cpp); a module that
// cannot be loaded gives a table that never connects and says why.
const Driver& WaylandDriver();
bool WaylandDriverLoaded();  // false: WaylandDriver() is that table

}  // namespace layer
