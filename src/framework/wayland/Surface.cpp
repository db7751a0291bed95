// The surfaces behind our windows. A full-screen window becomes an overlay
// layer surface covering one whole output (where the compositor offers the
// layer shell) or else a full-screen xdg-shell toplevel; the compositor
// picks the output (a companion names its own) and gives the size in its
// configure event. The buffer follows that output's scale, whole or
// fractional (then drawn at the exact pixel size and mapped onto the logical
// size by a viewport), so the window's client size is in buffer pixels.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CoveredOutput.h"
#include "NewSize.h"
#include "MessageOutput.h"
#include "WaylandInternal.h"

namespace wl {

namespace {

// The scale the compositor gives the surface now, in 120ths: the fractional
// one it prefers where the surface can show it, else the whole one it
// prefers, else the largest of the outputs the surface is on; 0 while it has
// given none.
int GivenScale(const Surface& s) {
    if (s.viewport != nullptr && s.preferredFractionalScale > 0) return s.preferredFractionalScale;
    if (s.preferredScale > 0) return s.preferredScale;
    int largest = 0;
    for (wl_output* output : s.entered)
        if (Output* o = OutputOf(output)) largest = std::max(largest, o->scale * kWholeScale);
    return largest;
}

// The scale a fresh start found its surface's output at, in 120ths, for the
// new image's first frame (set just before the exec, read by the next start).
const char kScaleAtStart[] = "VELOMIRE_WAYLAND_SCALE";

int ScaleFoundAtStart() {
    const char* value = getenv(kScaleAtStart);
    const int scale = value != nullptr ? atoi(value) : 0;
    return scale > 0 ? scale : 0;
}

// NOTE: the drawing's viewport is fixed by its first frame, so a surface that
// is shown and given a new size or scale starts the program afresh
// (NewSize.h), as a daemon's window of a new size does: the new image's
// surface is configured at the new size and draws for it from its first
// frame, centred as at any start. A surface enters its output only once it
// shows a frame, so the first frame's scale may be a guess (ScaleForSize);
// a wrong guess is corrected the same way, the new image told the scale
// found. Nothing is decided at once: the compositor's events of one change
// come one by one (the output's whole scale, then the surface's fractional
// one), and only what stands once they have settled counts.
void Follow(Surface& s) {
    if (!s.shown) return;
    const int given = GivenScale(s);
    const bool changed = s.logicalWidth != s.shownWidth || s.logicalHeight != s.shownHeight ||
                         (given > 0 && given != s.scale120);
    if (changed && given > 0) setenv(kScaleAtStart, std::to_string(given).c_str(), 1);
    NewSizeGiven(changed);
}

void OnEnter(void* data, wl_surface*, wl_output* output) {
    Surface* s = static_cast<Surface*>(data);
    s->entered.insert(output);
    const WindowState* st = StateOf(s->hwnd);
    if (st != nullptr && st->popup)
        if (const Output* o = OutputOf(output)) OutputCovered(common::DisplaySystem::Wayland, o->outputName.Get());
    Follow(*s);
}
void OnLeave(void* data, wl_surface*, wl_output* output) {
    Surface* s = static_cast<Surface*>(data);
    s->entered.erase(output);
    s->leftLast = output;
}
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
void OnPreferredScale(void* data, wl_surface*, int32_t factor) {
    Surface* s = static_cast<Surface*>(data);
    s->preferredScale = (factor > 0 ? factor : 1) * kWholeScale;
    Follow(*s);
}
void OnPreferredTransform(void*, wl_surface*, uint32_t) {}
#endif
const wl_surface_listener kSurfaceListener = {
    .enter = OnEnter,
    .leave = OnLeave,
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
    .preferred_buffer_scale = OnPreferredScale,
    .preferred_buffer_transform = OnPreferredTransform,
#endif
};

void OnFractionalScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    Surface* s = static_cast<Surface*>(data);
    s->preferredFractionalScale = (int)scale;
    Follow(*s);
}
const wp_fractional_scale_v1_listener kFractionalScaleListener = {.preferred_scale = OnFractionalScale};

// Where the compositor offers fractional scales, the buffer is drawn at the
// output's exact pixel size and the viewport maps it onto the logical size.
void FollowFractionalScale(Surface& s) {
    WaylandState& w = W();
    if (w.fractionalScaleManager == nullptr || w.viewporter == nullptr) return;
    s.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(w.fractionalScaleManager, s.surface);
    wp_fractional_scale_v1_add_listener(s.fractionalScale, &kFractionalScaleListener, &s);
    s.viewport = wp_viewporter_get_viewport(w.viewporter, s.surface);
}

const char kNamespace[] = "velomire";
// How many round trips a new surface may take to be configured.
const int kConfigurePatience = 50;

// A configure is answered by the next frame's commit, which acknowledges it.
// NOTE: a compositor may keep back the last frame's callback until that
// answer comes (mutter does, for a new window's first changes of state), so
// a configure lets the next frame come whether or not the last was shown.
void AnswerConfigure(Surface& s) { HoldTimersOf(s.hwnd, kHoldFramePending, false); }

void OnLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                      uint32_t height) {
    Surface* s = static_cast<Surface*>(data);
    s->pendingSerial = serial;
    s->ackPending = true;
    if (width > 0 && height > 0) {
        s->logicalWidth = (int)width;
        s->logicalHeight = (int)height;
    }
    s->configured = true;
    AnswerConfigure(*s);
    Follow(*s);
}
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Surface*>(data)->closed = true; }
const zwlr_layer_surface_v1_listener kLayerListener = {
    .configure = OnLayerConfigure,
    .closed = OnLayerClosed,
};

void OnXdgSurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    Surface* s = static_cast<Surface*>(data);
    s->pendingSerial = serial;
    s->ackPending = true;
    s->configured = true;
    AnswerConfigure(*s);
}
const xdg_surface_listener kXdgSurfaceListener = {.configure = OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    Surface* s = static_cast<Surface*>(data);
    if (width > 0 && height > 0) {
        s->logicalWidth = width;
        s->logicalHeight = height;
    }
    Follow(*s);
}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Surface*>(data)->closed = true; }
const xdg_toplevel_listener kToplevelListener = {
    .configure = OnToplevelConfigure,
    .close = OnToplevelClose,
};

// The scale, in 120ths, of the output the compositor gave the surface: the
// one whose logical size it was configured to (the surface enters an output
// only once it shows a buffer, too late for the first frame's size);
// otherwise the largest, so the picture is never blurred. Where the surface
// can show a fractional scale, an output's mode and logical size tell it
// exactly (its whole scale is the fraction rounded up).
int ScaleForSize(int logicalWidth, int logicalHeight, bool fractional) {
    int largest = kWholeScale;
    for (const auto& o : W().outputs) {
        if (o->name == 0) continue;
        int scale = o->scale * kWholeScale;
        if (fractional && o->logicalWidth > 0 && o->modeWidth > 0) {
            // A turned output reports its mode unturned.
            const bool turned = (o->modeWidth > o->modeHeight) != (o->logicalWidth > o->logicalHeight);
            const int pixels = turned ? o->modeHeight : o->modeWidth;
            scale = (pixels * kWholeScale + o->logicalWidth / 2) / o->logicalWidth;
        }
        largest = std::max(largest, scale);
        const int w = o->logicalWidth > 0 ? o->logicalWidth : o->modeWidth / o->scale;
        const int h = o->logicalHeight > 0 ? o->logicalHeight : o->modeHeight / o->scale;
        if (w == logicalWidth && h == logicalHeight) return scale;
    }
    return largest;
}

// Buffer pixels for a logical length at a scale in 120ths, rounded half away
// from zero as the fractional-scale protocol asks.
int BufferPixels(int logical, int scale120) { return (logical * scale120 + kWholeScale / 2) / kWholeScale; }

// A size for a toplevel the compositor left to us: the first output's.
void FallbackSize(Surface& s, int width, int height) {
    if (s.logicalWidth > 0 && s.logicalHeight > 0) return;
    for (const auto& o : W().outputs) {
        if (o->name == 0 || o->modeWidth <= 0) continue;
        s.logicalWidth = o->logicalWidth > 0 ? o->logicalWidth : o->modeWidth / o->scale;
        s.logicalHeight = o->logicalHeight > 0 ? o->logicalHeight : o->modeHeight / o->scale;
        return;
    }
    s.logicalWidth = width > 0 ? width : 640;
    s.logicalHeight = height > 0 ? height : 480;
}

