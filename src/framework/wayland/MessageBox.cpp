// The Wayland driver's message box: the text on a surface of its own (an
// overlay layer surface above the saver, or an xdg-shell toplevel), drawn
// with cairo into a wl_shm buffer, with an OK button. The text also goes to
// standard error. Its nested loop keeps timers and paints flowing to the
// program's windows while the owner is disabled (its input dropped).
#include <cairo.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "WaylandInternal.h"

namespace wl {

struct MessageBox {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    size_t bytes = 0;
    bool configured = false;
    bool drawn = false;
    bool done = false;
    bool okPressed = false;
    uint32_t serial = 0;
    std::string caption;
    std::vector<std::string> lines;
    UINT icon = 0;
    int width = 0, height = 0;
    double okX = 0, okY = 0;
};

namespace {

using namespace layer::box;
const double kFontSize = 14;
const double kLineHeight = 18;

void SetFont(cairo_t* cr) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

void Layout(MessageBox& box) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    SetFont(cr);
    double textWidth = 0;
    for (const std::string& line : box.lines) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, line.c_str(), &e);
        textWidth = std::max(textWidth, e.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    const int iconSpace = box.icon != 0 ? kIconSize + kGap : 0;
    box.width = std::max(kMargin * 2 + iconSpace + (int)std::ceil(textWidth), kMargin * 2 + kButtonWidth * 2);
    const int textHeight = (int)(kLineHeight * box.lines.size());
    const int bodyHeight = std::max(box.icon != 0 ? kIconSize : 0, textHeight);
    box.height = kMargin + bodyHeight + kGap + kButtonHeight + kGap;
    box.okX = (box.width - kButtonWidth) / 2;
    box.okY = box.height - kGap - kButtonHeight;
}

void DrawIcon(cairo_t* cr, UINT icon) {
    const double x = kMargin, y = kMargin;
    if ((icon & kIconMask) == (MB_ICONEXCLAMATION & kIconMask)) {
        cairo_move_to(cr, x + 16, y + 1);
        cairo_line_to(cr, x + 31, y + 30);
        cairo_line_to(cr, x + 1, y + 30);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1.0, 0.82, 0.0);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_rectangle(cr, x + 15, y + 10, 3, 12);
        cairo_rectangle(cr, x + 15, y + 25, 3, 3);
        cairo_fill(cr);
    } else if ((icon & kIconMask) == (MB_ICONSTOP & kIconMask)) {
        cairo_arc(cr, x + 16, y + 16, 16, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.82, 0.13, 0.13);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x + 10, y + 10);
        cairo_line_to(cr, x + 22, y + 22);
        cairo_move_to(cr, x + 22, y + 10);
        cairo_line_to(cr, x + 10, y + 22);
        cairo_stroke(cr);
    }
}

void Paint(MessageBox& box) {
    const int stride = box.width * 4;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        (unsigned char*)box.pixels, CAIRO_FORMAT_RGB24, box.width, box.height, stride);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_paint(cr);
    DrawIcon(cr, box.icon);
    SetFont(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double textX = kMargin + (box.icon != 0 ? kIconSize + kGap : 0);
    for (size_t i = 0; i < box.lines.size(); ++i) {
        cairo_move_to(cr, textX, kMargin + kFontSize + i * kLineHeight);
        cairo_show_text(cr, box.lines[i].c_str());
    }
    cairo_rectangle(cr, box.okX + 0.5, box.okY + 0.5, kButtonWidth - 1, kButtonHeight - 1);
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "OK", &e);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, box.okX + (kButtonWidth - e.x_advance) / 2, box.okY + (kButtonHeight + e.height) / 2);
    cairo_show_text(cr, "OK");
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

