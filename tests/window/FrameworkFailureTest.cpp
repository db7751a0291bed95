// The framework's failure paths as the program meets them, with its own
// drawing window: a device context that cannot be had (in a paint the window
// is validated silently; on a tick one message box, however many ticks fail
// while it is open), a creation that fails (the object deleted exactly once),
// the quit message (only for the main window), the message box's owner in a
// preview, and the application title when its string is missing.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "DrawWnd.h"
#include "EmbeddedResources.h"
#include "WaitFor.h"
#include "WindowTestSupport.h"

// NOTE: device contexts fail on demand through the linker: the test is linked
// with --wrap on the layer's BeginPaint and GetDC (their C++ symbol names,
// see cmake/tests/Window.cmake), so the product carries no switch for it.
namespace {
std::atomic<bool> g_failPaintDC{false};
std::atomic<bool> g_failClientDC{false};
std::atomic<int> g_paintFailures{0};
std::atomic<int> g_clientFailures{0};
std::atomic<int> g_clientDCs{0};
}  // namespace

extern "C" HDC __real__Z10BeginPaintP6HWND__P11PAINTSTRUCT(HWND, PAINTSTRUCT*);
extern "C" HDC __real__Z5GetDCP6HWND__(HWND);

extern "C" HDC __wrap__Z10BeginPaintP6HWND__P11PAINTSTRUCT(HWND hWnd, PAINTSTRUCT* ps) {
    if (!g_failPaintDC) return __real__Z10BeginPaintP6HWND__P11PAINTSTRUCT(hWnd, ps);
    ++g_paintFailures;
    return NULL;
}

extern "C" HDC __wrap__Z5GetDCP6HWND__(HWND hWnd) {
    ++g_clientDCs;
    if (!g_failClientDC) return __real__Z5GetDCP6HWND__(hWnd);
    ++g_clientFailures;
    return NULL;
}

// The program's strings; the title test hides 57344 by renumbering it.
EmbeddedString g_testStrings[] = {{AFX_IDS_APP_TITLE, "Resource Title"}};
const EmbeddedResources g_embeddedResources = {g_testStrings, 1, nullptr, 0};

namespace {

class CTestApp : public CWinApp {
public:
    explicit CTestApp(LPCSTR lpszAppName) : CWinApp(lpszAppName) {}
    BOOL InitInstance() override { return FALSE; }
};

// Counts deletions of the program's drawing window; can refuse WM_CREATE.
class CCountedWnd : public CDrawWnd {
public:
    CCountedWnd() : CDrawWnd(TRUE) {}
    ~CCountedWnd() override { ++s_nDeleted; }
    static int s_nDeleted;
    static bool s_bRefuseCreate;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) {
        return s_bRefuseCreate ? -1 : CDrawWnd::OnCreate(lpCreateStruct);
    }
    DECLARE_MESSAGE_MAP()
};
int CCountedWnd::s_nDeleted = 0;
bool CCountedWnd::s_bRefuseCreate = false;

