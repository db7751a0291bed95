/* The tests' Wayland window: one small xdg-shell toplevel titled
 * "velomire-idle-test" with a plain buffer, which a test makes an idle
 * inhibitor of the compositor's kind (sway: `inhibit_idle open`). With an
 * argument N, the window is full screen on the compositor's Nth output
 * (from 0), as a player's would be; with "maximized", it is maximized, as a
 * desktop's own windows are. A second argument RRGGBB is its colour (green
 * otherwise: neither a desktop's nor the saver's blue). Says "ready" once
 * the window is mapped, and stays until killed. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

/* The registry listener fills these during the first roundtrip; a null pointer after it means the
   compositor did not offer that interface. The configure listeners set configured and the size,
   which main reads when it makes the buffer. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int configured;
static struct wl_output* outputs[8];
static int output_count;
/* This size holds unless a configure event brings one of its own. */
static int width = 160, height = 120;

/* Outputs are numbered in the order the compositor announces them, and those past the eighth are
   ignored. Each interface is bound at version 1, so no later version's events reach the listeners. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    else if (strcmp(interface, wl_output_interface.name) == 0 && output_count < 8)
        outputs[output_count++] = wl_registry_bind(registry, name, &wl_output_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {}
static const struct wl_registry_listener registry_listener = {global, global_remove};

/* A compositor may treat a client that leaves pings unanswered as hung. This runs only while main
   dispatches events. */
static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
static const struct xdg_wm_base_listener wm_base_listener = {ping};

/* Ends a configure sequence, after the toplevel's event has given the size. The acknowledgement
   has to precede the commit that brings the first buffer. Later sequences are acknowledged too,
   but the buffer is not redrawn. */
static void surface_configure(void* data, struct xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t w, int32_t h,
                               struct wl_array* states) {
    /* Zero means that the client may choose, so the earlier size is kept. */
    if (w > 0 && h > 0) {
        width = w;
        height = h;
    }
}
/* A request to close is ignored on purpose: the window stays until the process is killed. */
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {}
/* Events of later protocol versions, if the header has them, stay null here; they cannot arrive at
   version 1. */
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                                .close = toplevel_close};

int main(int argc, char** argv) {
    const int maximized = argc > 1 && strcmp(argv[1], "maximized") == 0;
    /* -1 means no full screen. "1" picks the second output, and text that is no number gives 0,
       the first. */
    const int on_output = argc > 1 && !maximized ? atoi(argv[1]) : -1;
    /* The top byte is alpha, kept at ff so that the window is opaque: "ff0000" becomes 0xffff0000. */
    const uint32_t colour = 0xff000000u | (argc > 2 ? (uint32_t)strtoul(argv[2], NULL, 16) : 0x20a020u);
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wl_window: cannot connect\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* Returns once the compositor has handled the registry request, so its globals have all been
       announced by then. */
    wl_display_roundtrip(display);
    if (compositor == NULL || shm == NULL || wm_base == NULL) {
        fprintf(stderr, "wl_window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_title(toplevel, "velomire-idle-test");
    if (on_output >= 0) {
        if (on_output >= output_count) {
            fprintf(stderr, "wl_window: there is no output %d\n", on_output);
            return 1;
        }
        xdg_toplevel_set_fullscreen(toplevel, outputs[on_output]);
    }
    if (maximized) xdg_toplevel_set_maximized(toplevel);
    /* This first commit carries no buffer: it asks for the first configure, and xdg-shell makes it
       an error to attach a buffer before that. Title and state are set earlier so that the size
       answers them. */
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) >= 0) {}
    /* Four bytes a pixel: the default 160x120 gives a stride of 640 and 76800 bytes. */
    const int stride = width * 4, size = stride * height;

    const int fd = memfd_create("wl_window", MFD_CLOEXEC);
    /* A new memfd is empty, so it must be given its length before it is mapped and shared. */
    if (fd < 0 || ftruncate(fd, size) != 0) return 1;
    /* The mapping is shared so that the compositor sees these pixels through the same descriptor. */
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    for (int i = 0; i < width * height; ++i) pixels[i] = colour;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    /* Attach and damage take effect only with this commit, which maps the window. */
    wl_surface_commit(surface);
    /* Waits until the compositor has processed the commit, so that "ready" is not printed ahead of
       it. */
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    /* Dispatching goes on so that pings and configures are answered; it ends when the connection
       fails. */
    while (wl_display_dispatch(display) >= 0) {}
    return 0;
}
