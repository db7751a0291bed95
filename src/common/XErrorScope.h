// While one lives, X errors do not reach the program's error handler: they
// are caught, for requests that may fail by design (a window or a client
// that goes between a listing and a query, a host's window that may be gone).
// Its start and end wait for the answers of the requests before and inside
// it, so that exactly the errors of its own requests fall inside it.
#pragma once
#include <X11/Xlib.h>

namespace common {

class XErrorScope {
public:
    // NOTE: Xlib's error handler is one for the process; the innermost
    // scope catches, and an outer one sees none of an inner one's errors.
    explicit XErrorScope(Display* dpy);  // a null display: nothing to catch
    ~XErrorScope();
    // Whether a request made inside it has failed so far (waits for the answers).
    bool failed();
    XErrorScope(const XErrorScope&) = delete;
    XErrorScope& operator=(const XErrorScope&) = delete;

private:
    static int Catch(Display*, XErrorEvent* event);
    Display* m_dpy;
    XErrorScope* m_outer;
    XErrorHandler m_previous;
    int m_error = 0;
};

}  // namespace common
