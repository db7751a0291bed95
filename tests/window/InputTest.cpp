// X input reaching a window as the platform's messages: synthetic pointer,
// button and key events from another client (XTest), the mouse move the
// platform reports when a window appears under the pointer, the hidden
// pointer, and activation moving to another client's window.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <functional>

#include "WindowTestSupport.h"

namespace {

// The wheel messages are left out because the cursor check below does not expect a WM_SETCURSOR
// before them. They are excluded by name rather than by a shorter range because the X button
// messages lie between WM_MOUSEWHEEL and WM_MOUSEHWHEEL.
bool IsMouseMessage(UINT m) {
    return m >= WM_MOUSEMOVE && m <= WM_MOUSEHWHEEL && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL;
}

// Cases compare the filtered log for exact length, so a message added here must be accounted for
// in every row it can occur in. WM_SETCURSOR is absent on purpose: it has its own check, against
// the unfiltered log.
const std::initializer_list<UINT> kInputMessages = {
    WM_MOUSEMOVE,   WM_LBUTTONDOWN, WM_LBUTTONUP,  WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDOWN,
    WM_RBUTTONUP,   WM_MOUSEWHEEL,  WM_MOUSEHWHEEL, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_KEYDOWN,
    WM_KEYUP,       WM_SYSKEYDOWN,  WM_SYSKEYUP,   WM_SYSCOMMAND,  WM_CLOSE};
const std::initializer_list<UINT> kActivation = {WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP};

// One expected message; only the masked bits of wParam and lParam count.
struct Expect {
    UINT message;
    // A zero mask ignores the parameter, since anything ANDed with 0 equals the default value 0. A
    // value must not have bits outside its mask, or no message can match it.
    WPARAM wMask = 0, wValue = 0;
    LPARAM lMask = 0, lValue = 0;
};
// The order here is value, then mask, the reverse of the struct. Passing a nonzero w without a
// mask gives an expectation that can never be met.
Expect Msg(UINT m, WPARAM w = 0, WPARAM wMask = 0) { return {m, wMask, w, 0, 0}; }
// The x goes in the low word and y in the high word: (60, 70) becomes 70 * 65536 + 60 = 4587580.
// The wParam is not compared.
Expect At(UINT m, int x, int y) { return {m, 0, 0, 0xFFFFFFFF, MAKELPARAM(x, y)}; }
// The Alt bit (KF_ALTDOWN moved to the high word, 0x20000000) is compared whether it should be set
// or clear. It cannot be inferred from the message: F10 arrives as WM_SYSKEYDOWN with the bit
// clear. Repeat count and scan code are ignored.
Expect Key(UINT m, UINT vk, bool alt = false) {
    return {m, 0xFFFF, vk, (LPARAM)KF_ALTDOWN << 16, alt ? (LPARAM)KF_ALTDOWN << 16 : 0};
}
// The delta is a signed 16-bit value in the high word: -120 becomes 0xFF88. The low word is not
// compared.
Expect Wheel(UINT m, int delta) { return {m, 0xFFFF0000, MAKEWPARAM(0, (WORD)(short)delta), 0, 0}; }

void ExpectMessages(const std::vector<Recorded>& got, const std::vector<Expect>& want) {
    // The assertion leaves only this helper, which keeps the indexing below in range; the calling
    // test carries on after the failure.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(got[i].wParam & want[i].wMask, want[i].wValue);
        EXPECT_EQ(got[i].lParam & want[i].lMask, want[i].lValue);
    }
}

// The platform asks a window for its pointer shape before each mouse message.
void ExpectSetCursorBeforeEachMouseMessage(HWND hwnd) {
    // The whole log is needed, not a filtered copy, because the rule is about the record directly
    // before each mouse message.
    const std::vector<Recorded>& all = Records();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!IsMouseMessage(all[i].message)) continue;
        // A mouse message as the very first record is a failure, and stopping here keeps i - 1
        // from wrapping round.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(all[i - 1].message, (UINT)WM_SETCURSOR);
        EXPECT_EQ((HWND)all[i - 1].wParam, hwnd);
        EXPECT_EQ(LOWORD(all[i - 1].lParam), HTCLIENT);
        // The high word of WM_SETCURSOR's lParam names the mouse message it is sent for, so it
        // must match the record that follows.
        EXPECT_EQ(HIWORD(all[i - 1].lParam), all[i].message);
    }
}

