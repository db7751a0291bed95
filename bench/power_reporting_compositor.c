/* A stand-in compositor for the rest bench and test: two 1024x768 outputs
 * whose power modes it reports through zwlr_output_power_manager_v1. The
 * first is always off (a monitor powered down beside the saver's); every surface is
 * put on the second, which is turned off at SIGUSR1 and on again at SIGUSR2.
 * It answers every frame callback at 60 Hz and keeps the surfaces on their
 * output whatever the power: the compositor a saver cannot tell is unseen
 * from its frames alone. It offers surfaces with the layer shell and
 * libwayland-server's own wl_shm for buffers, which it releases at once;
 * nothing is drawn.
 *   power_reporting_compositor SOCKET   (a socket name in $XDG_RUNTIME_DIR)
 */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <wayland-server.h>

#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#include "wlr-output-power-management-unstable-v1-server-protocol.h"

/* An event loop on one thread runs everything here, so the static lists and the powered flag need
   no locks. Requests on a surface gather state until its commit, which answers with configure,
   buffer release and enter, and moves the frame callbacks to a shared list. A repeating timer
   empties that list. The two power signals arrive through the same loop, flip one flag and tell
   the power objects of the surfaces' output; the frame path never looks at that flag. Resource
   destroy handlers do the clean-up, so the lists hold live resources. */
enum { kWidth = 1024, kHeight = 768, kFrameMs = 16 };

static struct wl_display *display;
/* These numbers travel as pointer values: main gives one to each output global, bind_output stores
   it as the resource's user data, and index_of reads it back. They are never dereferenced. */
enum { kDarkOutput = 0, kSurfacesOutput = 1 };
static int powered = 1; /* the surfaces' output */
/* The three lists are threaded through the link inside each wl_resource, so a resource can be in
   one list at a time. */
static struct wl_list outputs;     /* wl_output resources, for the surfaces' enter */
static struct wl_list powers;      /* zwlr_output_power_v1 resources alive */
static struct wl_list frames_due;  /* wl_callback resources committed, answered at the next tick */
static struct wl_event_source *ticker;

/* Buffer, attached and frames are pending state, emptied by each commit; configured and entered
   stay set once set. The struct belongs to the wl_surface resource and is freed in surface_gone,
   while layer is a borrowed pointer that layer_surface_gone clears. */
struct surface {
    struct wl_resource *resource;
    struct wl_resource *layer;
    struct wl_resource *buffer; /* attached since the last commit */
    int attached, configured, entered;
    struct wl_list frames; /* wl_callback resources asked since the last commit */
};

/* A resource kept in one of the lists above leaves it when it goes. */
static void unlink_resource(struct wl_resource *resource) { wl_list_remove(wl_resource_get_link(resource)); }

/* Destroying the resource also runs its destroy handler, where one was set. Clean-up belongs in
   that handler, because a client that disconnects never sends this request. */
static void destroy_resource(struct wl_client *client, struct wl_resource *resource) {
    (void)client;
    wl_resource_destroy(resource);
}

/* ---- wl_region: taken and forgotten. ---- */

static void region_add(struct wl_client *c, struct wl_resource *r, int32_t x, int32_t y, int32_t w, int32_t h) {
    (void)c, (void)r, (void)x, (void)y, (void)w, (void)h;
}
static const struct wl_region_interface region_impl = {
    .destroy = destroy_resource, .add = region_add, .subtract = region_add};

/* ---- wl_surface ---- */

static intptr_t index_of(struct wl_resource *output) { return (intptr_t)wl_resource_get_user_data(output); }

/* Each client has its own wl_output resources, and an enter event may only name one owned by the
   client that receives it. NULL means this client has not bound the second output. */
static struct wl_resource *surfaces_output_of(struct wl_client *client) {
    struct wl_resource *output;
    wl_resource_for_each(output, &outputs) {
        if (wl_resource_get_client(output) == client && index_of(output) == kSurfacesOutput) return output;
    }
    return NULL;
}

/* Only notes the buffer; nothing is sent before the commit. The buffer may be NULL, which is how a
   client detaches its content. */
