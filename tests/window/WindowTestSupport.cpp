/*
 * Starts a private X server before the first test and gives the window tests their shared tools.
 * Windows from MakeWindow send their messages to RecordingProc, which logs each one in Records()
 * and then answers as Overrides() says. Both are process-wide statics that no helper here resets,
 * so what one test leaves there the next one sees. PumpUntil and Settle run the message loop,
 * while OtherClient acts on the same server over its own connection.
 */
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include "WindowTestSupport.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "PrivateXvfb.h"
#include "DriverDisplay.h"

namespace {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_xvfb = std::make_unique<PrivateXvfb>();
        ASSERT_TRUE(m_xvfb->ok()) << "Xvfb did not start";
        setenv("DISPLAY", m_xvfb->display().c_str(), 1);
    }
    void TearDown() override { m_xvfb.reset(); }

private:
    std::unique_ptr<PrivateXvfb> m_xvfb;
};

// Registered during static initialization, so SetUp runs before any test body can open a display.
// GoogleTest owns the object and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the overrides are consulted, so swallowed and refused messages show up too.
    Records().push_back({hwnd, message, wParam, lParam});
    const ProcOverrides& o = Overrides();
    if (message == WM_CLOSE && o.swallowClose) return 0;
    if (message == WM_NCCREATE && o.failNcCreate) return FALSE;
    if (message == WM_CREATE && o.failCreate) return -1;
    if (message == WM_SETCURSOR && o.hideCursor) {
        SetCursor(NULL);
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<Recorded>& Records() {
    static std::vector<Recorded> records;
    return records;
}

std::vector<Recorded> RecordsOf(std::initializer_list<UINT> messages) {
    std::vector<Recorded> out;
    for (const Recorded& r : Records())
        for (UINT m : messages)
            if (r.message == m) out.push_back(r);
    return out;
}

ProcOverrides& Overrides() {
    static ProcOverrides overrides;
    return overrides;
}

LPCSTR RegisterTestClass(LPCSTR name, WNDPROC proc) {
    WNDCLASSA wc = {};
    // A name already registered keeps its first procedure; a different proc passed later is
    // ignored.
    if (!GetClassInfoA(NULL, name, &wc)) {
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    return name;
}

LPCSTR TestClass() { return RegisterTestClass("RecordingWindow", RecordingProc); }

HWND MakeWindow(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent) {
    return CreateWindowExA(exStyle, TestClass(), "test window", style, x, y, w, h, parent, NULL,
                           NULL, NULL);
}

// The 10 ms thread timer makes GetMessageA return even on an idle queue, so pred and the deadline
// are checked again. A quit message or an error ends the wait early with false.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const UINT_PTR tick = SetTimer(NULL, 0, 10, NULL);
    bool met = pred();
    while (!met && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (GetMessageA(&msg, NULL, 0, 0) <= 0) break;
        DispatchMessageA(&msg);
        met = pred();
    }
    KillTimer(NULL, tick);
    return met;
}

void Settle(Display* other) {
    // The other client goes first: its requests must have reached the server before the driver's
    // round trip, or their events could arrive after it.
    if (other != nullptr) XSync(other, False);
    // A round trip on the X11 driver's connection: every event the server queued
    // for it before the reply is read by then.
    XSync(X11DriverDisplay(), False);
    // A quit message is taken off the queue and ends the loop undispatched.
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
}

OtherClient::OtherClient() : m_dpy(XOpenDisplay(nullptr)) {}

OtherClient::~OtherClient() {
    if (m_dpy != nullptr) XCloseDisplay(m_dpy);
}

// Presses the key that carries the keysym and no modifier. The sync means the server has processed
// the event on return.
void OtherClient::Key(unsigned long keysym, bool press) {
    XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, keysym), press ? True : False, CurrentTime);
    XSync(m_dpy, False);
}

void OtherClient::Tap(unsigned long keysym) {
    Key(keysym, true);
    Key(keysym, false);
}

void OtherClient::Button(unsigned int button, bool press) {
    XTestFakeButtonEvent(m_dpy, button, press ? True : False, CurrentTime);
    XSync(m_dpy, False);
}

void OtherClient::Click(unsigned int button) {
    Button(button, true);
    Button(button, false);
}

void OtherClient::MoveTo(int x, int y) {
    XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), x, y, CurrentTime);
    XSync(m_dpy, False);
}

Window OtherClient::MakeMappedWindow(int x, int y, int w, int h) {
    Window win = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), x, y, w, h, 0, 0, 0);
    // Selected before mapping, otherwise MapNotify could be missed and the loop below would wait
    // forever.
    XSelectInput(m_dpy, win, StructureNotifyMask);
    XMapWindow(m_dpy, win);
    XEvent ev;
    do XWindowEvent(m_dpy, win, StructureNotifyMask, &ev);
    while (ev.type != MapNotify);
    return win;
}

// Stacking order among the root's children, bottom first; -1 when absent.
int StackIndex(Display* dpy, Window w) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    int index = -1;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == w) index = (int)i;
    // Xlib allocates the child list, so it is freed here; with children {a, w, b} the index is 1.
    if (children != nullptr) XFree(children);
    return index;
}
