// The layer's input calls as the messages and window state they make: the
// key's lParam and the system keys, the buttons held, the wheel's sense,
// activation, size and paint due. No display: the windows are entries of
// the layer's table, and the messages are read from its queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Input.h"
#include "LayerInternal.h"

namespace {

using namespace layer;

const HWND kWindow = (HWND)0x1001;
const HWND kChild = (HWND)0x1002;
const HWND kNotOurs = (HWND)0x2001;
const POINT kClient = {12, 34};
const POINT kScreen = {112, 134};

class LayerInput : public ::testing::Test {
protected:
    void SetUp() override {
        State& s = S();
        s.windows.clear();
        s.posted.clear();
        s.buttonsHeld = 0;
        Add(kWindow, WS_POPUP);
        Add(kChild, WS_CHILD);
    }
    void TearDown() override {
        S().windows.clear();
        S().posted.clear();
    }
    static WindowState& Add(HWND hwnd, DWORD style) {
        auto st = std::make_unique<WindowState>();
        st->style = style;
        st->width = 640;
        st->height = 480;
        WindowState& added = *st;
        S().windows[hwnd] = std::move(st);
        return added;
    }
    // Every message posted since the last call, in order.
    static std::vector<QueuedMessage> Taken() {
        std::vector<QueuedMessage> all(S().posted.begin(), S().posted.end());
        S().posted.clear();
        return all;
    }
    static const QueuedMessage& Only(const std::vector<QueuedMessage>& all) {
        EXPECT_EQ(all.size(), 1u);
        static const QueuedMessage kNone = {};
        return all.empty() ? kNone : all.front();
    }
};

struct KeyCase {
    const char* name;
    UINT vk;
    UINT scanCode;
    bool press;
    bool altHeld;
    UINT message;
    LPARAM lParam;
};

TEST_F(LayerInput, KeysCarryTheirScanCodeTransitionAndTheSystemKeyRule) {
    const KeyCase cases[] = {
        // Repeat count 1, the scan code in bits 16-23, and for a release the
        // previous-state and transition bits.
        {"letter down", 'A', 30, true, false, WM_KEYDOWN, 0x001E0001},
        {"letter up", 'A', 30, false, false, WM_KEYUP, (LPARAM)0xC01E0001u},
        {"scan code beyond a byte keeps its low byte", 'A', 0x11E, true, false, WM_KEYDOWN, 0x001E0001},
        {"a key with no name is still a key", kVkUnmapped, 100, true, false, WM_KEYDOWN, 0x00640001},
        {"shift is no system key", VK_SHIFT, 42, true, false, WM_KEYDOWN, 0x002A0001},
        // Alt itself, and any key while Alt is held, are system keys with the
        // Alt-down bit.
        {"alt down", VK_MENU, 56, true, false, WM_SYSKEYDOWN, 0x20380001},
        {"alt up", VK_MENU, 56, false, true, WM_SYSKEYUP, (LPARAM)0xE0380001u},
        {"letter with alt held", 'A', 30, true, true, WM_SYSKEYDOWN, 0x201E0001},
        {"f4 released with alt held", VK_F4, 62, false, true, WM_SYSKEYUP, (LPARAM)0xE03E0001u},
        // F10 is the menu key: a system key without Alt.
        {"f10 down", VK_F10, 68, true, false, WM_SYSKEYDOWN, 0x00440001},
        {"f10 up", VK_F10, 68, false, false, WM_SYSKEYUP, (LPARAM)0xC0440001u},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputKey(kWindow, c.vk, c.scanCode, c.press, {.alt = c.altHeld}, kScreen);
        const QueuedMessage q = Only(Taken());
        EXPECT_EQ(q.msg.hwnd, kWindow);
        EXPECT_EQ(q.msg.message, c.message);
        EXPECT_EQ(q.msg.wParam, (WPARAM)c.vk);
        EXPECT_EQ(q.msg.lParam, c.lParam);
        EXPECT_EQ(q.msg.pt.x, kScreen.x);
        EXPECT_EQ(q.msg.pt.y, kScreen.y);
        EXPECT_TRUE(q.input);  // dropped for a window under a message box
    }
}

struct PointerStep {
    const char* name;
    HWND hwnd;
    MouseButton button;
    bool press;
    bool motion;  // a move instead of a button
    Modifiers held;
    UINT message;  // 0: nothing is posted
    WPARAM wParam;
};

TEST_F(LayerInput, ButtonsHeldAreKeptAndCarriedByEveryMouseMessage) {
    const Modifiers none = {};
    const PointerStep steps[] = {
        {"left down", kWindow, MouseButton::Left, true, false, none, WM_LBUTTONDOWN, MK_LBUTTON},
        {"right down", kWindow, MouseButton::Right, true, false, none, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
        {"move with both", kWindow, {}, false, true, none, WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON},
        {"left up", kWindow, MouseButton::Left, false, false, none, WM_LBUTTONUP, MK_RBUTTON},
        {"move with shift and control", kWindow, {}, false, true, {.shift = true, .control = true},
         WM_MOUSEMOVE, MK_RBUTTON | MK_SHIFT | MK_CONTROL},
        {"right up", kWindow, MouseButton::Right, false, false, none, WM_RBUTTONUP, 0},
        {"middle down", kWindow, MouseButton::Middle, true, false, none, WM_MBUTTONDOWN, MK_MBUTTON},
        {"middle up", kWindow, MouseButton::Middle, false, false, none, WM_MBUTTONUP, 0},
        // The extra buttons say which in wParam's high word.
        {"back down", kWindow, MouseButton::Back, true, false, none, WM_XBUTTONDOWN,
         MAKEWPARAM(MK_XBUTTON1, XBUTTON1)},
        {"back up", kWindow, MouseButton::Back, false, false, none, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1)},
        {"forward down", kWindow, MouseButton::Forward, true, false, none, WM_XBUTTONDOWN,
         MAKEWPARAM(MK_XBUTTON2, XBUTTON2)},
        {"forward up", kWindow, MouseButton::Forward, false, false, none, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2)},
        // A button pressed over no window of ours is held all the same.
        {"left down elsewhere", kNotOurs, MouseButton::Left, true, false, none, 0, 0},
        {"move back in", kWindow, {}, false, true, none, WM_MOUSEMOVE, MK_LBUTTON},
        {"left up elsewhere", NULL, MouseButton::Left, false, false, none, 0, 0},
        {"move with none", kWindow, {}, false, true, none, WM_MOUSEMOVE, 0},
    };
    for (const PointerStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.motion)
            InputMotion(step.hwnd, step.held, kClient, kScreen);
        else
            InputButton(step.hwnd, step.button, step.press, step.held, kClient, kScreen);
        const std::vector<QueuedMessage> got = Taken();
        if (step.message == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        const QueuedMessage q = Only(got);
        EXPECT_EQ(q.msg.message, step.message);
        EXPECT_EQ(q.msg.wParam, step.wParam);
        EXPECT_EQ(q.msg.lParam, MAKELPARAM(kClient.x, kClient.y));  // the point in the window
        EXPECT_EQ(q.msg.pt.x, kScreen.x);
        EXPECT_TRUE(q.input);
    }
}

