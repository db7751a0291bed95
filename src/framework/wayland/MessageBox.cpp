// The Wayland driver's message-box surface: an overlay layer surface above
// the saver, or an xdg-shell toplevel, drawn with cairo into a wl_shm buffer.
// Its layout, rules and nested loop are the layer's (MessageBox.h).
#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "WaylandInternal.h"

namespace wl {

struct MessageBox : BoxSurface {
    explicit MessageBox(MessageBoxModel& model) : box(model) {}
    ~MessageBox() override;
    MessageBoxModel& box;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    void* pixels = nullptr;
    size_t bytes = 0;
    bool configured = false;
    bool drawn = false;
    uint32_t serial = 0;
};

namespace {

using namespace layer::box;
const double kFontSize = 14;
const int kLineHeight = 18;

void SetColor(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void SetFont(cairo_t* cr) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
}

void Measure(MessageBoxModel& box) {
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
    LayOutBox(box, (int)std::ceil(textWidth), kLineHeight);
}

void DrawIcon(cairo_t* cr, const MessageBoxModel& box) {
    const double x = box.iconArea.x, y = box.iconArea.y;
    if (box.icon == BoxIcon::Exclamation) {
        for (const POINT& p : kTriangle) cairo_line_to(cr, x + p.x, y + p.y);
        cairo_close_path(cr);
        SetColor(cr, kWarning);
        cairo_fill_preserve(cr);
        SetColor(cr, kText);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        for (const BoxRect& r : {kMarkStroke, kMarkDot}) cairo_rectangle(cr, x + r.x, y + r.y, r.width, r.height);
        cairo_fill(cr);
    } else if (box.icon == BoxIcon::Stop) {
        cairo_arc(cr, x + kIconSize / 2.0, y + kIconSize / 2.0, kIconSize / 2.0, 0, 2 * M_PI);
        SetColor(cr, kStop);
        cairo_fill(cr);
        SetColor(cr, kStopCross);
        cairo_set_line_width(cr, kCrossWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (const auto& line : kCross) {
            cairo_move_to(cr, x + line[0].x, y + line[0].y);
            cairo_line_to(cr, x + line[1].x, y + line[1].y);
        }
        cairo_stroke(cr);
    }
}

void Paint(MessageBox& surface) {
    const MessageBoxModel& box = surface.box;
    const int stride = box.width * 4;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        (unsigned char*)surface.pixels, CAIRO_FORMAT_RGB24, box.width, box.height, stride);
    cairo_t* cr = cairo_create(target);
    SetColor(cr, kFace);
    cairo_paint(cr);
    DrawIcon(cr, box);
    SetFont(cr);
    SetColor(cr, kText);
    for (size_t i = 0; i < box.lines.size(); ++i) {
        cairo_move_to(cr, box.textX, box.textTop + kFontSize + (double)i * box.lineHeight);
        cairo_show_text(cr, box.lines[i].c_str());
    }
    const BoxRect& ok = box.ok;
    cairo_rectangle(cr, ok.x + 0.5, ok.y + 0.5, ok.width - 1, ok.height - 1);
    SetColor(cr, box.okPressed ? kButtonEdge : kButtonFace);
    cairo_fill_preserve(cr);
    SetColor(cr, kButtonEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "OK", &e);
    SetColor(cr, kText);
    const int shift = box.okPressed ? 1 : 0;
    cairo_move_to(cr, ok.x + (ok.width - e.x_advance) / 2 + shift, ok.y + (ok.height + e.height) / 2 + shift);
    cairo_show_text(cr, "OK");
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

bool CreateBuffer(MessageBox& box) {
    const int width = box.box.width, height = box.box.height;
    const int stride = width * 4;
    box.bytes = (size_t)stride * height;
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
    box.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return box.buffer != nullptr;
}

void Present(MessageBox& box) {
    Paint(box);
    wl_surface_attach(box.surface, box.buffer, 0, 0);
    wl_surface_damage(box.surface, 0, 0, box.box.width, box.box.height);
    wl_surface_commit(box.surface);
}

// Once configured, the box acknowledges and shows its picture.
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
    Present(box);
    box.drawn = true;
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
    MessageBox& box = *static_cast<MessageBox*>(data);
    box.serial = serial;
    box.configured = true;
    box.drawn = false;
    ShowPicture(box);
}
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<MessageBox*>(data)->box.done = true; }
const zwlr_layer_surface_v1_listener kLayerListener = {.configure = OnLayerConfigure, .closed = OnLayerClosed};

void OnXdgConfigure(void* data, xdg_surface*, uint32_t serial) {
    MessageBox& box = *static_cast<MessageBox*>(data);
    box.serial = serial;
    box.configured = true;
    box.drawn = false;
    ShowPicture(box);
}
const xdg_surface_listener kXdgSurfaceListener = {.configure = OnXdgConfigure};
void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<MessageBox*>(data)->box.done = true; }
const xdg_toplevel_listener kToplevelListener = {.configure = OnToplevelConfigure, .close = OnToplevelClose};

