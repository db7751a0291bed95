// The framework's boundaries with the system's callbacks: an exception raised
// under the window procedure or the creation hook (an allocation that fails)
// ends the process with code 0 instead of unwinding into the system, and the
// creation hook binds the object only to a window of the class it asked for.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include <atomic>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "DriverDisplay.h"
#include "EmbeddedResources.h"
#include "Framework.h"
#include "WindowTestSupport.h"
#include "WndProcState.h"

// The next allocation fails when armed. Replacing the global allocation
// functions is the one way to make the framework's own allocations fail.
namespace {
std::atomic<bool> g_failNextAllocation{false};
}  // namespace

// NOTE: GCC takes these for a mismatch of new and free; they are the pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_failNextAllocation.exchange(false)) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Every other unaligned form too, so that whatever the test framework
// allocates is freed by the same allocator (a sanitizer checks the pairs).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

const EmbeddedResources g_embeddedResources = {nullptr, 0, nullptr, 0};

namespace {

// A framework window that handles WM_SETCURSOR, whose thunk wraps the handle
// it is given in a window object (an allocation for a foreign window).
class CCursorWnd : public CWnd {
public:
    BOOL Create() {
        return CreateEx(0, AfxRegisterWndClass(0), "", WS_OVERLAPPED, 0, 0, 40, 30, NULL, NULL);
    }

protected:
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCursorWnd, CWnd)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

HHOOK g_armingHook = NULL;

// Runs before the framework's hook (installed later, called earlier) and
// makes the framework's binding of the new window fail to allocate.
LRESULT CALLBACK ArmingHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) g_failNextAllocation = true;
    return CallNextHookEx(g_armingHook, code, wParam, lParam);
}

void FailAllocationInAHandler() {
    CCursorWnd* pWnd = new CCursorWnd;
    if (!pWnd->Create()) _exit(98);
    const HWND foreign = (HWND)(uintptr_t)DefaultRootWindow(X11DriverDisplay());
    g_failNextAllocation = true;
    SendMessageA(pWnd->m_hWnd, WM_SETCURSOR, (WPARAM)foreign, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    _exit(99);  // the process must not carry on
}

void FailAllocationInTheCreationHook() {
    LPCSTR lpszClass = AfxRegisterWndClass(0);
    CWnd* pWnd = new CWnd;
    // CWnd::CreateEx installs the framework's hook last, so it would run
    // first; arm it by hand to put the test's hook in front of it.
    AfxHookWindowCreate(pWnd, lpszClass);
    g_armingHook = SetWindowsHookExA(WH_CBT, ArmingHook, NULL, GetCurrentThreadId());
    CreateWindowExA(0, lpszClass, "", WS_OVERLAPPED, 0, 0, 40, 30, NULL, NULL, NULL, NULL);
    _exit(99);
}

TEST(CallbackBoundary, FailedAllocationUnderTheSystemsCallbacksEndsWithCodeZero) {
    // Silently: no X error, no message; "^$" matches only an empty output.
    EXPECT_EXIT(FailAllocationInAHandler(), ::testing::ExitedWithCode(0), "^$") << "window procedure";
    EXPECT_EXIT(FailAllocationInTheCreationHook(), ::testing::ExitedWithCode(0), "^$") << "creation hook";
}

// The system may create a window of its own on the thread while ours is
// being made (an input method's window, say); the object waits for its own.
TEST(CallbackBoundary, CreationHookBindsOnlyAWindowOfTheClassAskedFor) {
    LPCSTR lpszClass = AfxRegisterWndClass(0);
    CWnd wnd;
    AfxHookWindowCreate(&wnd, lpszClass);
    const HWND foreign = MakeWindow(0, WS_OVERLAPPED, 0, 0, 20, 20);
    ASSERT_NE(foreign, (HWND)NULL);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    EXPECT_EQ(wnd.m_hWnd, (HWND)NULL);

    const HWND ours = CreateWindowExA(0, lpszClass, "", WS_OVERLAPPED, 0, 0, 20, 20, NULL, NULL, NULL, NULL);
    ASSERT_NE(ours, (HWND)NULL);
    EXPECT_TRUE(AfxUnhookWindowCreate()) << "the object was bound";
    EXPECT_EQ(CWnd::FromHandlePermanent(ours), &wnd);
    EXPECT_EQ(wnd.m_hWnd, ours);
    DestroyWindow(foreign);
    DestroyWindow(ours);
    Settle(nullptr);
}

}  // namespace