struct WheelCase {
    WheelTurn turn;
    UINT message;
    short delta;
};

TEST_F(LayerInput, WheelStepsAreOneDeltaUpAndRightPositiveAtTheScreenPoint) {
    const WheelCase cases[] = {
        {WheelTurn::Up, WM_MOUSEWHEEL, WHEEL_DELTA},
        {WheelTurn::Down, WM_MOUSEWHEEL, -WHEEL_DELTA},
        {WheelTurn::Right, WM_MOUSEHWHEEL, WHEEL_DELTA},
        {WheelTurn::Left, WM_MOUSEHWHEEL, -WHEEL_DELTA},
    };
    InputButton(kWindow, MouseButton::Middle, true, {}, kClient, kScreen);
    Taken();
    for (const WheelCase& c : cases) {
        SCOPED_TRACE((int)c.turn);
        InputWheel(kWindow, c.turn, {.shift = true}, kScreen);
        const QueuedMessage q = Only(Taken());
        EXPECT_EQ(q.msg.message, c.message);
        EXPECT_EQ((short)HIWORD(q.msg.wParam), c.delta);
        EXPECT_EQ(LOWORD(q.msg.wParam), MK_MBUTTON | MK_SHIFT);
        EXPECT_EQ(q.msg.lParam, MAKELPARAM(kScreen.x, kScreen.y));  // the screen's point, not the window's
    }
}

