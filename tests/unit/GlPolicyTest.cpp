// The layer's OpenGL rules and driver choice, over a stand-in driver that
// records what reaches it: the pixel-format rule, which handles the layer
// refuses before the driver sees them, which context is current after each
// call, and that naming another client's window before any choice takes X11.
// No display server: the stand-in's windows exist only in the layer's table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LayerInternal.h"

namespace {

using namespace layer;

// One recorded driver call; hwnd or context stays NULL where the call carries none.
struct Call {
    std::string what;
    HWND hwnd;
    HGLRC context;
};

// Handles are handed out by counting up from two separate non-zero starts, so none is NULL and
// early window and context values differ: the first window is 0x100, the first context 0x900.
struct StandIn {
    std::vector<Call> calls;
    bool makeCurrentFails = false;
    uintptr_t nextWindow = 0x100;
    uintptr_t nextContext = 0x900;
};

// The driver table holds plain function pointers with no object behind them, so the fakes and the
// tests meet in this one static record.
StandIn& Fake() {
    static StandIn fake;
    return fake;
}

void Record(const char* what, HWND hwnd = NULL, HGLRC context = NULL) {
    Fake().calls.push_back({what, hwnd, context});
}

// Connecting, creating and showing leave no record. The call lists the tests compare therefore
// hold just forget, makeCurrent, destroy and swap.
bool FakeConnect(std::string*) { return true; }
void FakeDisconnect() {}
HWND FakeCreateWindow(const NativeWindowRequest&) { return (HWND)Fake().nextWindow++; }
void FakeWindowCall(HWND) {}
void FakeForgetWindow(HWND hwnd) { Record("forget", hwnd); }
bool FakeForeignWindowSize(HWND, int*, int*) { return false; }
bool FakePixelConfig(PixelConfig* config) {
    *config = {.rgba = true, .doubleBuffer = true, .red = 8, .green = 8, .blue = 8, .alpha = 0, .depth = 24};
    return true;
}
HGLRC FakeCreateContext() { return (HGLRC)Fake().nextContext++; }
// The call is recorded even when it is about to fail. Unbinding, which passes a NULL context,
// succeeds even while makeCurrentFails is set.
bool FakeMakeCurrent(HWND hwnd, HGLRC context) {
    Record("makeCurrent", hwnd, context);
    return context == NULL || !Fake().makeCurrentFails;
}
void FakeDestroyContext(HGLRC context) { Record("destroy", NULL, context); }
BOOL FakeSwapBuffers(HWND hwnd) {
    Record("swap", hwnd);
    return TRUE;
}

const Driver kStandIn = {
    .name = "stand-in",
    .connect = FakeConnect,
    .disconnect = FakeDisconnect,
    .createWindow = FakeCreateWindow,
    .showWindow = FakeWindowCall,
    .destroyWindow = FakeWindowCall,
    .forgetWindow = FakeForgetWindow,
    .foreignWindowSize = FakeForeignWindowSize,
    .pixelConfig = FakePixelConfig,
    .createContext = FakeCreateContext,
    .makeCurrent = FakeMakeCurrent,
    .destroyContext = FakeDestroyContext,
    .swapBuffers = FakeSwapBuffers,
};

class GlPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        UseDriver(kStandIn);
        Fake() = StandIn();
        static const WNDCLASSA cls = {.lpfnWndProc = DefWindowProcA, .lpszClassName = "gl-policy"};
        RegisterClassA(&cls);
        m_hwnd = CreateWindowExA(0, "gl-policy", "", WS_POPUP, 0, 0, 32, 32, NULL, NULL, NULL, NULL);
        ASSERT_NE(m_hwnd, (HWND)NULL);
        m_dc = GetDC(m_hwnd);
        m_context = wglCreateContext(m_dc);
        ASSERT_NE(m_context, (HGLRC)NULL);
        Fake().calls.clear();
    }
    // Unbinds first, then lets go of window, device context and context. The results go unchecked
    // because a test may already have destroyed some of them.
    void TearDown() override {
        wglMakeCurrent(NULL, NULL);
        DestroyWindow(m_hwnd);  // FALSE when the test destroyed it
        ReleaseDC(m_hwnd, m_dc);
        wglDeleteContext(m_context);
    }
    // Drops the handles so that a test can compare the order of calls as one list.
    std::vector<std::string> CallNames() const {
        std::vector<std::string> names;
        for (const Call& c : Fake().calls) names.push_back(c.what);
        return names;
    }

    HWND m_hwnd = NULL;
    HDC m_dc = NULL;
    HGLRC m_context = NULL;
};

