// The X error policy: an error on a window or drawable that went away is
// expected and ignored; any other is one line on standard error naming the
// failed request, and ends the process with code 0, except inside a daemon's
// window, where only the daemon ends the run. Each case runs in a child
// process, since ending the process is the point.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with its names

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include <GL/glx.h>

#include "DriverDisplay.h"
#include "Driver.h"
#include "WindowTestSupport.h"

namespace {

const int kCarriedOn = 42;

// An id that names nothing any more: a window another client just destroyed.
XID GoneId() {
    OtherClient other;
    Window w = XCreateSimpleWindow(other.dpy(), DefaultRootWindow(other.dpy()), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(other.dpy(), w);
    XSync(other.dpy(), False);
    return w;
}

struct Outcome {
    int exitCode = -1;
    std::string err;
};

// Runs request on the X11 driver's connection in a child, which then syncs (so
// the error arrives) and leaves with kCarriedOn if it is still there. With
// inDaemonWindow the child draws inside a daemon's window (the root window
// here) first.
Outcome RunInChild(const std::function<void(Display*, XID)>& request, bool inDaemonWindow) {
    const XID gone = GoneId();
    int errPipe[2];
    if (pipe(errPipe) != 0) return {};
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(errPipe[0]);
        dup2(errPipe[1], 2);
        unsigned long host = 0;
        if (inDaemonWindow && !layer::StartInHostWindow(0, &host)) _exit(97);
        Display* dpy = X11DriverDisplay();
        if (dpy == nullptr) _exit(98);
        request(dpy, gone);
        XSync(dpy, False);
        _exit(kCarriedOn);
    }
    close(errPipe[1]);
    Outcome out;
    char buf[256];
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) > 0;) out.err.append(buf, (size_t)n);
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return out;
}

// Mesa 25 notes on standard error, by itself, that it could not create the
// drawable of a window that went away; the policy's own output is the rest.
std::string WithoutMesaNotes(std::string err) {
    const std::string note = "failed to create drawable\n";
    for (size_t at; (at = err.find(note)) != std::string::npos;) err.erase(at, note.size());
    return err;
}

struct ErrorCase {
    const char* name;
    std::function<void(Display*, XID)> request;
    bool fatal;
    const char* named;  // what the line names, for a fatal one
};

TEST(XErrors, OnlyAWindowThatWentAwayIsIgnored) {
    const ErrorCase cases[] = {
        {"BadWindow: mapping a window that went away",
         [](Display* dpy, XID gone) { XMapWindow(dpy, gone); }, false, ""},
        {"BadDrawable: drawing on a window that went away",
         [](Display* dpy, XID gone) {
             XDrawPoint(dpy, gone, DefaultGC(dpy, DefaultScreen(dpy)), 0, 0);
         },
         false, ""},
        {"GLX: making a context current on a window that went away",
         [](Display* dpy, XID gone) {
             int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
             XVisualInfo* visual = glXChooseVisual(dpy, DefaultScreen(dpy), attrs);
             glXMakeCurrent(dpy, gone, glXCreateContext(dpy, visual, nullptr, True));
         },
         false, ""},
        {"BadPixmap: freeing a pixmap that is no pixmap",
         [](Display* dpy, XID gone) { XFreePixmap(dpy, gone); }, true, "X_FreePixmap"},
        {"BadValue: a pixmap of no size",
         [](Display* dpy, XID) { XCreatePixmap(dpy, DefaultRootWindow(dpy), 0, 0, 24); }, true,
         "X_CreatePixmap"},
    };
    for (const ErrorCase& c : cases) {
        for (const bool inDaemonWindow : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (inDaemonWindow ? ", inside a daemon's window" : ""));
            const Outcome out = RunInChild(c.request, inDaemonWindow);
            if (!c.fatal) {
                EXPECT_EQ(out.exitCode, kCarriedOn);
                EXPECT_EQ(WithoutMesaNotes(out.err), "");
                continue;
            }
            EXPECT_EQ(out.exitCode, inDaemonWindow ? kCarriedOn : 0);
            EXPECT_NE(out.err.find(c.named), std::string::npos) << out.err;
            EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
            EXPECT_TRUE(!out.err.empty() && out.err.back() == '\n') << out.err;
        }
    }
}

}  // namespace
