// Creation and destruction as the framework relies on them: the CBT hook before
// the first message, the creation sequence and its failures, a parent handle
// that names no window, and a host that destroys the window ours lives in.

#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <chrono>
#include <thread>

#include "WindowTestSupport.h"

namespace {

const UINT kHookCalled = 0x7FFF0000;  // recorded for the hook; no real message has this number

std::vector<Recorded> g_subclassed;
WNDPROC g_previousProc;

// The message is recorded before it is forwarded, and the window's original procedure still runs,
// so one message shows up in both g_subclassed and Records(). There is a single g_previousProc,
// overwritten for each hooked window, so these tests keep one window of their own alive at a time.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_subclassed.push_back({hwnd, message, wParam, lParam});
    return CallWindowProcA(g_previousProc, hwnd, message, wParam, lParam);
}

HHOOK g_hook;

// What the framework's hook does: take over the new window's procedure.
LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    // The hook code travels in the wParam slot, which lets a test tell HCBT_CREATEWND from other
    // hook codes. Calls with other codes are recorded too and would show up as extra kHookCalled
    // entries.
    Records().push_back({(HWND)wParam, kHookCalled, (WPARAM)code, lParam});
    if (code == HCBT_CREATEWND)
        g_previousProc = (WNDPROC)SetWindowLongPtrA((HWND)wParam, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// The hook is installed for the test's own thread only, so windows made by the other client's
// connection never reach it.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        Records().clear();
        g_subclassed.clear();
        // The creation test ends with failNcCreate still set. Without this reset the next test in
        // the process could not create a window.
        Overrides() = ProcOverrides{};
        g_hook = SetWindowsHookExA(WH_CBT, CbtHook, NULL, GetCurrentThreadId());
        ASSERT_NE(g_hook, (HHOOK)NULL);
        ASSERT_NE(other.dpy(), nullptr);
    }
    void TearDown() override {
        UnhookWindowsHookEx(g_hook);
        Settle(other.dpy());
    }
    // An id that surely names no window: one the other client just destroyed.
    Window GoneWindowId() {
        Window w = XCreateSimpleWindow(other.dpy(), DefaultRootWindow(other.dpy()), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(other.dpy(), w);
        // Requests on two connections have no order between them. The round trip makes the server
        // finish the destruction before the id is used from our connection.
        XSync(other.dpy(), False);
        return w;
    }
    OtherClient other;
};

// Sequences are compared on these messages alone, so others sent during creation do not matter.
const std::initializer_list<UINT> kLifeMessages = {kHookCalled, WM_NCCREATE, WM_CREATE, WM_SIZE,
                                                   WM_DESTROY,  WM_NCDESTROY};

// A refused WM_CREATE is followed by both destruction messages. A refused WM_NCCREATE gets
// WM_NCDESTROY alone, as the window never reached WM_CREATE.
struct CreationCase {
    const char* name;
    bool failNcCreate, failCreate;
    bool created;
    std::vector<UINT> sequence;
};