// This reads the log, not the window's present state: after Records().clear() an active window no
// longer counts, and a later deactivation is not noticed.
bool Active(HWND hwnd) {
    for (const Recorded& r : Records())
        if (r.hwnd == hwnd && r.message == WM_ACTIVATE && LOWORD(r.wParam) == WA_ACTIVE) return true;
    return false;
}

HWND MakeSaverLikeWindow(int x, int y, int w, int h) {
    return MakeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, x, y, w, h);
}

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        Records().clear();
        // The overrides are shared by all tests, so they are reset first and swallowClose set
        // afterwards. The message table keeps using its window after Alt+F4 has brought WM_CLOSE.
        Overrides() = ProcOverrides{};
        Overrides().swallowClose = true;
        ASSERT_NE(other.dpy(), nullptr);
    }
    void TearDown() override {
        for (HWND w : windows) DestroyWindow(w);
        Settle(other.dpy());
    }
    HWND Shown(int x, int y, int w, int h) {
        HWND hwnd = MakeSaverLikeWindow(x, y, w, h);
        // Registered before the wait, so that TearDown destroys the window even when activation
        // never comes.
        if (hwnd != NULL) windows.push_back(hwnd);
        // EXPECT is used since ASSERT cannot stand in a function that returns a value; callers
        // check the handle themselves.
        EXPECT_TRUE(PumpUntil([&] { return Active(hwnd); }));
        Settle(other.dpy());
        return hwnd;
    }
    OtherClient other;
    std::vector<HWND> windows;
};

struct InputCase {
    const char* name;
    std::function<void(OtherClient&)> act;
    std::vector<Expect> expected;
};

TEST_F(Input, XEventsBecomeThePlatformsMessages) {
    // The window appears under the pointer and so gets a mouse move of its own. That one and the
    // move to (40, 50) are settled before the table starts.
    other.MoveTo(10, 10);
    HWND hwnd = Shown(0, 0, 400, 300);
    ASSERT_NE(hwnd, (HWND)NULL);
    other.MoveTo(40, 50);
    Settle(other.dpy());

    // The rows share one window and run in order: the first leaves the pointer at (60, 70), where
    // the button rows expect it. The window lies at the origin, so screen and client coordinates
    // agree. X buttons 4 and 5 are wheel steps, each giving one message for a press and release.
    const InputCase cases[] = {
        {"motion", [](OtherClient& c) { c.MoveTo(60, 70); }, {At(WM_MOUSEMOVE, 60, 70)}},
        {"left button", [](OtherClient& c) { c.Click(1); },
         {At(WM_LBUTTONDOWN, 60, 70), At(WM_LBUTTONUP, 60, 70)}},
        {"middle button", [](OtherClient& c) { c.Click(2); },
         {At(WM_MBUTTONDOWN, 60, 70), At(WM_MBUTTONUP, 60, 70)}},
        {"right button", [](OtherClient& c) { c.Click(3); },
         {At(WM_RBUTTONDOWN, 60, 70), At(WM_RBUTTONUP, 60, 70)}},
        {"wheel up", [](OtherClient& c) { c.Click(4); }, {Wheel(WM_MOUSEWHEEL, WHEEL_DELTA)}},
        {"wheel down", [](OtherClient& c) { c.Click(5); }, {Wheel(WM_MOUSEWHEEL, -WHEEL_DELTA)}},
        {"back button", [](OtherClient& c) { c.Click(8); },
         {Msg(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0xFFFF0000),
          Msg(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0xFFFF0000)}},
        {"letter", [](OtherClient& c) { c.Tap(XK_a); }, {Key(WM_KEYDOWN, 'A'), Key(WM_KEYUP, 'A')}},
        {"shift alone", [](OtherClient& c) { c.Tap(XK_Shift_L); },
         {Key(WM_KEYDOWN, VK_SHIFT), Key(WM_KEYUP, VK_SHIFT)}},
        {"control alone", [](OtherClient& c) { c.Tap(XK_Control_L); },
         {Key(WM_KEYDOWN, VK_CONTROL), Key(WM_KEYUP, VK_CONTROL)}},
        {"alt alone", [](OtherClient& c) { c.Tap(XK_Alt_L); },
         {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_SYSKEYUP, VK_MENU, true)}},
        {"alt+f4 asks to close",
         [](OtherClient& c) {
             // Alt stays down around F4, so the close request comes between F4's press and its
             // release. The mask 0xFFF0 drops the low four bits of the WM_SYSCOMMAND code, which
             // the system keeps for itself.
             c.Key(XK_Alt_L, true);
             c.Tap(XK_F4);
             c.Key(XK_Alt_L, false);
         },
         {Key(WM_SYSKEYDOWN, VK_MENU, true), Key(WM_SYSKEYDOWN, VK_F4, true),
          Msg(WM_SYSCOMMAND, SC_CLOSE, 0xFFF0), Msg(WM_CLOSE), Key(WM_SYSKEYUP, VK_F4, true),
          Key(WM_SYSKEYUP, VK_MENU, true)}},
        {"f10", [](OtherClient& c) { c.Tap(XK_F10); },
         {Key(WM_SYSKEYDOWN, VK_F10), Key(WM_SYSKEYUP, VK_F10)}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        Records().clear();
        c.act(other);
        Settle(other.dpy());
        ExpectMessages(RecordsOf(kInputMessages), c.expected);
        ExpectSetCursorBeforeEachMouseMessage(hwnd);
    }
}

