// What the files of the X11 backend share: the one state struct (connection,
// windows, queue, timers, GL contexts) and the calls between files. Only the
// backend includes this; it brings in Xlib and GLX.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform.h"

namespace x11 {

using Clock = std::chrono::steady_clock;

struct WindowState {
    Window xid = 0;
    HWND parent = NULL;        // our window, a foreign X window, or NULL
    std::vector<HWND> children;  // our windows created inside this one
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    WNDPROC proc = nullptr;
    HCURSOR classCursor = NULL;
    int width = 0;
    int height = 0;
    bool overrideRedirect = false;
    bool invalid = false;      // a WM_PAINT is due
    bool mapped = false;       // MapNotify seen
    bool active = false;       // activation reported (WM_ACTIVATE WA_ACTIVE sent)
    bool destroying = false;   // inside DestroyWindow or the external destruction
};

struct QueuedMessage {
    MSG msg;
    bool input;  // keyboard or mouse: dropped for a window disabled by a message box
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    TIMERPROC proc;
    Clock::time_point due;
};

struct DeviceContext {
    HWND hwnd;
    Window xid;
};

struct Bitmap {
    int width = 0;
    int height = 0;
    // 24-bit rows, bottom row first, each padded to 4 bytes: the layout that
    // GetDIBits hands out most often.
    std::vector<unsigned char> rows;
    size_t Stride() const { return ((size_t)width * 3 + 3) & ~(size_t)3; }
};

struct Hook {
    int idHook;
    HOOKPROC proc;
};

struct MonitorRect {
    int x, y, width, height;
};

struct ModalBox;

struct State {
    Display* dpy = nullptr;
    bool openFailed = false;
    int screen = 0;
    Window root = 0;
    MonitorRect primary = {0, 0, 0, 0};
    // Drawing inside a screen-saver daemon's window: the daemon keeps the
    // input and the screen, and no window of ours may cover its own.
    bool inDaemonWindow = false;

    XVisualInfo* visual = nullptr;  // the GL visual every window of ours uses
    Colormap colormap = 0;
    Cursor blankCursor = 0;
    Cursor arrowCursor = 0;
    HCURSOR currentCursor = NULL;
    HWND cursorTarget = NULL;  // the window of the latest mouse message: SetCursor's target
    HWND grabWindow = NULL;    // the window holding our keyboard and pointer grabs

    std::unordered_map<Window, std::unique_ptr<WindowState>> windows;
    std::map<std::string, WNDCLASSA> classes;
    std::vector<std::unique_ptr<Hook>> hooks;  // most recently installed first

    std::deque<QueuedMessage> posted;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7000;

    // Owned here, so whatever the program never released goes with the process.
    std::map<DeviceContext*, std::unique_ptr<DeviceContext>> dcs;
    std::map<Bitmap*, std::unique_ptr<Bitmap>> bitmaps;
    std::set<GLXContext> contexts;
    HWND currentGlWindow = NULL;  // the window the current context draws on

    std::vector<HWND> disabled;         // owners of open message boxes
    std::vector<ModalBox*> modalBoxes;  // open boxes, innermost last

    // Catching an expected X error (see ErrorTrap).
    int trapDepth = 0;
    int trappedError = 0;
};

State& S();

// Display.cpp
Display* EnsureDisplay();  // NULL when no display can be opened
// Catches X errors from the requests made while it lives; failed() syncs.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    bool failed();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    int m_savedError;
};
DWORD TickCount();

// Window.cpp
WindowState* StateOf(HWND hwnd);   // ours and alive, else NULL
WindowState* StateOf(Window xid);  // the one place an X window leads to its state
inline HWND ToHwnd(Window xid) { return (HWND)(uintptr_t)xid; }
inline Window ToXid(HWND hwnd) { return (Window)(uintptr_t)hwnd; }
bool IsOurWindowOrBox(Window xid);
// The destruction sequence; xAlive is false when the server already destroyed it.
void DestroyWindowTree(HWND hwnd, bool xAlive);
bool IsDisabled(HWND hwnd);  // under an owner of an open message box

// Queue.cpp
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int xRoot, int yRoot);
void PostNotice(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void ForgetWindowMessages(HWND hwnd);
// Takes the next message by the platform's priorities; when wait is set,
// blocks until there is one or *stop becomes true (then returns Empty).
enum class FetchResult { Message, Quit, Empty };
FetchResult FetchMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove, bool wait,
                         const bool* stop);

// Input.cpp
void ProcessEvent(XEvent& ev);
void OnWindowShown(HWND hwnd);
void GrabInput(Window xid);
void ReleaseGrab(HWND hwnd);
void ApplyCursor(HWND hwnd, HCURSOR cursor);

// Gl.cpp
XVisualInfo* ChooseWindowVisual();
void ForgetGlWindow(HWND hwnd);
void ReleaseGl();

// MessageBox.cpp
// Gives an event on a message-box window to its box; false when not a box's.
bool HandleModalEvent(XEvent& ev);
Window ModalBoxWindow(const ModalBox* box);
// A full-screen window shown while a box is open: the box keeps the input now
// and gives it to that window when it closes.
void LendGrabToModalBox(HWND hwnd);

// DaemonHost.cpp
// SIGTERM, SIGINT and SIGHUP end the run through the quit message.
void InstallStopSignals();
// Draws inside `host` from now on and follows its size; false without a display.
bool EnterDaemonWindow(Window host, char** argv);
bool HandleDaemonHostEvent(const XEvent& ev);  // true when the event was the host's
int DaemonWakeFd();                            // -1 when there is none
bool DaemonDeadline(Clock::time_point* due);   // a fresh start at a new size is due then
// Posts the quit message after a stop signal; starts afresh once a new size settled.
void ServiceDaemonHost();

// Paint.cpp
DeviceContext* DcOf(HDC hdc);  // a live device context, else NULL

}  // namespace x11
