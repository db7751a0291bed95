// The X11 cover: one black override-redirect window the size of the root,
// which spans every RandR monitor.
#include <X11/Xlib.h>

#include "lock/LockCover.h"

namespace idle {

namespace {

// Ties the cover's life to an object: ShowX11LockCover opens a connection of its own and hands it
// to the constructor, which maps the window, and the destructor destroys the window before closing
// that connection. A display that cannot be opened gives null with the reason in *why.
class X11LockCover : public LockCover {
public:
    explicit X11LockCover(Display* display) : m_display(display) {
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, screen);
        m_window = XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                                 DisplayHeight(display, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        XStoreName(display, m_window, "velomire-cover");
        XMapRaised(display, m_window);
        // Xlib only queues requests; the round trip makes the server process the map before the
        // constructor returns.
        XSync(display, False);
    }
    ~X11LockCover() override {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

private:
    Display* m_display;
    Window m_window;
};

}  // namespace

std::unique_ptr<LockCover> ShowX11LockCover(std::string* why) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *why = "no X display answers";
        return nullptr;
    }
    return std::make_unique<X11LockCover>(display);
}

}  // namespace idle