struct AppearCase {
    const char* name;
    int pointerX, pointerY;
    int x, y, w, h;
    bool reported;
    // Used only when reported is true. For the offset window, the pointer at (150, 160) less the
    // origin (100, 100) gives (50, 60).
    int clientX, clientY;
};

TEST_F(Input, WindowAppearingUnderThePointerGetsOneMouseMoveThere) {
    const AppearCase cases[] = {
        {"full screen", 123, 77, 0, 0, 400, 300, true, 123, 77},
        {"offset window", 150, 160, 100, 100, 200, 200, true, 50, 60},
        {"pointer elsewhere", 10, 10, 100, 100, 200, 200, false, 0, 0},
    };
    for (const AppearCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer is in place before the window exists, so a reported move can come only from
        // the window's appearance.
        other.MoveTo(c.pointerX, c.pointerY);
        Records().clear();
        HWND hwnd = Shown(c.x, c.y, c.w, c.h);
        ASSERT_NE(hwnd, (HWND)NULL);
        if (c.reported)
            ExpectMessages(RecordsOf({WM_MOUSEMOVE}), {At(WM_MOUSEMOVE, c.clientX, c.clientY)});
        else
            EXPECT_TRUE(RecordsOf({WM_MOUSEMOVE}).empty());
        ExpectSetCursorBeforeEachMouseMessage(hwnd);
        DestroyWindow(hwnd);
        // The handle is already destroyed; emptying the list keeps TearDown from destroying it
        // again.
        windows.clear();
    }
}

