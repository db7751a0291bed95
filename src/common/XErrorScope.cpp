// The X error scope (see XErrorScope.h): Xlib's handler swapped for one that
// notes the first error in the innermost scope.
#include "XErrorScope.h"

#include <X11/Xlib.h>

namespace common {

namespace {

XErrorScope* g_innermost = nullptr;

}  // namespace

XErrorScope::XErrorScope(Display* dpy) : m_dpy(dpy), m_outer(g_innermost), m_previous(nullptr) {
    if (m_dpy == nullptr) return;
    XSync(m_dpy, False);  // earlier requests' errors are not this scope's
    m_previous = XSetErrorHandler(Catch);
    g_innermost = this;
}

XErrorScope::~XErrorScope() {
    if (m_dpy == nullptr) return;
    XSync(m_dpy, False);
    XSetErrorHandler(m_previous);
    g_innermost = m_outer;
}

bool XErrorScope::failed() {
    if (m_dpy != nullptr) XSync(m_dpy, False);
    return m_error != 0;
}

int XErrorScope::Catch(Display*, XErrorEvent* event) {
    if (g_innermost != nullptr && g_innermost->m_error == 0) g_innermost->m_error = event->error_code;
    return 0;
}

}  // namespace common
