// The X error scope on a private server: a failed request inside a scope
// is caught there and reaches neither the program's handler nor an outer
// scope; errors before a scope are not its own; the handler comes back.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include <X11/Xlib.h>

#include "PrivateXvfb.h"
#include "XErrorScope.h"

namespace {

int g_programErrors = 0;
int ProgramHandler(Display*, XErrorEvent*) {
    ++g_programErrors;
    return 0;
}

class XErrorScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_xvfb.ok());
        m_dpy = XOpenDisplay(m_xvfb.display().c_str());
        ASSERT_NE(m_dpy, nullptr);
        XSetErrorHandler(ProgramHandler);
        g_programErrors = 0;
    }
    void TearDown() override {
        if (m_dpy != nullptr) XCloseDisplay(m_dpy);
    }
    // A request that fails with BadWindow: no window has this id.
    void FailingRequest() { XMapWindow(m_dpy, kNoWindow); }

    static constexpr Window kNoWindow = 0x7fffff;
    PrivateXvfb m_xvfb;
    Display* m_dpy = nullptr;
};

TEST_F(XErrorScopeTest, CatchesItsOwnRequestsErrorsAndGivesTheHandlerBack) {
    {
        common::XErrorScope outer(m_dpy);
        EXPECT_FALSE(outer.failed());
        {
            common::XErrorScope inner(m_dpy);
            FailingRequest();
            EXPECT_TRUE(inner.failed());
        }
        EXPECT_FALSE(outer.failed()) << "an inner scope's error reached the outer one";
        FailingRequest();
        EXPECT_TRUE(outer.failed());
    }
    EXPECT_EQ(g_programErrors, 0);
    EXPECT_EQ(XSetErrorHandler(ProgramHandler), ProgramHandler) << "the program's handler did not come back";

    // A request made before the scope, its answer still to come: the
    // program's error, not the scope's.
    FailingRequest();
    {
        common::XErrorScope scope(m_dpy);
        EXPECT_FALSE(scope.failed());
    }
    EXPECT_EQ(g_programErrors, 1);
    // Its end waits for its requests' answers: an error of the scope's last
    // request, never asked about, falls inside it.
    {
        common::XErrorScope scope(m_dpy);
        FailingRequest();
    }
    XSync(m_dpy, False);
    EXPECT_EQ(g_programErrors, 1);
}

TEST(XErrorScopeWithoutDisplay, CatchesNothingAndLeavesTheHandler) {
    const XErrorHandler before = XSetErrorHandler(ProgramHandler);
    {
        common::XErrorScope scope(nullptr);
        EXPECT_FALSE(scope.failed());
        EXPECT_EQ(XSetErrorHandler(ProgramHandler), ProgramHandler);
    }
    XSetErrorHandler(before);
}

}  // namespace
