// A test build of the idle watcher whose every listing of the X clients holds
// one client that is gone before the watcher asks for its resources: a client
// of this wrapper's own, opened before the listing and closed after it, and
// no longer on the server's own list when the listing is handed over.
// Linked in with --wrap=XResQueryClients, so the product carries none of it.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

extern "C" Status __real_XResQueryClients(Display* dpy, int* count, XResClient** clients);

namespace {

// Whether the server still lists the client that made `id`.
bool StillListed(Display* dpy, XID id) {
    int count = 0;
    XResClient* clients = nullptr;
    if (!__real_XResQueryClients(dpy, &count, &clients)) return false;
    bool listed = false;
    for (int i = 0; i < count; ++i)
        if ((id & ~clients[i].resource_mask) == clients[i].resource_base) listed = true;
    XFree(clients);
    return listed;
}

}  // namespace

extern "C" Status __wrap_XResQueryClients(Display* dpy, int* count, XResClient** clients) {
    Display* passing = XOpenDisplay(DisplayString(dpy));
    const Status status = __real_XResQueryClients(dpy, count, clients);
    if (passing == nullptr) return status;
    const XID id = XAllocID(passing);  // within the passing client's range
    XCloseDisplay(passing);
    for (int i = 0; i < 400 && StillListed(dpy, id); ++i) usleep(5000);
    return status;
}
