/* A virtual keyboard and pointer on a Wayland seat, held open for as long as
 * the test needs them and driven by commands on standard input, one per line:
 *   keyboard                 add a keyboard (default XKB keymap)
 *   pointer                  add a pointer
 *   key CODE press|release   an evdev key code on the keyboard
 *   move DX DY               relative pointer motion, in compositor pixels
 *   button CODE press|release  an evdev button code on the pointer
 *   sync                     nothing; just the answer
 * Every command is answered on standard output with "ok" once the compositor
 * has seen it (a round trip), or "error: ..." Relies on the compositor
 * offering zwp_virtual_keyboard_manager_v1 and zwlr_virtual_pointer_manager_v1
 * (wlroots compositors do), else KWin's org_kde_kwin_fake_input (which KWin
 * offers a client it has not vetted when started with
 * KWIN_WAYLAND_NO_PERMISSION_CHECKS=1): its devices are the compositor's own,
 * so "keyboard" and "pointer" there only introduce the helper. Ends at end of
 * input or when the compositor goes. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

struct helper {
    struct wl_display* display;
    struct wl_seat* seat;
    struct zwp_virtual_keyboard_manager_v1* keyboards;
    struct zwlr_virtual_pointer_manager_v1* pointers;
    struct zwp_virtual_keyboard_v1* keyboard;
    struct zwlr_virtual_pointer_v1* pointer;
    struct org_kde_kwin_fake_input* fake;
    int fake_keyboard, fake_pointer, fake_introduced;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                      uint32_t version) {
    struct helper* h = data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && h->seat == NULL)
        h->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        h->keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        h->pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        h->fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* KWin asks each client of its fake input to say who it is, once. */
static const char* add_fake_device(struct helper* h, int* device, const char* exists) {
    if (*device) return exists;
    if (!h->fake_introduced)
        org_kde_kwin_fake_input_authenticate(h->fake, "virtual_input", "the tests' keyboard and pointer");
    h->fake_introduced = 1;
    *device = 1;
    return NULL;
}

/* The compositor reads the keymap from a file it maps; a sealed-size memfd
 * holding the default keymap's text. */
static const char* add_keyboard(struct helper* h) {
    if (h->keyboards == NULL && h->fake != NULL)
        return add_fake_device(h, &h->fake_keyboard, "a keyboard exists already");
    if (h->keyboards == NULL || h->seat == NULL) return "the compositor offers no virtual keyboard";
    if (h->keyboard != NULL) return "a keyboard exists already";
    struct xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_keymap* keymap = ctx ? xkb_keymap_new_from_names(ctx, NULL, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    const char* failure = NULL;
    if (text == NULL) {
        failure = "no XKB keymap";
    } else {
        const size_t size = strlen(text) + 1;
        int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
            failure = "cannot write the keymap";
        } else {
            h->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(h->keyboards, h->seat);
            zwp_virtual_keyboard_v1_keymap(h->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
        }
        if (fd >= 0) close(fd);
    }
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(ctx);
    return failure;
}

static const char* add_pointer(struct helper* h) {
    if (h->pointers == NULL && h->fake != NULL) return add_fake_device(h, &h->fake_pointer, "a pointer exists already");
    if (h->pointers == NULL) return "the compositor offers no virtual pointer";
    if (h->pointer != NULL) return "a pointer exists already";
    h->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(h->pointers, h->seat);
    return NULL;
}

static int parse_state(const char* word, uint32_t* state) {
    if (strcmp(word, "press") == 0) *state = 1;
    else if (strcmp(word, "release") == 0) *state = 0;
    else return 0;
    return 1;
}

static const char* run_command(struct helper* h, const char* line) {
    char verb[16], word[16];
    unsigned code;
    int dx, dy;
    uint32_t state;
    if (sscanf(line, "%15s", verb) != 1) return "empty command";
    if (strcmp(verb, "keyboard") == 0) return add_keyboard(h);
    if (strcmp(verb, "pointer") == 0) return add_pointer(h);
    if (strcmp(verb, "sync") == 0) return NULL;
    if (strcmp(verb, "key") == 0) {
        if (sscanf(line, "key %u %15s", &code, word) != 2 || !parse_state(word, &state)) return "usage: key CODE press|release";
        if (h->fake_keyboard) {
            org_kde_kwin_fake_input_keyboard_key(h->fake, code, state);
            return NULL;
        }
        if (h->keyboard == NULL) return "no keyboard";
        zwp_virtual_keyboard_v1_key(h->keyboard, now_ms(), code, state);
        return NULL;
    }
    if (strcmp(verb, "move") == 0) {
        if (sscanf(line, "move %d %d", &dx, &dy) != 2) return "usage: move DX DY";
        if (h->fake_pointer) {
            org_kde_kwin_fake_input_pointer_motion(h->fake, wl_fixed_from_int(dx), wl_fixed_from_int(dy));
            return NULL;
        }
        if (h->pointer == NULL) return "no pointer";
        zwlr_virtual_pointer_v1_motion(h->pointer, now_ms(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
        zwlr_virtual_pointer_v1_frame(h->pointer);
        return NULL;
    }
    if (strcmp(verb, "button") == 0) {
        if (sscanf(line, "button %u %15s", &code, word) != 2 || !parse_state(word, &state))
            return "usage: button CODE press|release";
        if (h->fake_pointer) {
            org_kde_kwin_fake_input_button(h->fake, code, state);
            return NULL;
        }
        if (h->pointer == NULL) return "no pointer";
        zwlr_virtual_pointer_v1_button(h->pointer, now_ms(), code, state);
        zwlr_virtual_pointer_v1_frame(h->pointer);
        return NULL;
    }
    return "unknown command";
}

int main(void) {
    struct helper h = {0};
    h.display = wl_display_connect(NULL);
    if (h.display == NULL) {
        fprintf(stderr, "virtual_input: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(h.display);
    wl_registry_add_listener(registry, &registry_listener, &h);
    wl_display_roundtrip(h.display);
    setvbuf(stdout, NULL, _IOLBF, 0);
    char line[128];
    while (fgets(line, sizeof line, stdin) != NULL) {
        const char* failure = run_command(&h, line);
        if (wl_display_roundtrip(h.display) < 0) {
            printf("error: the compositor went away\n");
            return 1;
        }
        if (failure != NULL) printf("error: %s\n", failure);
        else printf("ok\n");
    }
    wl_display_disconnect(h.display);
    return 0;
}