static void surface_attach(struct wl_client *c, struct wl_resource *r, struct wl_resource *buffer, int32_t x,
                           int32_t y) {
    (void)c, (void)x, (void)y;
    struct surface *s = wl_resource_get_user_data(r);
    s->buffer = buffer;
    s->attached = 1;
}
static void surface_damage(struct wl_client *c, struct wl_resource *r, int32_t x, int32_t y, int32_t w, int32_t h) {
    (void)c, (void)r, (void)x, (void)y, (void)w, (void)h;
}
static void surface_frame(struct wl_client *client, struct wl_resource *r, uint32_t id) {
    struct surface *s = wl_resource_get_user_data(r);
    struct wl_resource *callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    if (callback == NULL) {
        wl_client_post_no_memory(client);
        return;
    }
    /* wl_callback has no requests, hence no implementation. The destroy handler takes the callback
       out of whichever list holds it then, the surface's or frames_due. */
    wl_resource_set_implementation(callback, NULL, NULL, unlink_resource);
    /* Inserting after the head's prev appends at the tail, so callbacks are answered in the order
       they were asked for. */
    wl_list_insert(s->frames.prev, wl_resource_get_link(callback));
}
static void surface_set_region(struct wl_client *c, struct wl_resource *r, struct wl_resource *region) {
    (void)c, (void)r, (void)region;
}
static void surface_commit(struct wl_client *client, struct wl_resource *r) {
    struct surface *s = wl_resource_get_user_data(r);
    /* The first commit, without a buffer, asks for the layer surface's size. */
    if (s->layer != NULL && !s->configured) {
        /* Set once per surface, so later commits do not send another configure. The size is fixed,
           whatever set_size asked for, and the client's acknowledgement is ignored. */
        s->configured = 1;
        zwlr_layer_surface_v1_send_configure(s->layer, wl_display_next_serial(display), kWidth, kHeight);
    }
    if (s->attached && s->buffer != NULL) {
        /* Nothing here reads the pixels, so the client can have the buffer back before the commit
           is even finished. */
        wl_buffer_send_release(s->buffer);
        struct wl_resource *output = surfaces_output_of(client);
        /* The flag is set only when the event really goes out. A client that commits a buffer
           before binding the output therefore gets its enter with a later buffer commit. */
        if (!s->entered && output != NULL) {
            s->entered = 1;
            wl_surface_send_enter(r, output);
        }
    }
    s->attached = 0;
    s->buffer = NULL;
    /* Callbacks move over even when the commit brought no buffer. Two commits within one tick,
       each with a callback, leave two entries that the same tick answers. */
    wl_list_insert_list(frames_due.prev, &s->frames);
    /* Splicing leaves the old head pointing at nodes that now belong to frames_due; without this
       reset the next surface_frame would corrupt both lists. */
    wl_list_init(&s->frames);
}
static void surface_set_int(struct wl_client *c, struct wl_resource *r, int32_t value) { (void)c, (void)r, (void)value; }
/* These are the requests of wl_surface up to version 4, the version main offers. Raising that
   version needs handlers for the newer requests, since libwayland aborts on a request whose
   handler is NULL. */
static const struct wl_surface_interface surface_impl = {
    .destroy = destroy_resource,
    .attach = surface_attach,
    .damage = surface_damage,
    .frame = surface_frame,
    .set_opaque_region = surface_set_region,
    .set_input_region = surface_set_region,
    .commit = surface_commit,
    .set_buffer_transform = surface_set_int,
    .set_buffer_scale = surface_set_int,
    .damage_buffer = surface_damage,
};

static void surface_gone(struct wl_resource *r) {
    struct surface *s = wl_resource_get_user_data(r);
    struct wl_resource *callback, *next;
    /* Only callbacks not yet committed go with the surface; those already in frames_due are still
       answered. The safe loop is needed because each destroy unlinks the current node. */
    wl_resource_for_each_safe(callback, next, &s->frames) wl_resource_destroy(callback);
    /* The layer resource can outlive the surface, and its own destroy handler must not write into
       freed memory. */
    if (s->layer != NULL) wl_resource_set_user_data(s->layer, NULL);
    free(s);
}

/* ---- wl_compositor ---- */

static void create_surface(struct wl_client *client, struct wl_resource *r, uint32_t id) {
    /* The zeroed memory matters: no layer, no buffer, and not yet configured or entered. */
    struct surface *s = calloc(1, sizeof *s);
    if (s != NULL) s->resource = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
    if (s == NULL || s->resource == NULL) {
        free(s);
        wl_client_post_no_memory(client);
        return;
    }
    wl_list_init(&s->frames);
    /* The destroy handler is attached last, so surface_gone always finds an initialised frames
       list. */
    wl_resource_set_implementation(s->resource, &surface_impl, s, surface_gone);
}
static void create_region(struct wl_client *client, struct wl_resource *r, uint32_t id) {
    (void)r;
    struct wl_resource *region = wl_resource_create(client, &wl_region_interface, 1, id);
    if (region == NULL) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(region, &region_impl, NULL, NULL);
}
static const struct wl_compositor_interface compositor_impl = {.create_surface = create_surface,
                                                               .create_region = create_region};
