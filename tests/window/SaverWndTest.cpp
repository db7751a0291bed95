// The full-screen saver window's own messages, sent to a real CSaverWnd one
// after another: what each handler answers, whether it asks the window to
// close (a WM_CLOSE posted to it), whether the message goes on to the
// default handling, and whether the window survives.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include <string>
#include <vector>

#include "DefaultHandlingRecorder.h"
#include "SaverWnd.h"
#include "WindowTestSupport.h"

namespace {

// Close requests posted to the window and not yet handled, taken off the queue.
int TakeCloseRequests(HWND hwnd) {
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_REMOVE)) ++count;
    return count;
}

void DropEverythingQueued() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE); ++i) {
    }
}

enum Close { kStays, kCloses };
enum Default { kHandledHere, kDefaultToo };

struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;  // what the window answers
    Close close;
    Default defaulted;
    bool alive;  // the window is still there afterwards
};

struct SaverCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const SaverCase& c, std::ostream* os) { *os << c.name; }

class SaverWndMessages : public ::testing::TestWithParam<SaverCase> {};

TEST_P(SaverWndMessages, AnswerCloseOrPassOnAsTheSaverMust) {
    const SaverCase& c = GetParam();
    CSaverWnd* pWnd = new CSaverWnd;
    ASSERT_TRUE(pWnd->CreateFullScreen());
    const HWND hwnd = pWnd->m_hWnd;
    RecordDefaultHandling(pWnd);
    TakeCloseRequests(hwnd);

    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i << ": message 0x" << std::hex << s.message
                                          << " wParam 0x" << s.wParam << " lParam 0x" << s.lParam);
        DefaultCalls().clear();
        const LRESULT result = SendMessageA(hwnd, s.message, s.wParam, s.lParam);
        EXPECT_EQ(s.result, result);
        bool defaulted = false;
        for (const DefaultCall& d : DefaultCalls()) defaulted |= d.message == s.message && d.wParam == s.wParam;
        EXPECT_EQ(s.defaulted == kDefaultToo, defaulted) << "default handling";
        EXPECT_EQ(s.alive, (bool)IsWindow(hwnd)) << "the window's existence";
        if (!s.alive) break;
        EXPECT_EQ(s.close == kCloses ? 1 : 0, TakeCloseRequests(hwnd)) << "close requests";
    }
    if (IsWindow(hwnd)) DestroyWindow(hwnd);  // the object deletes itself
    DropEverythingQueued();                   // its quit message among them
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

const LPARAM kAltF4 = 1 | ((LPARAM)KF_ALTDOWN << 16);

INSTANTIATE_TEST_SUITE_P(
    Table, SaverWndMessages,
    ::testing::Values(
        SaverCase{"ScreenSaveCommandDropped",
                  {{WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0, kStays, kHandledHere, true}}},
        SaverCase{"CloseCommandDropped", {{WM_SYSCOMMAND, SC_CLOSE, 0, 0, kStays, kHandledHere, true}}},
        // The comparison is whole: 0xF061 is not SC_CLOSE for the saver, but
        // the default handling masks the low bits and closes the window.
        SaverCase{"OtherCommandValueGetsTheDefaultHandling",
                  {{WM_SYSCOMMAND, SC_CLOSE + 1, 0, 0, kStays, kDefaultToo, false}}},
        SaverCase{"DeactivationRefusedActivationPassedOn",
                  {{WM_NCACTIVATE, FALSE, 0, FALSE, kStays, kHandledHere, true},
                   {WM_NCACTIVATE, TRUE, 0, TRUE, kStays, kDefaultToo, true}}},
        SaverCase{"PointerHiddenWithoutDefaultHandling",
                  {{WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), TRUE, kStays, kHandledHere, true}}},
        SaverCase{"LossOfActivationCloses",
                  {{WM_ACTIVATE, WA_ACTIVE, 0, 0, kStays, kDefaultToo, true},
                   {WM_ACTIVATE, WA_INACTIVE, 0, 0, kCloses, kDefaultToo, true},
                   {WM_ACTIVATEAPP, TRUE, 0, 0, kStays, kDefaultToo, true},
                   {WM_ACTIVATEAPP, FALSE, 0, 0, kCloses, kDefaultToo, true}}},
        SaverCase{"ButtonsAndKeysClose",
                  {{WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5), 0, kCloses, kDefaultToo, true},
                   {WM_MBUTTONDOWN, MK_MBUTTON, At(5, 5), 0, kCloses, kDefaultToo, true},
                   {WM_RBUTTONDOWN, MK_RBUTTON, At(5, 5), 0, kCloses, kDefaultToo, true},
                   {WM_KEYDOWN, VK_SHIFT, 1, 0, kCloses, kDefaultToo, true},
                   {WM_SYSKEYDOWN, VK_MENU, 1 | ((LPARAM)KF_ALTDOWN << 16), 0, kCloses, kDefaultToo, true}}},
        // Alt+F4 asks for SC_CLOSE through the default handling, which the
        // saver drops; the key itself has already asked to close.
        SaverCase{"AltF4ClosesThroughTheKeyNotTheCommand",
                  {{WM_SYSKEYDOWN, VK_F4, kAltF4, 0, kCloses, kDefaultToo, true}}},
        // The first report is the reference; any point but that one closes,
        // one pixel is enough, and the reference never moves.
        SaverCase{"MouseMovesAgainstTheFirstPointOnly",
                  {{WM_MOUSEMOVE, 0, At(100, 200), 0, kStays, kDefaultToo, true},
                   {WM_MOUSEMOVE, 0, At(100, 200), 0, kStays, kDefaultToo, true},
                   {WM_MOUSEMOVE, 0, At(101, 200), 0, kCloses, kDefaultToo, true},
                   {WM_MOUSEMOVE, 0, At(101, 200), 0, kCloses, kDefaultToo, true},
                   {WM_MOUSEMOVE, 0, At(100, 200), 0, kStays, kDefaultToo, true},
                   {WM_MOUSEMOVE, 0, At(100, 199), 0, kCloses, kDefaultToo, true},
                   {WM_MOUSEMOVE, 0, At(-1, -1), 0, kCloses, kDefaultToo, true}}}),
    [](const ::testing::TestParamInfo<SaverCase>& info) { return std::string(info.param.name); });

}  // namespace
