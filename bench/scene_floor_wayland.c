/* The scene's cost floor on Wayland: the saver's picture (scene_draw.h)
 * drawn through EGL (a desktop-GL context, so the same fixed-function GL and
 * GLU) on an overlay layer surface that covers the output the compositor
 * picks, at the same 10 ms cadence with the swap interval at 0, each frame
 * once the compositor has shown the last. Whatever the
 * saver spends above this program per frame on Wayland is the price of its
 * own code and framework.
 *
 *   scene_floor_wayland [planet.bmp]
 *
 * Needs a compositor with wlr-layer-shell (sway and other wlroots ones).
 * Prints "renderer: <GL_RENDERER> | <GL_VERSION> | EGL on Wayland" on
 * stdout and runs until killed. */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <GL/gl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include "floor_pacing.h"
#include "scene_draw.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

static struct wl_compositor* g_compositor;
static struct zwlr_layer_shell_v1* g_layerShell;
static int g_width, g_height, g_configured, g_closed;

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    (void)data, (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        g_compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        g_layerShell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
}

static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

static void OnConfigure(void* data, struct zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width,
                        uint32_t height) {
    (void)data;
    g_width = (int)width;
    g_height = (int)height;
    g_configured = 1;
    zwlr_layer_surface_v1_ack_configure(surface, serial);
}

static void OnClosed(void* data, struct zwlr_layer_surface_v1* surface) {
    (void)data, (void)surface;
    g_closed = 1;
}

static const struct zwlr_layer_surface_v1_listener kLayerSurface = {OnConfigure, OnClosed};

/* The compositor's word that the last frame is on screen: the next frame is
 * drawn at its tick once that has come, as the saver paces itself. */
static int g_frameShown = 1;

static void OnFrameShown(void* data, struct wl_callback* callback, uint32_t time) {
    (void)data, (void)time;
    wl_callback_destroy(callback);
    g_frameShown = 1;
}

static const struct wl_callback_listener kFrameShown = {OnFrameShown};

/* Whatever the compositor sent so far, without waiting for more. */
static int DispatchWithoutWaiting(struct wl_display* display) {
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) return -1;
    wl_display_flush(display);
    struct pollfd p = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        if (wl_display_read_events(display) < 0) return -1;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display);
}

/* What the saver takes: exactly 8 bits a channel, without alpha (an XRGB
 * buffer, opaque to the compositor) before with; EGL lists deeper configs
 * (10 bits a channel) first, which a compositor converts at a cost. */
static int ChooseConfig(EGLDisplay egl, EGLConfig* chosen) {
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,              EGL_DEPTH_SIZE,      24,
                                 EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(egl, attributes, configs, 64, &count)) return 0;
    for (EGLint wantedAlpha = 0; wantedAlpha <= 8; wantedAlpha += 8)
        for (EGLint i = 0; i < count; ++i) {
            EGLint r = 0, g = 0, b = 0, a = 0;
            eglGetConfigAttrib(egl, configs[i], EGL_RED_SIZE, &r);
            eglGetConfigAttrib(egl, configs[i], EGL_GREEN_SIZE, &g);
            eglGetConfigAttrib(egl, configs[i], EGL_BLUE_SIZE, &b);
            eglGetConfigAttrib(egl, configs[i], EGL_ALPHA_SIZE, &a);
            if (r == 8 && g == 8 && b == 8 && a == wantedAlpha) {
                *chosen = configs[i];
                return 1;
            }
        }
    return 0;
}

static int Fail(const char* what) {
    fprintf(stderr, "scene_floor_wayland: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) return Fail("cannot connect to the Wayland display");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, NULL);
    wl_display_roundtrip(display);
    if (g_compositor == NULL || g_layerShell == NULL) return Fail("the compositor offers no layer shell");

    struct wl_surface* surface = wl_compositor_create_surface(g_compositor);
    struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        g_layerShell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "velomire-floor");
    zwlr_layer_surface_v1_add_listener(layer, &kLayerSurface, NULL);
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    wl_surface_commit(surface);
    while (!g_configured && !g_closed && wl_display_dispatch(display) >= 0) {
    }
    if (!g_configured || g_width <= 0 || g_height <= 0) return Fail("the layer surface got no size");

    EGLDisplay egl = eglGetDisplay((EGLNativeDisplayType)display);
    if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, NULL, NULL)) return Fail("no EGL display");
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail("EGL has no desktop OpenGL");
    EGLConfig config;
    if (!ChooseConfig(egl, &config)) return Fail("no 8-bit RGB config with depth");
    EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, NULL);
    struct wl_egl_window* window = wl_egl_window_create(surface, g_width, g_height);
    EGLSurface target = eglCreateWindowSurface(egl, config, (EGLNativeWindowType)window, NULL);
    if (context == EGL_NO_CONTEXT || target == EGL_NO_SURFACE || !eglMakeCurrent(egl, target, target, context))
        return Fail("no GL context");
    eglSwapInterval(egl, 0);
    printf("renderer: %s | %s | EGL on Wayland\n", (const char*)glGetString(GL_RENDERER),
           (const char*)glGetString(GL_VERSION));
    fflush(stdout);

    SceneSetUp(argc, argv, g_width, g_height);
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!g_closed) {
        if (DispatchWithoutWaiting(display) < 0) break;  /* the compositor went away */
        g_frameShown = 0;
        wl_callback_add_listener(wl_surface_frame(surface), &kFrameShown, NULL);
        SceneDraw();
        eglSwapBuffers(egl, target);
        FloorWaitForNextTick(&next);
        while (!g_frameShown && !g_closed)
            if (wl_display_dispatch(display) < 0) return 0; /* the compositor went away */
    }
    return 0;
}