// The full-screen window the box must show above, if it is a layer or
// toplevel surface of ours.
Surface* FullScreenSurface() { return SurfaceOf(GrabWindow()); }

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
        zwlr_layer_surface_v1_set_size(box.layer, box.box.width, box.box.height);
    } else if (w.wmBase != nullptr) {
        box.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, box.surface);
        xdg_surface_add_listener(box.xdgSurface, &kXdgSurfaceListener, &box);
        box.toplevel = xdg_surface_get_toplevel(box.xdgSurface);
        xdg_toplevel_add_listener(box.toplevel, &kToplevelListener, &box);
        xdg_toplevel_set_title(box.toplevel, box.box.caption.c_str());
        xdg_toplevel_set_app_id(box.toplevel, "velomire");
        // A dialog of the full-screen window, so it is stacked above it.
        if (Surface* owner = FullScreenSurface(); owner != nullptr && owner->toplevel != nullptr)
            xdg_toplevel_set_parent(box.toplevel, owner->toplevel);
        xdg_toplevel_set_min_size(box.toplevel, box.box.width, box.box.height);
        xdg_toplevel_set_max_size(box.toplevel, box.box.width, box.box.height);
    } else {
        return false;
    }
    wl_surface_commit(box.surface);
    return true;
}

MessageBox* BoxOf(wl_surface* surface) {
    if (surface == nullptr) return nullptr;
    for (MessageBox* box : W().boxes)
        if (box->surface == surface) return box;
    return nullptr;
}

}  // namespace

MessageBox::~MessageBox() {
    WaylandState& w = W();
    auto it = std::find(w.boxes.begin(), w.boxes.end(), this);
    if (it != w.boxes.end()) {
        w.boxes.erase(it);
        if (w.boxes.empty()) LowerFullScreenSurface(false);
    }
    if (layer != nullptr) zwlr_layer_surface_v1_destroy(layer);
    if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
    if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
    if (surface != nullptr) {
        ForgetSurfaceInput(surface);
        wl_surface_destroy(surface);
    }
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (pixels != nullptr) munmap(pixels, bytes);
    wl_display_flush(w.display);
}

bool IsBoxSurface(wl_surface* surface) { return BoxOf(surface) != nullptr; }

bool BoxKey(wl_surface* surface, uint32_t key) {
    MessageBox* box = BoxOf(surface);
    if (box == nullptr) return false;
    OnBoxKey(box->box, VirtualKeyOf(key));
    return true;
}

bool BoxButton(wl_surface* surface, bool press, int x, int y) {
    MessageBox* box = BoxOf(surface);
    if (box == nullptr) return false;
    if (OnBoxButton(box->box, press, x, y) && box->drawn) Present(*box);
    return true;
}

bool BoxPointerMotion(wl_surface* surface, int, int) {
    if (!IsBoxSurface(surface)) return false;
    // The box shows the compositor's own pointer.
    return true;
}

std::unique_ptr<BoxSurface> OpenMessageBox(MessageBoxModel& model) {
    // Standard error gets the message too: whoever started the program (an
    // idle daemon's log, a terminal) sees it even if nobody sees the box.
    WriteBoxToStandardError(model);
    if (!Connect(nullptr)) return nullptr;
    Measure(model);
    auto box = std::make_unique<MessageBox>(model);
    if (W().shm == nullptr || !CreateBuffer(*box) || !CreateBoxSurface(*box)) return nullptr;
    WaylandState& w = W();
    w.boxes.push_back(box.get());
    if (w.boxes.size() == 1) LowerFullScreenSurface(true);
    return box;
}

}  // namespace wl
