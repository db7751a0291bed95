/* The platform's floor: a full-screen GLX window that only clears and swaps,
 * at the saver's 10 ms cadence. No program that shows a full-screen GL frame
 * per tick on this display can cost less per frame.
 *
 *   clear_floor [--key-ends] */
#include "floor_window.h"

static void FloorSetUp(int argc, char** argv, int width, int height) {
    (void)argc;
    (void)argv;
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

static void FloorFrame(Display* dpy, Window win) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glXSwapBuffers(dpy, win);
}
