// Helpers of the window-level tests: one private X server per test program
// (DISPLAY points at it before the driver connects), a window procedure that
// records what it receives, a second X connection that plays "another
// client" (synthetic input through XTest, windows of its own), and a
// deterministic way to let everything the server sent arrive.
#pragma once
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform.h"

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message a window of the test class received, in order.
std::vector<Recorded>& Records();
// The records of some message kinds only.
std::vector<Recorded> RecordsOf(std::initializer_list<UINT> messages);

// What the recording procedure answers instead of passing a message on to
// DefWindowProcA; unset entries go to DefWindowProcA.
struct ProcOverrides {
    bool swallowClose = false;  // keep WM_CLOSE from destroying the window
    bool failNcCreate = false;
    bool failCreate = false;
    bool hideCursor = false;  // answer WM_SETCURSOR with SetCursor(NULL), as the saver does
};
ProcOverrides& Overrides();

// A registered class whose procedure records (see Records).
LPCSTR TestClass();
// Registers (once) a plain window class with the given procedure.
LPCSTR RegisterTestClass(LPCSTR name, WNDPROC proc);
HWND MakeWindow(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent = NULL);

// Dispatches messages until pred() holds or a generous deadline passes;
// returns pred(). A thread timer keeps the wait from blocking forever.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Makes sure the X11 driver has read every event the server generated for it so
// far (both connections synced), then dispatches everything queued.
void Settle(Display* other);

// Stacking order among the root's children, bottom first; -1 when absent.
int StackIndex(Display* dpy, Window w);

// The other client's connection.
class OtherClient {
public:
    OtherClient();
    ~OtherClient();
    Display* dpy() const { return m_dpy; }
    void Key(unsigned long keysym, bool press);
    void Tap(unsigned long keysym);
    void Button(unsigned int button, bool press);
    void Click(unsigned int button);
    void MoveTo(int x, int y);
    // A plain mapped window of this client (waits until it is on screen).
    Window MakeMappedWindow(int x, int y, int w, int h);

private:
    Display* m_dpy;
};
