// What the files of the X11 driver share: its one state struct (connection,
// visual, cursors, message boxes, grabs, the daemon's window)
// and the calls between files. Everything the driver keeps lives in X11State.
// Only the driver includes this; it brings in Xlib and GLX.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <vector>

#include "LayerInternal.h"
#include "MessageBox.h"
#include "XErrorScope.h"

namespace x11 {

using namespace layer;

struct MonitorRect {
    int x, y, width, height;
};

struct ModalBox;

// A keyboard and pointer grab still to be taken (Grab.cpp): the latest
// window that asked for the input; earlier requests are moot.
struct PendingGrab {
    Window xid = 0;
    bool keyboard = false;
    bool pointer = false;
    Clock::time_point nextTry;
    Clock::time_point giveUp;
};

// Drawing inside a screen-saver daemon's window (DaemonHost.cpp).
struct DaemonHostState {
    Window host = 0;
    int hostWidth = 0, hostHeight = 0;  // the size the drawing was set up for
};

// The monitors' power as last read (MonitorPower.cpp).
struct MonitorPowerState {
    bool watched = false;  // the server offers DPMS
    bool dark = false;
    Clock::time_point nextCheck;
};

struct X11State {
    Display* dpy = nullptr;
    bool openFailed = false;
    int screen = 0;
    Window root = 0;
    // The monitor the program's screen is: the primary one, or the one the
    // run was told (CoveredOutput.h).
    MonitorRect coveredMonitor = {0, 0, 0, 0};
    std::string coveredMonitorName;  // its RandR monitor's name; "" when RandR names none
    // Drawing inside a screen-saver daemon's window: the daemon keeps the
    // input and the screen, and no window of ours may cover its own.
    bool inDaemonWindow = false;

    XVisualInfo* visual = nullptr;  // the GL visual every window of ours uses
    Colormap colormap = 0;
    Cursor blankCursor = 0;
    Cursor arrowCursor = 0;

    std::vector<ModalBox*> modalBoxes;  // open boxes, innermost last
    PendingGrab grab;
    DaemonHostState daemon;
    MonitorPowerState power;

    int glxOpcode = -1;  // GLX's major opcode; -1 while GLX is unknown on the display
    int glxErrorBase = -1;
};

X11State& X();

// Catches X errors from the requests made while it lives on the driver's
// display; failed() syncs.
class ErrorTrap : public common::XErrorScope {
public:
    ErrorTrap() : XErrorScope(X().dpy) {}
};

// Display.cpp
Display* EnsureDisplay();  // NULL (after one line on standard error) when no display can be opened
bool Connect(std::string* why);  // the driver table's connect
void Disconnect();              // windows, cursors and the connection, at exit
int SystemMetric(int index);

// XWindow.cpp
// A window handle is the X window id itself.
inline HWND ToHwnd(Window xid) { return (HWND)(uintptr_t)xid; }
inline Window ToXid(HWND hwnd) { return (Window)(uintptr_t)hwnd; }
inline WindowState* StateOf(Window xid) { return layer::StateOf(ToHwnd(xid)); }
using layer::StateOf;
bool IsOurWindowOrBox(Window xid);
HWND CreateNativeWindow(const NativeWindowRequest& request);
void ShowNativeWindow(HWND hwnd);
void DestroyNativeWindow(HWND hwnd);
bool ForeignWindowSize(HWND hwnd, int* width, int* height);

// Input.cpp
void ProcessEvent(XEvent& ev);
void OnWindowShown(HWND hwnd);
void ReleaseGrab(HWND hwnd);
HCURSOR ArrowCursor();
void ApplyCursor(HWND hwnd, HCURSOR cursor);
UINT VirtualKeyOf(KeySym sym);

// Grab.cpp
// Takes keyboard and pointer for xid; what another client still holds is
// retried from the message loop (RetryPendingGrab) for a while.
void GrabInput(Window xid);
void CancelGrab(Window xid);
// The wait source that retries a pending grab.
WaitSource GrabRetrySource();

// MonitorPower.cpp
// Holds every window's timers while the server keeps the monitors powered down.
void WatchMonitorPower();

// Gl.cpp: the driver table's OpenGL calls.
XVisualInfo* ChooseWindowVisual();
bool PixelConfigX(PixelConfig* config);
HGLRC CreateContextX();
bool MakeCurrentX(HWND hwnd, HGLRC context);
void DestroyContextX(HGLRC context);
BOOL SwapBuffersX(HWND hwnd);

// MessageBox.cpp
// Gives an event on a message-box window to its box; false when not a box's.
bool HandleModalEvent(XEvent& ev);
Window ModalBoxWindow(const ModalBox* box);
// A full-screen window shown while a box is open: the box keeps the input now
// and gives it to that window when it closes.
void LendGrabToModalBox(HWND hwnd);
std::unique_ptr<BoxSurface> OpenMessageBox(MessageBoxModel& box);

// DaemonHost.cpp
// The driver table's startInHostWindow: opens the display and draws inside
// `window` (0: the root window), which goes to *host.
bool StartInDaemonWindow(unsigned long window, unsigned long* host);
// Draws inside `host` from now on and follows its size; false without a display.
bool EnterDaemonWindow(Window host);
bool HandleDaemonHostEvent(const XEvent& ev);  // true when the event was the host's
// Whether a failure may end the run. Inside a daemon's window it may not: the
// daemon starts a module that ends by itself again at once, so only the
// daemon ends the run there. Every failure path asks here.
bool RunMayEndByItself();
// A daemon's command line without a daemon's window (`-root` alone): the
// drawing is the desktop's background, under every other window.
bool DrawsOnTheDesktop();

}  // namespace x11
