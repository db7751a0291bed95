/* The scene's cost floor: the saver's picture, drawn by its own scene
 * module, with nothing else but Xlib and GLX, at the same 10 ms cadence.
 * Whatever the saver spends above this program per frame is the price of
 * its own code and framework.
 *
 *   scene_floor [--key-ends] [planet.bmp]
 *
 * The scene itself is scene_draw.h. */
#include "floor_window.h"
#include "scene_draw.h"

static void FloorSetUp(int argc, char** argv, int width, int height) { SceneSetUp(argc, argv, width, height); }

static void FloorFrame(Display* dpy, Window win) {
    SceneDraw();
    glXSwapBuffers(dpy, win);
}
