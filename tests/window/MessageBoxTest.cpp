// MessageBoxA: a window named by its caption that Return, Escape, Space or a
// click on OK closes, returning IDOK; while it is open the program's timers
// keep ticking and input aimed at the owner goes nowhere.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "WaitFor.h"
#include "WindowTestSupport.h"

namespace {

std::atomic<int> g_ticks{0};

LRESULT CALLBACK TickingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) ++g_ticks;
    Records().push_back({hwnd, message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LPCSTR TickingClass() { return RegisterTestClass("TickingWindow", TickingProc); }

Window FindByName(Display* dpy, const char* name) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* windowName = nullptr;
        if (XFetchName(dpy, children[i], &windowName) && windowName != nullptr) {
            if (strcmp(windowName, name) == 0) found = children[i];
            XFree(windowName);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// What the other client saw of the box.
struct Seen {
    bool found = false;
    bool focused = false;
    bool overrideRedirect = false;
    int ticksBeforeClose = 0;
};

enum class Closer { Return, Escape, Space, ClickOk };

struct BoxCase {
    const char* name;
    bool owned;  // the full-screen window owns the box
    Closer closer;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class MessageBox : public ::testing::TestWithParam<BoxCase> {};

// Runs on its own thread with its own connection, as another client would.
void PlayUser(const char* caption, Closer closer, bool clickOwner, Seen* seen) {
    OtherClient user;
    Display* dpy = user.dpy();
    Window box = 0;
    seen->found = WaitFor([&] { return (box = FindByName(dpy, caption)) != 0; });
    if (!seen->found) return;
    seen->focused = WaitFor([&] {
        Window focus;
        int revert;
        XGetInputFocus(dpy, &focus, &revert);
        return focus == box;
    });
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, box, &attrs);
    seen->overrideRedirect = attrs.override_redirect;
    // Some ticks of the owner's timer while the box is up.
    WaitFor([] { return g_ticks >= 3; });
    if (clickOwner) {  // on the owner, well away from the centred box
        user.MoveTo(5, 5);
        user.Click(1);
        user.Tap(XK_a);
    }
    seen->ticksBeforeClose = g_ticks;
    switch (closer) {
    case Closer::Return: user.Tap(XK_Return); break;
    case Closer::Escape: user.Tap(XK_Escape); break;
    case Closer::Space: user.Tap(XK_space); break;
    case Closer::ClickOk: {
        Window child;
        int x, y;
        XTranslateCoordinates(dpy, box, attrs.root, 0, 0, &x, &y, &child);
        // The button sits centred at the bottom of the box.
        user.MoveTo(x + attrs.width / 2, y + attrs.height - 12 - 23 / 2);
        user.Click(1);
        break;
    }
    }
}

TEST_P(MessageBox, ClosesWithIdOkWhileTimersKeepTicking) {
    const BoxCase& c = GetParam();
    Records().clear();
    g_ticks = 0;
    HWND owner = CreateWindowExA(WS_EX_TOPMOST, TickingClass(), "owner", WS_POPUP | WS_VISIBLE, 0, 0,
                                 400, 300, NULL, NULL, NULL, NULL);
    ASSERT_NE(owner, (HWND)NULL);
    ASSERT_TRUE(PumpUntil([] { return !RecordsOf({WM_ACTIVATEAPP}).empty(); }));
    SetTimer(owner, 5, 10, NULL);
    Records().clear();

    const char* caption = "Box caption";
    Seen seen;
    std::thread user(PlayUser, caption, c.closer, c.owned, &seen);
    const int result = MessageBoxA(c.owned ? owner : NULL, "Something happened\nsecond line", caption,
                                   MB_OK | MB_ICONEXCLAMATION);
    user.join();

    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.focused);
    EXPECT_EQ(seen.overrideRedirect, c.owned) << "over a full-screen owner the box is unmanaged too";
    EXPECT_GE(seen.ticksBeforeClose, 3);
    // Nothing of the box is left, and the owner saw no input and no deactivation.
    OtherClient after;
    EXPECT_EQ(FindByName(after.dpy(), caption), 0u);
    EXPECT_TRUE(RecordsOf({WM_LBUTTONDOWN, WM_KEYDOWN, WM_SYSKEYDOWN}).empty());
    for (const Recorded& r : RecordsOf({WM_ACTIVATE})) EXPECT_NE(LOWORD(r.wParam), WA_INACTIVE);
    EXPECT_TRUE(IsWindow(owner));
    DestroyWindow(owner);
    Settle(nullptr);
}

// The program's set-up failure: the box opens in the full-screen window's
// first paint, before the driver has seen that window appear. The window's
// appearance must not bury the box or take its input, and gets both back
// when the box closes.
TEST(MessageBoxBeforeOwnerAppears, StaysOnTopWithTheInputThenHandsItBack) {
    Records().clear();
    g_ticks = 0;
    HWND owner = CreateWindowExA(WS_EX_TOPMOST, TickingClass(), "owner", WS_POPUP | WS_VISIBLE, 0, 0,
                                 400, 300, NULL, NULL, NULL, NULL);
    ASSERT_NE(owner, (HWND)NULL);
    SetTimer(owner, 5, 10, NULL);
    const char* caption = "Early box";
    bool focused = false, boxAbove = false;
    std::thread user([&] {
        OtherClient c;
        Window box = 0;
        if (!WaitFor([&] { return (box = FindByName(c.dpy(), caption)) != 0; })) return;
        focused = WaitFor([&] {
            Window focus;
            int revert;
            XGetInputFocus(c.dpy(), &focus, &revert);
            return focus == box;
        });
        WaitFor([] { return g_ticks >= 3; });  // the owner has surely appeared by now
        boxAbove = StackIndex(c.dpy(), box) > StackIndex(c.dpy(), (Window)(uintptr_t)owner);
        c.Tap(XK_Return);
    });
    EXPECT_EQ(MessageBoxA(owner, "Could not load bitmap", caption, MB_OK | MB_ICONEXCLAMATION), IDOK);
    user.join();
    EXPECT_TRUE(focused);
    EXPECT_TRUE(boxAbove);

    OtherClient after;
    Window focus;
    int revert;
    Settle(after.dpy());
    XGetInputFocus(after.dpy(), &focus, &revert);
    EXPECT_EQ(focus, (Window)(uintptr_t)owner);
    // The owner holds the keyboard again: keys reach it.
    Records().clear();
    after.Tap(XK_b);
    Settle(after.dpy());
    EXPECT_EQ(RecordsOf({WM_KEYDOWN}).size(), 1u);
    DestroyWindow(owner);
    Settle(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Closers, MessageBox,
    ::testing::Values(BoxCase{"Return", true, Closer::Return}, BoxCase{"Escape", true, Closer::Escape},
                      BoxCase{"Space", true, Closer::Space}, BoxCase{"ClickOk", true, Closer::ClickOk},
                      BoxCase{"Unowned", false, Closer::Return}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
