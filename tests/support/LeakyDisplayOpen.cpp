// Test builds only (linked with --wrap=XOpenDisplay): opening the display
// also opens a descriptor without close-on-exec, as a driver library may.
// A fresh start must not carry it into the new image.
#include <X11/Xlib.h>
#include <fcntl.h>

extern "C" Display* __real_XOpenDisplay(const char* name);

extern "C" Display* __wrap_XOpenDisplay(const char* name) {
    open("/dev/null", O_RDONLY);  // kept open on purpose, never closed
    return __real_XOpenDisplay(name);
}