TEST_F(Lifecycle, CreationSendsTheHookThenTheCreationMessages) {
    const CreationCase cases[] = {
        {"created", false, false, true, {kHookCalled, WM_NCCREATE, WM_CREATE, WM_SIZE}},
        {"WM_CREATE refuses", false, true, false,
         {kHookCalled, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {"WM_NCCREATE refuses", true, false, false, {kHookCalled, WM_NCCREATE, WM_NCDESTROY}},
    };
    for (const CreationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Records().clear();
        g_subclassed.clear();
        Overrides().failNcCreate = c.failNcCreate;
        Overrides().failCreate = c.failCreate;
        HWND hwnd = MakeWindow(0, WS_OVERLAPPED, 0, 0, 50, 40);
        std::vector<UINT> sequence;
        for (const Recorded& r : RecordsOf(kLifeMessages)) sequence.push_back(r.message);
        EXPECT_EQ(sequence, c.sequence);

        ASSERT_FALSE(Records().empty());
        // MakeWindow returns NULL when creation is refused, so the hook's record is the one place
        // to get the handle in all three cases.
        const HWND made = Records().front().hwnd;  // the handle the hook saw
        EXPECT_EQ(Records().front().wParam, (WPARAM)HCBT_CREATEWND);
        // The procedure installed by the hook saw the very first message.
        ASSERT_FALSE(g_subclassed.empty());
        // g_subclassed is not filtered, so this would also catch a message that kLifeMessages
        // leaves out.
        EXPECT_EQ(g_subclassed.front().message, (UINT)WM_NCCREATE);
        EXPECT_EQ(g_subclassed.front().hwnd, made);
        if (c.created) {
            EXPECT_EQ(hwnd, made);
            RECT rc;
            EXPECT_TRUE(GetClientRect(hwnd, &rc));
            // The client area is expected to equal the requested 50 by 40, with nothing taken off
            // for a frame.
            EXPECT_EQ(rc.right, 50);
            EXPECT_EQ(rc.bottom, 40);
            EXPECT_TRUE(DestroyWindow(hwnd));
        } else {
            EXPECT_EQ(hwnd, (HWND)NULL);
        }
        // By now the window is gone on either path, destroyed above or never completed, so a
        // second DestroyWindow must report failure.
        EXPECT_FALSE(IsWindow(made));
        EXPECT_FALSE(DestroyWindow(made));
    }
}

TEST_F(Lifecycle, ChildOfAMissingWindowFailsWithoutAnyMessage) {
    const HWND missing = (HWND)(uintptr_t)GoneWindowId();
    // Nonzero values to start with, so the zeros below prove that the failing call wrote to the
    // rectangle.
    RECT rc = {1, 2, 3, 4};
    EXPECT_FALSE(GetClientRect(missing, &rc));
    EXPECT_EQ(rc.right, 0);
    EXPECT_EQ(rc.bottom, 0);

    HWND hwnd = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, missing);
    EXPECT_EQ(hwnd, (HWND)NULL);
    Settle(other.dpy());
    // The hook records here as well, so an empty list means that creation failed before even the
    // hook ran. The streamed text is evaluated only on failure, when front() exists.
    EXPECT_TRUE(Records().empty()) << "first message: " << Records().front().message;
}

TEST_F(Lifecycle, HostDestroyingItsWindowDestroysTheChild) {
    const Window host = other.MakeMappedWindow(0, 0, 200, 150);
    const HWND hostHandle = (HWND)(uintptr_t)host;
    RECT rc;
    ASSERT_TRUE(GetClientRect(hostHandle, &rc));
    EXPECT_EQ(rc.right, 200);
    EXPECT_EQ(rc.bottom, 150);

    HWND child = MakeWindow(0, WS_CHILD | WS_VISIBLE, 0, 0, rc.right, rc.bottom, hostHandle);
    ASSERT_NE(child, (HWND)NULL);
    EXPECT_EQ(GetParent(child), hostHandle);
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetWindowLongA(hostHandle, GWL_STYLE), 0);  // not ours
    // Waiting for the first paint lets the child get through its start-up messages before the
    // records are cleared.
    ASSERT_TRUE(PumpUntil([] { return !RecordsOf({WM_PAINT}).empty(); }));
    SetTimer(child, 1, 10, NULL);

    Records().clear();
    ASSERT_TRUE(PostMessageA(child, WM_USER, 0, 0));  // queued before the host acts
    XDestroyWindow(other.dpy(), host);
    Settle(other.dpy());

    std::vector<UINT> got;
    for (const Recorded& r : Records()) {
        EXPECT_EQ(r.hwnd, child);
        // Whether a timer tick or a paint gets in before the destruction is a matter of timing, so
        // both are left out. WM_USER is kept: its absence from the expected list shows that the
        // queued message was dropped, not delivered.
        if (r.message != WM_TIMER && r.message != WM_PAINT) got.push_back(r.message);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(PostMessageA(child, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(child, 1, 10, NULL), 0u);
}

// The saver's window: the primary monitor's size at its origin, unmanaged.
TEST_F(Lifecycle, FullScreenPopupCoversThePrimaryMonitor) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Holds on a display whose primary monitor fills the whole X screen.
    EXPECT_EQ(cx, DisplayWidth(other.dpy(), DefaultScreen(other.dpy())));
    EXPECT_EQ(cy, DisplayHeight(other.dpy(), DefaultScreen(other.dpy())));
    HWND hwnd = MakeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, cx, cy);
    ASSERT_NE(hwnd, (HWND)NULL);
    Settle(other.dpy());
    XWindowAttributes attrs;
    // The handle's value is the X window id, which is why another client can query the window with
    // it.
    ASSERT_TRUE(XGetWindowAttributes(other.dpy(), (Window)(uintptr_t)hwnd, &attrs));
    EXPECT_EQ(attrs.x, 0);
    EXPECT_EQ(attrs.y, 0);
    EXPECT_EQ(attrs.width, cx);
    EXPECT_EQ(attrs.height, cy);
    EXPECT_TRUE(attrs.override_redirect);
    EXPECT_EQ(attrs.map_state, IsViewable);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(hwnd);
}

TEST_F(Lifecycle, DestroyWindowDropsQueuedMessagesAndTimers) {
    HWND hwnd = MakeWindow(0, WS_OVERLAPPED | WS_VISIBLE, 0, 0, 30, 30);
    ASSERT_NE(hwnd, (HWND)NULL);
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
    // Due after 10 ms, so the 30 ms sleep below leaves time for a tick if the timer outlived its
    // window.
    SetTimer(hwnd, 1, 10, NULL);
    Records().clear();
    ASSERT_TRUE(DestroyWindow(hwnd));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the timer would be due now
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.hwnd, hwnd) << "message " << msg.message << " for a destroyed window";
        DispatchMessageA(&msg);
    }
    std::vector<UINT> got;
    for (const Recorded& r : Records()) got.push_back(r.message);
    // Nothing is filtered here: a late WM_USER, WM_TIMER or WM_PAINT reaching the procedure would
    // make the lists differ.
    EXPECT_EQ(got, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

}  // namespace
