// While one lives, X errors are ignored on its display: for requests about
// other clients' windows and resources, which may go between a listing and
// a query (Xlib's default handler would end the watcher). Its end waits for
// the requests' answers first, so that their errors fall inside it.
#pragma once
#include <X11/Xlib.h>

namespace idle {

class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* dpy) : m_dpy(dpy), m_previous(XSetErrorHandler(Ignore)) {}
    ~IgnoredXErrors() {
        XSync(m_dpy, False);
        XSetErrorHandler(m_previous);
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }
    Display* m_dpy;
    XErrorHandler m_previous;
};

}  // namespace idle
