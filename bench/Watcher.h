// The bench's own X connection: the saver's window appearing and going, and
// the key press that ends a run.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string>

#include "BenchTime.h"

namespace bench {

// Windows come and go under the bench's feet (one may be gone before its
// attributes are asked for): X errors are expected and ignored.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// What the bench sees of the display: top-level windows mapped, unmapped and
// destroyed (SubstructureNotify on the root), and synthetic key presses.
class Watcher {
public:
    explicit Watcher(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (dpy_ == nullptr) return;
        root_ = DefaultRootWindow(dpy_);
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        XSync(dpy_, False);
    }
    ~Watcher() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }
    int fd() const { return ConnectionNumber(dpy_); }

    // Forgets what was seen so far (a new program is about to start).
    void reset() {
        drain();
        saver_ = 0;
        goneAt_ = 0;
        armed_ = false;
    }
    // Reads every queued event, stamping each with the time it was read.
    void drain() {
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            const Ns t = Now();
            if (e.type == MapNotify && e.xmap.event == root_) {
                XWindowAttributes a;
                // The saver's window is the full-screen one mapped last.
                if (XGetWindowAttributes(dpy_, e.xmap.window, &a) &&
                    a.width == WidthOfScreen(DefaultScreenOfDisplay(dpy_)) &&
                    a.height == HeightOfScreen(DefaultScreenOfDisplay(dpy_)))
                    saver_ = e.xmap.window;
            } else if (e.type == UnmapNotify && e.xunmap.event == root_ && e.xunmap.window == saver_) {
                if (armed_ && goneAt_ == 0) goneAt_ = t;
            } else if (e.type == DestroyNotify && e.xdestroywindow.event == root_ &&
                       e.xdestroywindow.window == saver_) {
                if (armed_ && goneAt_ == 0) goneAt_ = t;
            }
        }
    }
    bool saverMapped() const { return saver_ != 0; }
    Ns goneAt() const { return goneAt_; }

    // Presses and releases a letter key; returns the time the press left.
    // From then on the saver's window going is watched for.
    Ns pressKey() {
        drain();
        armed_ = true;
        const KeyCode code = XKeysymToKeycode(dpy_, XK_a);
        const Ns t = Now();
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XFlush(dpy_);
        XTestFakeKeyEvent(dpy_, code, False, 1);
        XFlush(dpy_);
        return t;
    }

private:
    Display* dpy_ = nullptr;
    Window root_ = 0;
    Window saver_ = 0;
    Ns goneAt_ = 0;
    bool armed_ = false;
};

}  // namespace bench