BEGIN_MESSAGE_MAP(CCountedWnd, CDrawWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

// A plain framework window that deletes itself, for the quit message.
class CPlainWnd : public CWnd {
public:
    BOOL Create() {
        return CreateEx(0, AfxRegisterWndClass(0), "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 30, NULL,
                        NULL);
    }

protected:
    void PostNcDestroy() override { delete this; }
};

const CRect kRect(0, 0, 200, 150);

std::vector<Window> NamedTopLevels(Display* dpy, const char* name) {
    std::vector<Window> found;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        char* windowName = nullptr;
        if (XFetchName(dpy, children[i], &windowName) && windowName != nullptr) {
            if (strcmp(windowName, name) == 0) found.push_back(children[i]);
            XFree(windowName);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Closes a message box as a window manager would: WM_DELETE_WINDOW.
void AskToClose(Display* dpy, Window box) {
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = box;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSendEvent(dpy, box, False, NoEventMask, &ev);
    XSync(dpy, False);
}

// Closes every box of that caption, innermost first, until none is left.
void CloseAll(Display* dpy, const char* caption) {
    for (int i = 0; i < 200; ++i) {
        std::vector<Window> boxes = NamedTopLevels(dpy, caption);
        if (boxes.empty()) return;
        for (Window box : boxes) AskToClose(dpy, box);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class FrameworkFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(other.dpy(), nullptr);
        // No paint reaches the OpenGL set-up: these tests have no picture.
        g_failPaintDC = true;
        g_failClientDC = false;
        g_paintFailures = g_clientFailures = g_clientDCs = 0;
        CCountedWnd::s_nDeleted = 0;
        CCountedWnd::s_bRefuseCreate = false;
    }
    void TearDown() override {
        g_failClientDC = false;
        Settle(other.dpy());
    }
    OtherClient other;
};

TEST_F(FrameworkFailure, PaintWithoutDeviceContextIsValidatedSilently) {
    CTestApp app("Paint failure");
    CDrawWnd* pWnd = new CDrawWnd(TRUE);
    ASSERT_TRUE(pWnd->Create(0, WS_OVERLAPPED | WS_VISIBLE, kRect, NULL, 0, NULL));
    const HWND hwnd = pWnd->m_hWnd;
    // Past the paints of its appearance (creation, then the server's Expose).
    ASSERT_TRUE(PumpUntil([] { return g_paintFailures > 0 && g_clientDCs >= 5; }));
    Settle(other.dpy());
    g_paintFailures = 0;
    const int ticksBefore = g_clientDCs;
    InvalidateRect(hwnd, NULL, FALSE);
    // Ticks keep coming after the failed paint, which does not come back.
    ASSERT_TRUE(PumpUntil([&] { return g_clientDCs >= ticksBefore + 20; }));
    EXPECT_EQ(g_paintFailures, 1);
    EXPECT_TRUE(NamedTopLevels(other.dpy(), "Paint failure").empty());
    DestroyWindow(hwnd);
}

TEST_F(FrameworkFailure, TickWithoutDeviceContextShowsOneBoxWhileTicksGoOnFailing) {
    const char* caption = "Tick failure";
    CTestApp app(caption);
    CDrawWnd* pWnd = new CDrawWnd(TRUE);
    ASSERT_TRUE(pWnd->Create(0, WS_OVERLAPPED | WS_VISIBLE, kRect, NULL, 0, NULL));
    const HWND hwnd = pWnd->m_hWnd;
    g_failClientDC = true;

    std::atomic<bool> done{false};
    size_t boxesSeen = 0;
    int failuresWhileOpen = 0;
    std::thread user([&] {
        OtherClient c;
        if (WaitFor([&] { return !NamedTopLevels(c.dpy(), caption).empty(); })) {
            const int atOpen = g_clientFailures;
            WaitFor([&] { return g_clientFailures >= atOpen + 10; });
            failuresWhileOpen = g_clientFailures - atOpen;
            boxesSeen = NamedTopLevels(c.dpy(), caption).size();
        }
        g_failClientDC = false;  // before closing: a later failure would rightly open a new box
        CloseAll(c.dpy(), caption);
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 30000);
    user.join();

    EXPECT_EQ(boxesSeen, 1u);
    EXPECT_GE(failuresWhileOpen, 10) << "the box's loop stopped delivering ticks";
    EXPECT_TRUE(IsWindow(hwnd));
    DestroyWindow(hwnd);
}

struct FailedCreateCase {
    const char* name;
    bool missingParent;
    bool refuseCreate;
};

TEST_F(FrameworkFailure, FailedCreateDeletesTheObjectExactlyOnce) {
    Window gone = XCreateSimpleWindow(other.dpy(), DefaultRootWindow(other.dpy()), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(other.dpy(), gone);
    XSync(other.dpy(), False);
    const FailedCreateCase cases[] = {
        {"parent names no window", true, false},
        {"WM_CREATE refuses", false, true},
    };
    for (const FailedCreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCountedWnd::s_nDeleted = 0;
        CCountedWnd::s_bRefuseCreate = c.refuseCreate;
        CWnd* pParent = c.missingParent ? CWnd::FromHandle((HWND)(uintptr_t)gone) : nullptr;
        const DWORD style = c.missingParent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPED | WS_VISIBLE;
        EXPECT_FALSE((new CCountedWnd)->Create(0, style, kRect, pParent, 0, NULL));
        EXPECT_EQ(CCountedWnd::s_nDeleted, 1);
        Settle(other.dpy());
        CWnd::DeleteTempMap();
        EXPECT_EQ(CCountedWnd::s_nDeleted, 1);
    }
}

TEST_F(FrameworkFailure, QuitIsPostedOnlyWhenTheMainWindowGoes) {
    CTestApp app("Quit");
    CPlainWnd* pMain = new CPlainWnd;
    CPlainWnd* pOther = new CPlainWnd;
    ASSERT_TRUE(pMain->Create());
    ASSERT_TRUE(pOther->Create());
    app.m_pMainWnd = pMain;
    const HWND hMain = pMain->m_hWnd;
    MSG msg;

    DestroyWindow(pOther->m_hWnd);
    EXPECT_FALSE(PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(app.m_pMainWnd, pMain);

    DestroyWindow(hMain);
    ASSERT_TRUE(PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(FrameworkFailure, MessageBoxInPreviewIsOwnedByTheHostsWindow) {
    const char* caption = "Preview owner";
    CTestApp app(caption);
    const Window host = other.MakeMappedWindow(0, 0, 200, 150);
    CDrawWnd* pWnd = new CDrawWnd(TRUE);
    ASSERT_TRUE(pWnd->Create(0, WS_CHILD | WS_VISIBLE, kRect, CWnd::FromHandle((HWND)(uintptr_t)host), 0,
                             NULL));
    app.m_pMainWnd = pWnd;

    Window owner = 0;
    std::thread user([&] {
        OtherClient c;
        std::vector<Window> boxes;
        if (WaitFor([&] { return !(boxes = NamedTopLevels(c.dpy(), caption)).empty(); }))
            XGetTransientForHint(c.dpy(), boxes.front(), &owner);
        CloseAll(c.dpy(), caption);
    });
    EXPECT_EQ(AfxMessageBox("Something happened", MB_OK | MB_ICONEXCLAMATION), IDOK);
    user.join();
    EXPECT_EQ(owner, host);
    XDestroyWindow(other.dpy(), host);
    Settle(other.dpy());
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "the host's going ends the preview";
}

TEST_F(FrameworkFailure, TitleFallsBackToTheExecutablesNameWithoutString57344) {
    struct {
        const char* name;
        unsigned id;
        const char* title;
    } const cases[] = {
        {"string present", AFX_IDS_APP_TITLE, "Resource Title"},
        {"string missing", AFX_IDS_APP_TITLE + 1, "window_framework_test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_testStrings[0].id = c.id;
        CTestApp app(NULL);
        static int instanceToken;
        AfxWinMain((HINSTANCE)&instanceToken, NULL, (LPSTR) "", 0);
        ASSERT_NE(app.m_pszAppName, nullptr);
        EXPECT_STREQ(app.m_pszAppName, c.title);
    }
    g_testStrings[0].id = AFX_IDS_APP_TITLE;
}

}  // namespace