TEST(PixelFormatRule, TrueColourAndTheBitsAskedForOr24) {
    const PixelConfig rgb888 = {.rgba = true, .doubleBuffer = true, .red = 8, .green = 8, .blue = 8, .depth = 24};
    const PixelConfig rgb565a8 = {
        .rgba = true, .doubleBuffer = true, .red = 5, .green = 6, .blue = 5, .alpha = 8, .depth = 16};
    const PixelConfig single = {.rgba = true, .red = 8, .green = 8, .blue = 8, .depth = 24};
    const PixelConfig indexed = {.doubleBuffer = true, .red = 8, .green = 8, .blue = 8, .depth = 24};
    struct Case {
        const char* name;
        PixelConfig config;
        BYTE pixelType;
        DWORD flags;
        BYTE colourBits, depthBits;
        bool offered;
    };
    // The colour bits of a config are summed and held against the request. With rgb888, 8+8+8 = 24
    // is enough for a request of 32; with rgb565a8, 5+6+5+8 = 24 meets a request of 24 but not one
    // of 32. Depth works alike: 24 satisfies 32, while 16 satisfies 16 and fails 24. A
    // double-buffered config also serves a request without the double-buffer flag.
    const Case cases[] = {
        {"the program's request on 24-bit colour and depth", rgb888, PFD_TYPE_RGBA, PFD_DOUBLEBUFFER, 32, 32, true},
        {"colour index asked for", rgb888, 1, PFD_DOUBLEBUFFER, 8, 16, false},
        {"a config without true colour", indexed, PFD_TYPE_RGBA, 0, 24, 16, false},
        {"double buffering asked of a single-buffered config", single, PFD_TYPE_RGBA, PFD_DOUBLEBUFFER, 24, 24,
         false},
        {"single buffering asked of it", single, PFD_TYPE_RGBA, 0, 24, 24, true},
        {"alpha counts towards fewer colour bits", rgb565a8, PFD_TYPE_RGBA, 0, 24, 16, true},
        {"but not towards more", rgb565a8, PFD_TYPE_RGBA, 0, 32, 16, false},
        {"depth under 24 must be what was asked", rgb565a8, PFD_TYPE_RGBA, 0, 16, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PIXELFORMATDESCRIPTOR pfd = {};
        pfd.iPixelType = c.pixelType;
        pfd.dwFlags = c.flags;
        pfd.cColorBits = c.colourBits;
        pfd.cDepthBits = c.depthBits;
        EXPECT_EQ(OffersPixelFormat(c.config, pfd), c.offered);
    }
}

TEST_F(GlPolicy, DeadHandlesAreRefusedBeforeTheDriverAndLeaveTheCurrentContext) {
    ASSERT_TRUE(wglMakeCurrent(m_dc, m_context));
    EXPECT_EQ(wglGetCurrentContext(), m_context);
    // Forgets the successful binding above, so the empty list checked below speaks for the refused
    // calls alone.
    Fake().calls.clear();

    const HGLRC unknown = (HGLRC)0x12345;
    EXPECT_FALSE(wglMakeCurrent(m_dc, unknown));
    EXPECT_FALSE(wglMakeCurrent((HDC)0x777, m_context));  // no such device context
    EXPECT_FALSE(wglDeleteContext(unknown));
    EXPECT_FALSE(wglDeleteContext(NULL));
    EXPECT_FALSE(SwapBuffers((HDC)0x777));
    EXPECT_TRUE(Fake().calls.empty()) << "the driver saw " << CallNames().size() << " calls";
    EXPECT_EQ(wglGetCurrentContext(), m_context);

    // The driver refusing the binding leaves the one current before.
    const HGLRC other = wglCreateContext(m_dc);
    Fake().makeCurrentFails = true;
    EXPECT_FALSE(wglMakeCurrent(m_dc, other));
    EXPECT_EQ(wglGetCurrentContext(), m_context);
    Fake().makeCurrentFails = false;
    // Deleting a context that is not current must leave the binding alone, unlike deleting the
    // current one, which the next test covers.
    EXPECT_TRUE(wglDeleteContext(other));
    EXPECT_EQ(wglGetCurrentContext(), m_context);
}

// The driver must see an unbinding with a NULL context before the destroy, so that it never
// destroys a context still in use. Afterwards the handle is dead: a second delete and a new
// binding are both refused.
TEST_F(GlPolicy, DeletingTheCurrentContextMakesNoneCurrentFirst) {
    ASSERT_TRUE(wglMakeCurrent(m_dc, m_context));
    Fake().calls.clear();
    EXPECT_TRUE(wglDeleteContext(m_context));
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"makeCurrent", "destroy"}));
    EXPECT_EQ(Fake().calls[0].context, (HGLRC)NULL);
    EXPECT_EQ(Fake().calls[1].context, m_context);
    EXPECT_EQ(wglGetCurrentContext(), (HGLRC)NULL);
    EXPECT_FALSE(wglDeleteContext(m_context));
    EXPECT_FALSE(wglMakeCurrent(m_dc, m_context));
}