void MakeOpaque(wl_surface* surface) {
    wl_region* region = wl_compositor_create_region(W().compositor);
    wl_region_add(region, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(surface, region);
    wl_region_destroy(region);
}

// The compositor's pick, or the output the run was told.
wl_output* FullScreenOutput() {
    if (NamedOutput().empty()) return nullptr;
    if (const Output* o = OutputNamed(NamedOutput())) return o->output;
    NamedOutputMissing("no output named " + NamedOutput());
}

void GiveFullScreenRole(Surface& s) {
    WaylandState& w = W();
    wl_output* output = FullScreenOutput();
    if (w.layerShell != nullptr) {
        s.layer = zwlr_layer_shell_v1_get_layer_surface(w.layerShell, s.surface, output,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kNamespace);
        zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
        zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(s.layer, 0, 0);  // the whole output
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);  // over panels too
        // A run on a named output leaves the keyboard to the saver; the pointer over it
        // still ends it.
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            s.layer, TakesInput() ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                 : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        return;
    }
    s.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, s.surface);
    xdg_surface_add_listener(s.xdgSurface, &kXdgSurfaceListener, &s);
    s.toplevel = xdg_surface_get_toplevel(s.xdgSurface);
    xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
    xdg_toplevel_set_app_id(s.toplevel, kNamespace);
    xdg_toplevel_set_fullscreen(s.toplevel, output);
}

void GiveToplevelRole(Surface& s, const char* title) {
    WaylandState& w = W();
    if (w.wmBase == nullptr) return;
    s.xdgSurface = xdg_wm_base_get_xdg_surface(w.wmBase, s.surface);
    xdg_surface_add_listener(s.xdgSurface, &kXdgSurfaceListener, &s);
    s.toplevel = xdg_surface_get_toplevel(s.xdgSurface);
    xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
    xdg_toplevel_set_app_id(s.toplevel, kNamespace);
    if (title != nullptr && *title != '\0') xdg_toplevel_set_title(s.toplevel, title);
}

}  // namespace

Surface* SurfaceOf(HWND hwnd) {
    auto& surfaces = W().surfaces;
    auto it = surfaces.find(hwnd);
    return it == surfaces.end() ? nullptr : it->second.get();
}

Surface* SurfaceOf(wl_surface* surface) {
    if (surface == nullptr) return nullptr;
    for (auto& entry : W().surfaces)
        if (entry.second->surface == surface) return entry.second.get();
    return nullptr;
}

HWND CreateNativeWindow(const NativeWindowRequest& r) {
    WaylandState& w = W();
    // A child window lives inside another client's window: only X has those.
    if (r.child) return NULL;
    auto s = std::make_unique<Surface>();
    s->hwnd = (HWND)w.nextHandle++;
    s->surface = wl_compositor_create_surface(w.compositor);
    if (s->surface == nullptr) return NULL;
    wl_surface_add_listener(s->surface, &kSurfaceListener, s.get());
    MakeOpaque(s->surface);
    if (r.popup) FollowFractionalScale(*s);
    if (r.popup)
        GiveFullScreenRole(*s);
    else
        GiveToplevelRole(*s, r.name);
    if (s->layer == nullptr && s->toplevel == nullptr) {
        wl_surface_destroy(s->surface);
        return NULL;
    }
    s->logicalWidth = r.popup ? 0 : r.width;
    s->logicalHeight = r.popup ? 0 : r.height;
    const HWND hwnd = s->hwnd;
    w.surfaces[hwnd] = std::move(s);
    return hwnd;
}

void ShowNativeWindow(HWND hwnd) {
    Surface* s = SurfaceOf(hwnd);
    WindowState* st = StateOf(hwnd);
    if (s == nullptr || st == nullptr) return;
    // The first commit, without a buffer, asks for the configure that gives
    // the size; the first frame's buffer then maps the surface.
    wl_surface_commit(s->surface);
    for (int i = 0; i < kConfigurePatience && !s->configured && !s->closed; ++i) {
        Roundtrip();
        s = SurfaceOf(hwnd);
        if (s == nullptr) return;
    }
    FallbackSize(*s, st->width, st->height);
    const bool fractional = s->viewport != nullptr;
    const int given = GivenScale(*s), found = ScaleFoundAtStart();
    int scale = given > 0 ? given : found > 0 ? found : ScaleForSize(s->logicalWidth, s->logicalHeight, fractional);
    // Without a viewport the buffer's scale is a whole number.
    if (!fractional) scale = std::max(1, (scale + kWholeScale - 1) / kWholeScale) * kWholeScale;
    s->scale120 = scale;
    s->shown = true;
    s->shownWidth = s->logicalWidth;
    s->shownHeight = s->logicalHeight;

    if (fractional)
        wp_viewport_set_destination(s->viewport, s->logicalWidth, s->logicalHeight);
    else
        wl_surface_set_buffer_scale(s->surface, scale / kWholeScale);
    const int width = BufferPixels(s->logicalWidth, scale), height = BufferPixels(s->logicalHeight, scale);
    if (st->popup) SetGrabWindow(hwnd);  // it takes keyboard and pointer itself
    InputResized(hwnd, width, height);
}

