// What the layer (the Linux build's platform API) keeps and offers its
// display drivers: the window table, the message queue and timers, device
// contexts and bitmaps, the wait sources of the queue, OpenGL's contexts and
// the driver table (Driver.h); the drivers' input goes through Input.h. It
// names no display system; only the layer and its drivers include it.
#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Driver.h"
#include "platform.h"

namespace layer {

using Clock = std::chrono::steady_clock;

struct WindowState {
    HWND parent = NULL;          // our window, another client's, or NULL
    std::vector<HWND> children;  // our windows created inside this one
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    WNDPROC proc = nullptr;
    HCURSOR classCursor = NULL;
    int width = 0;
    int height = 0;
    bool popup = false;       // a top-level popup: placed and stacked by the program itself
    bool invalid = false;     // a WM_PAINT is due
    bool active = false;      // activation reported (WM_ACTIVATE WA_ACTIVE sent)
    bool destroying = false;  // inside DestroyWindow or the external destruction
    unsigned timerHolds = 0;  // TimerHold bits that hold this window's timers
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

// Something the queue's wait watches besides its timers: a display
// connection, the stop signals' descriptor, a deadline of a driver. Every member is
// optional.
struct WaitSource {
    int (*descriptor)() = nullptr;                    // -1 when there is none now
    bool (*deadline)(Clock::time_point* due) = nullptr;  // false when there is none now
    // Called on every pass of the queue, before messages are taken: turns
    // what arrived into messages, acts on a deadline that passed.
    void (*service)() = nullptr;
    // Called just before the wait blocks: false when the source already holds
    // work (events read but not yet serviced), so the wait must not block.
    bool (*prepare)() = nullptr;
};

// OpenGL's rendering contexts (Gl.cpp), all of the chosen driver.
struct GlState {
    std::set<HGLRC> contexts;   // made and not yet deleted
    HGLRC current = NULL;
    HWND currentWindow = NULL;  // the window the current context draws on
};

// Everything the layer keeps lives here.
struct State {
    const Driver* driver = nullptr;  // chosen once (DriverChoice.cpp); NULL until then
    std::vector<const Driver*> connected;  // disconnected at exit, the latest first

    std::unordered_map<HWND, std::unique_ptr<WindowState>> windows;
    std::map<std::string, WNDCLASSA> classes;
    std::vector<std::unique_ptr<Hook>> hooks;  // most recently installed first

    std::deque<QueuedMessage> posted;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7000;
    std::vector<WaitSource> waitSources;  // serviced in the order added
    // A host the program draws inside (a daemon's window) may pace the
    // windows' timers, which drive the frames: each ticks at most once per
    // minimumTickInterval.
    Clock::duration minimumTickInterval = Clock::duration::zero();
    unsigned windowTimerHolds = 0;  // TimerHold bits that hold every window's timers

    // Owned here, so whatever the program never released goes with the process.
    std::map<DeviceContext*, std::unique_ptr<DeviceContext>> dcs;
    std::map<Bitmap*, std::unique_ptr<Bitmap>> bitmaps;

    GlState gl;

    WPARAM buttonsHeld = 0;    // MK_ flags of the mouse buttons held (Input.cpp)
    HCURSOR currentCursor = NULL;
    HWND cursorTarget = NULL;  // the window of the latest mouse message: SetCursor's target
    HWND grabWindow = NULL;    // the window that holds the keyboard and pointer itself (GrabWindow)
    std::vector<HWND> disabled;  // owners of open message boxes (MessageBox.cpp)
};

State& S();

// Layer.cpp
// The display went away (the server, the compositor): the run ends as a
// saver module's does when its display fails, with code 0 and without exit
// handlers (they would talk to the display again).
[[noreturn]] void EndRun();
DWORD TickCount();  // milliseconds since the layer's first call of it

// WindowTable.cpp
WindowState* StateOf(HWND hwnd);  // ours and alive, else NULL
// The destruction sequence; nativeAlive is false when the display system
// already took the window away.
void DestroyWindowTree(HWND hwnd, bool nativeAlive);
bool IsDisabled(HWND hwnd);  // under an owner of an open message box
// The display went away with every window on it: the table forgets them all,
// with no message, and hands back their handles.
std::vector<HWND> ForgetAllWindows();

// Why windows' timers are held. The windows' timers drive the frames, so a
// window nobody can see draws nothing while held, and the loop goes on taking
// input, signals and message boxes. Each reason is a bit of its own: the end
// of one (the monitor powered up) does not release another's hold (the
// window still covered).
enum TimerHold : unsigned {
    kHoldHostHidden = 1u << 0,    // the daemon's window that holds ours is unmapped
    kHoldDisplayOff = 1u << 1,    // the display system turned the monitor off
    kHoldObscured = 1u << 2,      // the window is entirely covered by others
    kHoldFramePending = 1u << 3,  // the display system has not yet shown the last frame
};

// Queue.cpp
void AddWaitSource(const WaitSource& source);
// A window's timer ticks no sooner than this after its previous tick (zero:
// at its own period).
void PaceWindowTimers(Clock::duration minimumInterval);
// Held for any reason, a window's timers do not tick; once no reason is left,
// each ticks at once (a timer released by a frame shown, only when it fell
// due meanwhile) and then keeps its own rhythm (missed ticks are not made up). HoldWindowTimers holds every window's, HoldTimersOf one window's.
void HoldWindowTimers(TimerHold reason, bool held);
void HoldTimersOf(HWND hwnd, TimerHold reason, bool held);
// Input at a point of the program's screen (its top-left at 0,0).
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screenPt);
void PostNotice(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void ForgetWindowMessages(HWND hwnd);
// Takes the next message by the platform's priorities; when wait is set,
// blocks until there is one or *stop becomes true (then returns Empty).
enum class FetchResult { Message, Quit, Empty };
FetchResult FetchMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove, bool wait,
                         const bool* stop);

// Paint.cpp
DeviceContext* DcOf(HDC hdc);  // a live device context, else NULL
WindowState* LiveWindowOf(HDC hdc);

// Gl.cpp
// Whether the windows' config serves a request: true colour, double
// buffering when asked for, and the colour and depth bits asked for or 24.
bool OffersPixelFormat(const PixelConfig& config, const PIXELFORMATDESCRIPTOR& pfd);
HWND CurrentGlWindow();  // the window the current context draws on, else NULL
// A window going away: a context current on it is made current on none.
void ForgetGlWindow(HWND hwnd);
// At exit, before `driver` disconnects: none current, every context destroyed.
void ReleaseGlContexts(const Driver& driver);

}  // namespace layer
