/* What the two floor programs share: a full-screen override-redirect window
 * with a double-buffered RGBA + depth GLX context, and a frame loop paced by
 * absolute 10 ms deadlines. Each program supplies FloorSetUp (after the
 * context is current, with the window's size) and FloorFrame (one frame,
 * ending in the swap). The cadence is floor_pacing.h.
 *
 * At start it prints "renderer: <GL_RENDERER> | <GL_VERSION> | <visual>" on stdout; the
 * bench reads the line to name the renderer it measured on. It runs until
 * killed (SIGTERM), or until a key press when started with --key-ends. */
#ifndef VELOMIRE_BENCH_FLOOR_WINDOW_H
#define VELOMIRE_BENCH_FLOOR_WINDOW_H

#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "floor_pacing.h"

static void FloorSetUp(int argc, char** argv, int width, int height);
static void FloorFrame(Display* dpy, Window win);

int main(int argc, char** argv) {
    int keyEnds = 0;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--key-ends") == 0) keyEnds = 1;

    Display* dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "floor: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    int attributes[] = {GLX_RGBA,      GLX_DOUBLEBUFFER, GLX_RED_SIZE,   8, GLX_GREEN_SIZE, 8,
                        GLX_BLUE_SIZE, 8,                GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* visual = glXChooseVisual(dpy, screen, attributes);
    if (visual == NULL) {
        fprintf(stderr, "floor: no double-buffered RGBA visual with depth\n");
        return 1;
    }
    const Window root = RootWindow(dpy, screen);
    const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
    XSetWindowAttributes swa;
    memset(&swa, 0, sizeof swa);
    swa.override_redirect = True;
    swa.colormap = XCreateColormap(dpy, root, visual->visual, AllocNone);
    swa.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
    const Window win = XCreateWindow(dpy, root, 0, 0, (unsigned)width, (unsigned)height, 0, visual->depth,
                                     InputOutput, visual->visual,
                                     CWOverrideRedirect | CWColormap | CWEventMask, &swa);
    XMapRaised(dpy, win);
    if (keyEnds) XGrabKeyboard(dpy, win, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    GLXContext context = glXCreateContext(dpy, visual, NULL, True);
    if (context == NULL || !glXMakeCurrent(dpy, win, context)) {
        fprintf(stderr, "floor: no GL context\n");
        return 1;
    }
    int depthBits = 0, stencilBits = 0, alphaBits = 0;
    glXGetConfig(dpy, visual, GLX_DEPTH_SIZE, &depthBits);
    glXGetConfig(dpy, visual, GLX_STENCIL_SIZE, &stencilBits);
    glXGetConfig(dpy, visual, GLX_ALPHA_SIZE, &alphaBits);
    printf("renderer: %s | %s | visual 0x%lx: alpha %d, depth %d, stencil %d\n",
           (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION), visual->visualid,
           alphaBits, depthBits, stencilBits);
    fflush(stdout);

    FloorSetUp(argc, argv, width, height);

    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == KeyPress && keyEnds) {
                XDestroyWindow(dpy, win);
                XCloseDisplay(dpy);
                return 0;
            }
        }
        FloorFrame(dpy, win);
        FloorWaitForNextTick(&next);
    }
}

#endif