// The saver hides the pointer by answering WM_SETCURSOR with SetCursor(NULL).
TEST_F(Input, SetCursorNullHidesThePointerOverTheWindow) {
    int eventBase, errorBase;
    ASSERT_TRUE(XFixesQueryExtension(other.dpy(), &eventBase, &errorBase));
    // XFixes gives the pointer image the server shows now, one ARGB pixel per array element, with
    // alpha in the top eight of 32 bits. A count of 0 means that nothing of it can be seen.
    auto opaquePixels = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(other.dpy());
        int opaque = 0;
        for (int i = 0; i < image->width * image->height; ++i)
            if ((image->pixels[i] >> 24) != 0) ++opaque;
        XFree(image);
        return opaque;
    };
    other.MoveTo(200, 150);
    ASSERT_GT(opaquePixels(), 0) << "the server's own pointer should be visible";

    // Set before the window is shown, because the pointer already rests inside its area and
    // WM_SETCURSOR comes with its appearance.
    Overrides().hideCursor = true;
    HWND hwnd = Shown(0, 0, 400, 300);
    ASSERT_NE(hwnd, (HWND)NULL);
    ASSERT_FALSE(RecordsOf({WM_SETCURSOR}).empty());
    EXPECT_EQ(opaquePixels(), 0);
}

// The focus leaving for no client (None, PointerRoot) leaves the window
// active, whether or not it holds the keyboard: only another client taking
// the focus deactivates it. Xwayland sets the focus to None this way while
// the compositor gives the keyboard to no X window, before or after our grab
// starts; the grab still brings the keys.
TEST_F(Input, FocusMovedToNoClientKeepsTheWindowActive) {
    const struct {
        const char* name;
        Window focus;
        bool grabbed;  // the saver's window (grabs); else a plain one that the other client focuses
    } cases[] = {{"None, during our grab", None, true},
                 {"PointerRoot, during our grab", PointerRoot, true},
                 {"None, no grab", None, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd;
        if (c.grabbed) {
            hwnd = Shown(0, 0, 400, 300);
        } else {
            hwnd = MakeWindow(0, WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300);
            if (hwnd != NULL) windows.push_back(hwnd);
            // The window must be viewable before it is given the focus, or the X server answers
            // with a BadMatch error.
            Settle(other.dpy());
            XSetInputFocus(other.dpy(), (Window)(uintptr_t)hwnd, RevertToNone, CurrentTime);
            Settle(other.dpy());
            ASSERT_TRUE(Active(hwnd)) << "the focus given to the window did not activate it";
        }
        ASSERT_NE(hwnd, (HWND)NULL);
        // Drops the activation just received, so that only the effect of the focus change is
        // judged.
        Records().clear();
        XSetInputFocus(other.dpy(), c.focus, RevertToNone, CurrentTime);
        Settle(other.dpy());
        EXPECT_TRUE(RecordsOf(kActivation).empty());
        if (c.grabbed) {
            other.Tap(XK_a);
            Settle(other.dpy());
            EXPECT_EQ(RecordsOf({WM_KEYDOWN}).size(), 1u) << "the grab no longer brings the keys";
        }
        DestroyWindow(hwnd);
        Settle(other.dpy());
    }
}

TEST_F(Input, FocusTakenByAnotherClientDeactivatesInOrder) {
    HWND hwnd = Shown(0, 0, 400, 300);
    ASSERT_NE(hwnd, (HWND)NULL);
    // WM_ACTIVATE is compared in its low word only, as the high word tells whether the window is
    // minimized. The other two are compared in full.
    ExpectMessages(RecordsOf(kActivation),
                   {Msg(WM_NCACTIVATE, TRUE, ~(WPARAM)0), Msg(WM_ACTIVATE, WA_ACTIVE, 0xFFFF),
                    Msg(WM_ACTIVATEAPP, TRUE, ~(WPARAM)0)});

    Records().clear();
    Window foreign = other.MakeMappedWindow(600, 500, 50, 50);
    // Our window holds the keyboard grab; the focus moves all the same.
    XSetInputFocus(other.dpy(), foreign, RevertToParent, CurrentTime);
    Settle(other.dpy());
    ExpectMessages(RecordsOf(kActivation),
                   {Msg(WM_NCACTIVATE, FALSE, ~(WPARAM)0), Msg(WM_ACTIVATE, WA_INACTIVE, 0xFFFF),
                    Msg(WM_ACTIVATEAPP, FALSE, ~(WPARAM)0)});
    // Destroyed only after the check, because losing the focused window moves the focus once more.
    XDestroyWindow(other.dpy(), foreign);
}

}  // namespace