static void bind_compositor(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
    (void)data;
    struct wl_resource *r = wl_resource_create(client, &wl_compositor_interface, version, id);
    if (r != NULL) wl_resource_set_implementation(r, &compositor_impl, NULL, NULL);
}

/* ---- the layer shell: every layer surface covers the output. ---- */

static void layer_set_size(struct wl_client *c, struct wl_resource *r, uint32_t w, uint32_t h) {
    (void)c, (void)r, (void)w, (void)h;
}
static void layer_set_uint(struct wl_client *c, struct wl_resource *r, uint32_t value) { (void)c, (void)r, (void)value; }
static void layer_set_zone(struct wl_client *c, struct wl_resource *r, int32_t zone) { (void)c, (void)r, (void)zone; }
static void layer_set_margin(struct wl_client *c, struct wl_resource *r, int32_t t, int32_t rt, int32_t b, int32_t l) {
    (void)c, (void)r, (void)t, (void)rt, (void)b, (void)l;
}
static void layer_get_popup(struct wl_client *c, struct wl_resource *r, struct wl_resource *popup) {
    (void)c, (void)r, (void)popup;
}
/* Requests with the same argument types share one handler that ignores them, ack_configure
   included. */
static const struct zwlr_layer_surface_v1_interface layer_surface_impl = {
    .set_size = layer_set_size,
    .set_anchor = layer_set_uint,
    .set_exclusive_zone = layer_set_zone,
    .set_margin = layer_set_margin,
    .set_keyboard_interactivity = layer_set_uint,
    .get_popup = layer_get_popup,
    .ack_configure = layer_set_uint,
    .destroy = destroy_resource,
    .set_layer = layer_set_uint,
};
static void layer_surface_gone(struct wl_resource *r) {
    struct surface *s = wl_resource_get_user_data(r);
    /* A NULL here means surface_gone ran first and the struct is already freed. */
    if (s != NULL) s->layer = NULL;
}
static void get_layer_surface(struct wl_client *client, struct wl_resource *r, uint32_t id,
                              struct wl_resource *surface, struct wl_resource *output, uint32_t layer,
                              const char *name_space) {
    (void)output, (void)layer, (void)name_space;
    struct surface *s = wl_resource_get_user_data(surface);
    /* Nothing is sent yet: the configure waits for the surface's next commit, as the layer shell
       protocol asks. */
    s->layer = wl_resource_create(client, &zwlr_layer_surface_v1_interface, wl_resource_get_version(r), id);
    if (s->layer == NULL) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(s->layer, &layer_surface_impl, s, layer_surface_gone);
}
static const struct zwlr_layer_shell_v1_interface layer_shell_impl = {.get_layer_surface = get_layer_surface,
                                                                      .destroy = destroy_resource};
static void bind_layer_shell(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
    (void)data;
    struct wl_resource *r = wl_resource_create(client, &zwlr_layer_shell_v1_interface, version, id);
    if (r != NULL) wl_resource_set_implementation(r, &layer_shell_impl, NULL, NULL);
}

/* ---- wl_output ---- */

static void bind_output(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
    struct wl_resource *r = wl_resource_create(client, &wl_output_interface, version, id);
    if (r == NULL) return;
    /* At version 2 wl_output has no requests, so no implementation is needed; release came with
       version 3. */
    wl_resource_set_implementation(r, NULL, data, unlink_resource);
    wl_list_insert(&outputs, wl_resource_get_link(r));
    wl_output_send_geometry(r, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "stand-in", "stand-in",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    /* The refresh rate is in millihertz: 60000 is 60 Hz. */
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, kWidth, kHeight, 60000);
    /* The scale and done events exist only from version 2 on, and a client may bind version 1. */
    if (version >= 2) {
        wl_output_send_scale(r, 1);
        wl_output_send_done(r);
    }
}

/* ---- output power ---- */

static uint32_t power_mode(intptr_t output) {
    /* Output 0 is off even while powered is 1; output 1 follows the flag. */
    return output == kSurfacesOutput && powered ? ZWLR_OUTPUT_POWER_V1_MODE_ON : ZWLR_OUTPUT_POWER_V1_MODE_OFF;
}