bool CreateBuffer(MessageBox& box) {
    const int stride = box.width * 4;
    box.bytes = (size_t)stride * box.height;
    const int fd = memfd_create("message-box", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, (off_t)box.bytes) != 0) {
        close(fd);
        return false;
    }
    box.pixels = mmap(nullptr, box.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (box.pixels == MAP_FAILED) {
        box.pixels = nullptr;
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(W().shm, fd, (int32_t)box.bytes);
    box.buffer = wl_shm_pool_create_buffer(pool, 0, box.width, box.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return box.buffer != nullptr;
}

// Once configured, the box acknowledges and shows its one picture.
void ShowPicture(MessageBox& box) {
    if (!box.configured || box.drawn) return;
    if (box.layer != nullptr) {
        zwlr_layer_surface_v1_ack_configure(box.layer, box.serial);
        // NOTE: asked for only now, with the picture that maps the box: sway
        // 1.7 hands the keyboard to the topmost exclusive surface even while
        // it is unmapped, and then never again once it maps.
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            box.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    }
    if (box.xdgSurface != nullptr) xdg_surface_ack_configure(box.xdgSurface, box.serial);
    Paint(box);
    wl_surface_attach(box.surface, box.buffer, 0, 0);
    wl_surface_damage(box.surface, 0, 0, box.width, box.height);
    wl_surface_commit(box.surface);
    box.drawn = true;
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
    MessageBox& box = *static_cast<MessageBox*>(data);
    box.serial = serial;
    box.configured = true;
    box.drawn = false;
    ShowPicture(box);
}
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<MessageBox*>(data)->done = true; }
zwlr_layer_surface_v1_listener MakeLayerListener() {
    zwlr_layer_surface_v1_listener l = {};
    l.configure = OnLayerConfigure;
    l.closed = OnLayerClosed;
    return l;
}
const zwlr_layer_surface_v1_listener kLayerListener = MakeLayerListener();

void OnXdgConfigure(void* data, xdg_surface*, uint32_t serial) {
    MessageBox& box = *static_cast<MessageBox*>(data);
    box.serial = serial;
    box.configured = true;
    box.drawn = false;
    ShowPicture(box);
}
xdg_surface_listener MakeXdgSurfaceListener() {
    xdg_surface_listener l = {};
    l.configure = OnXdgConfigure;
    return l;
}
const xdg_surface_listener kXdgSurfaceListener = MakeXdgSurfaceListener();
void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<MessageBox*>(data)->done = true; }
xdg_toplevel_listener MakeToplevelListener() {
    xdg_toplevel_listener l = {};
    l.configure = OnToplevelConfigure;
    l.close = OnToplevelClose;
    return l;
}
const xdg_toplevel_listener kToplevelListener = MakeToplevelListener();

// The full-screen window the box must show above, if it is a layer or
// toplevel surface of ours.
Surface* FullScreenSurface() { return SurfaceOf(S().grabWindow); }

// NOTE: sway stacks the older of two overlay surfaces on top and gives it
// the keyboard, so a box would open hidden under the saver. While a box is
// open the full-screen surface steps down to the top layer, below the
// overlay the box is on, and back when it closes.
void LowerFullScreenSurface(bool lower) {
    Surface* s = FullScreenSurface();
    if (s == nullptr || s->layer == nullptr ||
        zwlr_layer_surface_v1_get_version(s->layer) < ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION)
        return;
    zwlr_layer_surface_v1_set_layer(s->layer, lower ? ZWLR_LAYER_SHELL_V1_LAYER_TOP
                                                    : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
    AckConfigure(*s);
    wl_surface_commit(s->surface);
}

bool CreateBoxSurface(MessageBox& box) {
    WaylandState& w = W();
    box.surface = wl_compositor_create_surface(w.compositor);
    if (w.layerShell != nullptr) {
        // Above the full-screen saver, which is on the overlay layer too; an
        // anchorless layer surface is centred on its output.
        box.layer = zwlr_layer_shell_v1_get_layer_surface(w.layerShell, box.surface, nullptr,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                          "velomire-message");
        zwlr_layer_surface_v1_add_listener(box.layer, &kLayerListener, &box);
        zwlr_layer_surface_v1_set_size(box.layer, box.width, box.height);
    } else if (w.wmBase != nullptr) {
        box.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, box.surface);
        xdg_surface_add_listener(box.xdgSurface, &kXdgSurfaceListener, &box);
        box.toplevel = xdg_surface_get_toplevel(box.xdgSurface);
        xdg_toplevel_add_listener(box.toplevel, &kToplevelListener, &box);
        xdg_toplevel_set_title(box.toplevel, box.caption.c_str());
        xdg_toplevel_set_app_id(box.toplevel, "velomire");
        // A dialog of the full-screen window, so it is stacked above it.
        if (Surface* owner = FullScreenSurface(); owner != nullptr && owner->toplevel != nullptr)
            xdg_toplevel_set_parent(box.toplevel, owner->toplevel);
        xdg_toplevel_set_min_size(box.toplevel, box.width, box.height);
        xdg_toplevel_set_max_size(box.toplevel, box.width, box.height);
    } else {
        return false;
    }
    wl_surface_commit(box.surface);
    return true;
}