TEST_F(GlPolicy, AWindowGoingAwayTakesTheCurrentContextOffItBeforeTheDriverForgetsIt) {
    ASSERT_TRUE(wglMakeCurrent(m_dc, m_context));
    ASSERT_TRUE(SwapBuffers(m_dc));
    // The layer translates the device context, so the driver is handed the window behind it.
    ASSERT_EQ(Fake().calls.back().hwnd, m_hwnd);
    Fake().calls.clear();
    ASSERT_TRUE(DestroyWindow(m_hwnd));
    // Guards the two indexed reads below; calls after the second are left open.
    ASSERT_GE(Fake().calls.size(), 2u);
    EXPECT_EQ(Fake().calls[0].what, "makeCurrent");
    EXPECT_EQ(Fake().calls[0].context, (HGLRC)NULL);
    EXPECT_EQ(Fake().calls[1].what, "forget");
    EXPECT_EQ(wglGetCurrentContext(), (HGLRC)NULL);
    // The device context outlives its window and draws nowhere.
    EXPECT_FALSE(SwapBuffers(m_dc));
    EXPECT_FALSE(wglMakeCurrent(m_dc, m_context));
    EXPECT_EQ(wglCreateContext(m_dc), (HGLRC)NULL);
    // The context itself is still the program's to delete.
    EXPECT_TRUE(wglDeleteContext(m_context));
}

// With second current and m_context from the set-up idle, a release must unbind once and then
// destroy both. Which of the two goes first is not checked. Both handles are dead afterwards, so
// deleting them fails.
TEST_F(GlPolicy, TheDriversContextsGoBeforeItDisconnects) {
    const HGLRC second = wglCreateContext(m_dc);
    ASSERT_TRUE(wglMakeCurrent(m_dc, second));
    Fake().calls.clear();
    ReleaseGlContexts(X11Driver());  // not the chosen driver: none of its contexts
    EXPECT_TRUE(Fake().calls.empty());
    ReleaseGlContexts(kStandIn);
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"makeCurrent", "destroy", "destroy"}));
    EXPECT_EQ(Fake().calls[0].context, (HGLRC)NULL);
    EXPECT_EQ(wglGetCurrentContext(), (HGLRC)NULL);
    EXPECT_FALSE(wglDeleteContext(second));
    EXPECT_FALSE(wglDeleteContext(m_context));
}

// Each case runs in a child of its own, from no choice: the choice is made
// once a process.
TEST(DriverChoice, AnotherClientsWindowNamedFirstMeansX11) {
    // The child inherits the driver chosen by earlier tests, hence the reset to nullptr. The
    // environment asks for wayland, yet a window the layer did not make, 0x4242, must win and
    // yield X11, with the reason on stderr. The verdict travels as the exit status, and _exit
    // leaves without running the exit handlers and static destructors inherited from the parent.
    EXPECT_EXIT(
        {
            S().driver = nullptr;  // the process's first choice
            setenv("VELOMIRE_BACKEND", "wayland", 1);
            _exit(&DriverFor((HWND)0x4242) == &X11Driver() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "draws into an X window, so it uses X11");
    // With neither variable set and no window named, D() must fall back to X11 and also store that
    // choice in S().driver.
    EXPECT_EXIT(
        {
            S().driver = nullptr;
            unsetenv("VELOMIRE_BACKEND");
            unsetenv("WAYLAND_DISPLAY");
            _exit(&D() == &X11Driver() && S().driver == &X11Driver() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The counterpart of the case above: once UseDriver has set a driver, the same foreign window
// 0x4242 no longer switches to X11.
TEST(DriverChoice, AChosenDriverStaysWhateverWindowIsNamed) {
    EXPECT_EXIT(
        {
            UseDriver(kStandIn);
            _exit(&DriverFor((HWND)0x4242) == &kStandIn ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