/* Clients cannot change the power; only the signals do. */
static void set_mode(struct wl_client *c, struct wl_resource *r, uint32_t mode) { (void)c, (void)r, (void)mode; }
static const struct zwlr_output_power_v1_interface power_impl = {.set_mode = set_mode, .destroy = destroy_resource};
static void get_output_power(struct wl_client *client, struct wl_resource *r, uint32_t id,
                             struct wl_resource *output) {
    struct wl_resource *power = wl_resource_create(client, &zwlr_output_power_v1_interface,
                                                   wl_resource_get_version(r), id);
    if (power == NULL) {
        wl_client_post_no_memory(client);
        return;
    }
    /* Keeps the output's index rather than its resource, so the power object still works after the
       client's wl_output is gone. */
    wl_resource_set_implementation(power, &power_impl, (void *)index_of(output), unlink_resource);
    wl_list_insert(&powers, wl_resource_get_link(power));
    /* The current mode goes out at once, so a client that arrives while the output is off learns
       it without waiting for a signal. */
    zwlr_output_power_v1_send_mode(power, power_mode(index_of(output)));
}
static const struct zwlr_output_power_manager_v1_interface power_manager_impl = {
    .get_output_power = get_output_power, .destroy = destroy_resource};
static void bind_power_manager(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
    (void)data;
    struct wl_resource *r = wl_resource_create(client, &zwlr_output_power_manager_v1_interface, version, id);
    if (r != NULL) wl_resource_set_implementation(r, &power_manager_impl, NULL, NULL);
}

/* Called from the event loop, not in signal context, so sending events is allowed. SIGUSR1 gives 0
   and SIGUSR2 gives 1; a repeated signal sends the same mode again. */
static int on_power_signal(int signal, void *data) {
    (void)data;
    powered = signal == SIGUSR2;
    struct wl_resource *power;
    wl_resource_for_each(power, &powers) {
        if (index_of(power) == kSurfacesOutput) zwlr_output_power_v1_send_mode(power, power_mode(kSurfacesOutput));
    }
    return 0;
}

/* Every frame callback committed is answered, lit or not. */
static int on_tick(void *data) {
    (void)data;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    /* Milliseconds: 5 s and 250000000 ns give 5250. The 32-bit value wraps after about 49.7 days,
       as the protocol's timestamps do. */
    const uint32_t now = (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
    struct wl_resource *callback, *next;
    wl_resource_for_each_safe(callback, next, &frames_due) {
        wl_callback_send_done(callback, now);
        wl_resource_destroy(callback);
    }
    /* The timer fires once per arming. Without this line the first tick would be the last and
       clients waiting on a frame callback would stall. */
    wl_event_source_timer_update(ticker, kFrameMs);
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: power_reporting_compositor SOCKET\n");
        return 2;
    }
    /* The heads must be valid before the loop serves a client, since binding an output or a power
       object inserts into them at once. */
    wl_list_init(&outputs);
    wl_list_init(&powers);
    wl_list_init(&frames_due);
    display = wl_display_create();
    if (display == NULL || wl_display_add_socket(display, argv[1]) != 0) {
        fprintf(stderr, "power_reporting_compositor: cannot listen on %s\n", argv[1]);
        return 1;
    }
    wl_display_init_shm(display);
    wl_global_create(display, &wl_compositor_interface, 4, NULL, bind_compositor);
    /* The dark output is advertised first, so a client that simply takes the first output gets the
       one that is off. */
    wl_global_create(display, &wl_output_interface, 2, (void *)(intptr_t)kDarkOutput, bind_output);
    wl_global_create(display, &wl_output_interface, 2, (void *)(intptr_t)kSurfacesOutput, bind_output);
    wl_global_create(display, &zwlr_layer_shell_v1_interface, 4, NULL, bind_layer_shell);
    wl_global_create(display, &zwlr_output_power_manager_v1_interface, 1, NULL, bind_power_manager);
    struct wl_event_loop *loop = wl_display_get_event_loop(display);
    /* libwayland blocks the signal and reads it through a file descriptor. Until it is registered,
       SIGUSR1 or SIGUSR2 has its default action and ends the process. */
    wl_event_loop_add_signal(loop, SIGUSR1, on_power_signal, NULL);
    wl_event_loop_add_signal(loop, SIGUSR2, on_power_signal, NULL);
    ticker = wl_event_loop_add_timer(loop, on_tick, NULL);
    /* A new timer is disarmed; this starts the first tick and on_tick keeps it going. */
    wl_event_source_timer_update(ticker, kFrameMs);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
