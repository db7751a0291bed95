/* The tests' X11 idle inhibitor: suspends the server's screen saver as
 * games and video players do (XScreenSaverSuspend), says "ready" once the
 * server has it, and holds it until killed. */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
    Display* dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "x_suspend: cannot open the display\n");
        return 1;
    }
    XScreenSaverSuspend(dpy, True);
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) pause();
}