void DestroyBox(MessageBox& box) {
    if (box.layer != nullptr) zwlr_layer_surface_v1_destroy(box.layer);
    if (box.toplevel != nullptr) xdg_toplevel_destroy(box.toplevel);
    if (box.xdgSurface != nullptr) xdg_surface_destroy(box.xdgSurface);
    if (box.surface != nullptr) {
        ForgetSurfaceInput(box.surface);
        wl_surface_destroy(box.surface);
    }
    if (box.buffer != nullptr) wl_buffer_destroy(box.buffer);
    if (box.pixels != nullptr) munmap(box.pixels, box.bytes);
    wl_display_flush(W().display);
}

MessageBox* BoxOf(wl_surface* surface) {
    if (surface == nullptr) return nullptr;
    for (MessageBox* box : W().boxes)
        if (box->surface == surface) return box;
    return nullptr;
}

bool InsideOk(const MessageBox& box, int x, int y) {
    return x >= box.okX && y >= box.okY && x < box.okX + kButtonWidth && y < box.okY + kButtonHeight;
}

}  // namespace

bool IsBoxSurface(wl_surface* surface) { return BoxOf(surface) != nullptr; }

bool BoxKey(wl_surface* surface, uint32_t key) {
    MessageBox* box = BoxOf(surface);
    if (box == nullptr) return false;
    if (key == KEY_ENTER || key == KEY_KPENTER || key == KEY_ESC || key == KEY_SPACE) box->done = true;
    return true;
}

bool BoxButton(wl_surface* surface, bool press, int x, int y) {
    MessageBox* box = BoxOf(surface);
    if (box == nullptr) return false;
    const bool inside = InsideOk(*box, x, y);
    if (press) {
        box->okPressed = inside;
    } else {
        if (box->okPressed && inside) box->done = true;
        box->okPressed = false;
    }
    return true;
}

bool BoxPointerMotion(wl_surface* surface, int, int) {
    if (!IsBoxSurface(surface)) return false;
    // The box shows the compositor's own pointer.
    return true;
}

int ShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // Standard error gets the message too: whoever started the program (an
    // idle daemon's log, a terminal) sees it even if nobody sees the box.
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    std::string why;
    if (!Connect(&why)) return IDOK;
    MessageBox box;
    box.caption = caption;
    box.lines = SplitLines(text);
    box.icon = type & kIconMask;
    Layout(box);
    if (W().shm == nullptr || !CreateBuffer(box) || !CreateBoxSurface(box)) {
        DestroyBox(box);
        return IDOK;
    }
    WaylandState& w = W();
    w.boxes.push_back(&box);
    if (w.boxes.size() == 1) LowerFullScreenSurface(true);
    if (owner != NULL) S().disabled.push_back(owner);
    const ModalOutcome outcome = RunModalLoop(&box.done);
    w.boxes.erase(std::find(w.boxes.begin(), w.boxes.end(), &box));
    if (w.boxes.empty()) LowerFullScreenSurface(false);
    if (owner != NULL) {
        std::vector<HWND>& disabled = S().disabled;
        auto it = std::find(disabled.begin(), disabled.end(), owner);
        if (it != disabled.end()) disabled.erase(it);
    }
    DestroyBox(box);
    if (outcome.quit) PostQuitMessage(outcome.quitCode);
    return IDOK;
}

}  // namespace wl