TEST_F(LayerInput, InputForAWindowNotOursPostsNothing) {
    InputKey(kNotOurs, 'A', 30, true, {}, kScreen);
    InputMotion(kNotOurs, {}, kClient, kScreen);
    InputWheel(kNotOurs, WheelTurn::Up, {}, kScreen);
    InputActivation(kNotOurs, true);
    InputResized(kNotOurs, 10, 10);
    InputInvalidated(kNotOurs);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(LayerInput, ActivationOfATopLevelWindowIsReportedOncePerChange) {
    auto expectActivation = [](bool active) {
        const std::vector<QueuedMessage> got = Taken();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].msg.message, (UINT)WM_NCACTIVATE);
        EXPECT_EQ(got[0].msg.wParam, (WPARAM)(active ? TRUE : FALSE));
        EXPECT_EQ(got[1].msg.message, (UINT)WM_ACTIVATE);
        EXPECT_EQ(got[1].msg.wParam, (WPARAM)(active ? WA_ACTIVE : WA_INACTIVE));
        EXPECT_EQ(got[2].msg.message, (UINT)WM_ACTIVATEAPP);
        EXPECT_EQ(got[2].msg.wParam, (WPARAM)(active ? TRUE : FALSE));
        for (const QueuedMessage& q : got) {
            EXPECT_EQ(q.msg.hwnd, kWindow);
            EXPECT_FALSE(q.input);  // kept for a window under a message box
        }
    };
    InputActivation(kWindow, false);  // never active: no change
    EXPECT_TRUE(Taken().empty());
    InputActivation(kWindow, true);
    EXPECT_TRUE(StateOf(kWindow)->active);
    expectActivation(true);
    InputActivation(kWindow, true);
    EXPECT_TRUE(Taken().empty());
    InputActivation(kWindow, false);
    EXPECT_FALSE(StateOf(kWindow)->active);
    expectActivation(false);

    // A child window's activation is its top-level window's.
    InputActivation(kChild, true);
    EXPECT_TRUE(Taken().empty());
    EXPECT_FALSE(StateOf(kChild)->active);
}

TEST_F(LayerInput, ANewSizeIsKeptAndReportedOnce) {
    InputResized(kWindow, 640, 480);  // the size it has
    EXPECT_TRUE(Taken().empty());
    // (x, y): the width and height.
    for (const POINT size : {POINT{800, 480}, POINT{800, 600}}) {
        InputResized(kWindow, size.x, size.y);
        EXPECT_EQ(StateOf(kWindow)->width, size.x);
        EXPECT_EQ(StateOf(kWindow)->height, size.y);
        const QueuedMessage q = Only(Taken());
        EXPECT_EQ(q.msg.message, (UINT)WM_SIZE);
        EXPECT_EQ(q.msg.wParam, (WPARAM)SIZE_RESTORED);
        EXPECT_EQ(q.msg.lParam, MAKELPARAM(size.x, size.y));
        EXPECT_FALSE(q.input);
    }
}

TEST_F(LayerInput, AnInvalidatedWindowHasAPaintDue) {
    ASSERT_FALSE(StateOf(kWindow)->invalid);
    InputInvalidated(kWindow);
    EXPECT_TRUE(StateOf(kWindow)->invalid);
    EXPECT_FALSE(StateOf(kChild)->invalid);
    EXPECT_TRUE(Taken().empty());  // WM_PAINT is made when the queue is read
}

TEST_F(LayerInput, TheDisplayGoingForgetsEveryWindow) {
    std::vector<HWND> forgotten = ForgetAllWindows();
    std::sort(forgotten.begin(), forgotten.end());
    EXPECT_EQ(forgotten, (std::vector<HWND>{kWindow, kChild}));
    EXPECT_EQ(StateOf(kWindow), nullptr);
    EXPECT_TRUE(S().windows.empty());
    EXPECT_TRUE(Taken().empty());  // no destruction messages
}

}  // namespace