void AckConfigure(Surface& s) {
    if (!s.ackPending) return;
    s.ackPending = false;
    if (s.layer != nullptr) zwlr_layer_surface_v1_ack_configure(s.layer, s.pendingSerial);
    if (s.xdgSurface != nullptr) xdg_surface_ack_configure(s.xdgSurface, s.pendingSerial);
}

namespace {

void OnFrameShown(void* data, wl_callback* callback, uint32_t) {
    Surface* s = static_cast<Surface*>(data);
    wl_callback_destroy(callback);
    s->frameShown = nullptr;
    if (s->firstFrameOnScreen == Clock::time_point()) s->firstFrameOnScreen = Clock::now();
    HoldTimersOf(s->hwnd, kHoldFramePending, false);
}

const wl_callback_listener kFrameShownListener = {.done = OnFrameShown};

}  // namespace

// The compositor answers a frame callback once it has shown the commit that
// asked for it, and never while the surface is unseen (its output powered
// off, locked, or the surface hidden). Holding the window's timers until the
// answer comes means a saver nobody sees draws nothing, and one that is seen
// draws no faster than the compositor shows; the answer releases the timer
// at once.
void AwaitFrameShown(Surface& s) {
    if (s.frameShown == nullptr) {  // else the earlier request answers for this frame too
        s.frameShown = wl_surface_frame(s.surface);
        wl_callback_add_listener(s.frameShown, &kFrameShownListener, &s);
    }
    HoldTimersOf(s.hwnd, kHoldFramePending, true);
}


void DestroyNativeWindow(HWND hwnd) {
    WaylandState& w = W();
    auto it = w.surfaces.find(hwnd);
    if (it == w.surfaces.end()) return;
    Surface& s = *it->second;
    ForgetSurfaceInput(s.surface);
    if (s.frameShown != nullptr) wl_callback_destroy(s.frameShown);
    if (s.viewport != nullptr) wp_viewport_destroy(s.viewport);
    if (s.fractionalScale != nullptr) wp_fractional_scale_v1_destroy(s.fractionalScale);
    if (s.eglSurface != EGL_NO_SURFACE) eglDestroySurface(w.egl, s.eglSurface);
    if (s.eglWindow != nullptr) wl_egl_window_destroy(s.eglWindow);
    if (s.layer != nullptr) zwlr_layer_surface_v1_destroy(s.layer);
    if (s.toplevel != nullptr) xdg_toplevel_destroy(s.toplevel);
    if (s.xdgSurface != nullptr) xdg_surface_destroy(s.xdgSurface);
    wl_surface_destroy(s.surface);
    w.surfaces.erase(it);
    wl_display_flush(w.display);
}

void FollowOutputChange() {
    for (auto& entry : W().surfaces) Follow(*entry.second);
}

// NOTE: the layer shell has the compositor close a layer surface whose
// output goes, but sway (1.10) only sends the leave; a full-screen toplevel
// is left on no output either way. The saver's own output gone, its run ends.
void ForgetOutput(wl_output* output) {
    for (auto& entry : W().surfaces) {
        Surface& s = *entry.second;
        const bool wasOn = s.entered.erase(output) > 0 || s.leftLast == output;
        if (s.leftLast == output) s.leftLast = nullptr;
        if (wasOn && s.entered.empty() && StateOf(s.hwnd) != nullptr && StateOf(s.hwnd)->popup) s.closed = true;
    }
}

void DestroyClosedWindows() {
    std::vector<HWND> closed;
    for (auto& entry : W().surfaces)
        if (entry.second->closed) closed.push_back(entry.first);
    for (HWND hwnd : closed) {
        if (StateOf(hwnd) != nullptr && !StateOf(hwnd)->destroying)
            DestroyWindowTree(hwnd, true);
        else if (Surface* s = SurfaceOf(hwnd))
            s->closed = false;
    }
}

}  // namespace wl
