// The Wayland driver's connection to the compositor: opened from
// $WAYLAND_DISPLAY, its globals bound (compositor, shm, seat, layer shell,
// xdg-shell, outputs, their power modes), and watched by the queue's wait as
// one of its sources.
// A compositor that goes away ends the run, as a lost X server does.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WaylandInternal.h"
#include "WaylandPump.h"

namespace wl {

namespace {

// The versions this driver is written against; a compositor offering less
// still works with what it offers.
// Version 6 brings the surface's preferred buffer scale; the client library
// knows it from 1.22 on (Debian 12's is older).
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
const uint32_t kCompositorVersion = 6;
#else
// The version 4 interface already has buffer-coordinate damage; only the preferred scale event is
// lost with the older library.
const uint32_t kCompositorVersion = 4;
#endif
const uint32_t kLayerShellVersion = 4;
// Version 2 brings the scale; a later one the name (WaylandOutputName.h).
const uint32_t kOutputVersion = common::OutputVersionWithName(2);
// Version 2 adds the name and description events to xdg_output, which is why the listener below
// fills those entries.
const uint32_t kOutputManagerVersion = 2;

// The pong must carry the ping's own serial; a compositor that gets no answer may treat the window
// as hung.
void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {.ping = OnPing};

// Events of no interest still get an empty handler: libwayland aborts the process when an event
// arrives for a null listener entry.
void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}
// An output may announce several modes, and only the one flagged current is kept. The size is in
// hardware pixels, before scale and rotation.
void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    Output* o = static_cast<Output*>(data);
    o->modeWidth = width;
    o->modeHeight = height;
}
// The done event closes a batch of property events, so the change is followed once, after the new
// mode and scale are both stored.
void OnOutputDone(void*, wl_output*) { FollowOutputChange(); }
void OnOutputScale(void* data, wl_output*, int32_t factor) {
    // A factor of 2 is stored as 2, while 0 or a negative one becomes 1, so the stored scale is at
    // least 1.
    static_cast<Output*>(data)->scale = factor > 0 ? factor : 1;
}
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
void OnOutputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->outputName.FromOutput(name); }
void OnOutputDescription(void*, wl_output*, const char*) {}
#endif
const wl_output_listener kOutputListener = {
    .geometry = OnOutputGeometry,
    .mode = OnOutputMode,
    .done = OnOutputDone,
    .scale = OnOutputScale,
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    .name = OnOutputName,
    .description = OnOutputDescription,
#endif
};

void OnLogicalPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
// The size in the compositor's own coordinates, after scaling: an output in a 3840x2160 mode at
// scale 1.5 typically reports 2560x1440 here.
void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    Output* o = static_cast<Output*>(data);
    o->logicalWidth = width;
    o->logicalHeight = height;
}
void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputName(void* data, zxdg_output_v1*, const char* name) {
    static_cast<Output*>(data)->outputName.FromXdgOutput(name);
}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position = OnLogicalPosition,
    .logical_size = OnLogicalSize,
    .done = OnXdgOutputDone,
    .name = OnXdgOutputName,
    .description = OnXdgOutputDescription,
};

// Called from both sides, when an output appears and when the manager does, because the registry
// may announce them in either order. The check on xdgOutput keeps it to one object per output.
void WatchLogicalSize(Output& o) {
    WaylandState& w = W();
    if (w.outputManager == nullptr || o.xdgOutput != nullptr) return;
    o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(w.outputManager, o.output);
    zxdg_output_v1_add_listener(o.xdgOutput, &kXdgOutputListener, &o);
}

using common::Bind;

// Runs for each global during the first roundtrip in Connect, and again later when one appears,
// such as a newly plugged monitor. Interfaces not listed here are ignored. The numeric name
// identifies the global for binding and for its removal.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    WaylandState& w = W();
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        w.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version,
                                           kCompositorVersion);
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        w.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0) {
        if (w.seat == nullptr) BindSeat(registry, name, version);  // one seat: the user's
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        w.layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface,
                                                 version, kLayerShellVersion);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(w.wmBase, &kWmBaseListener, nullptr);
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        w.outputManager = Bind<zxdg_output_manager_v1>(
            registry, name, &zxdg_output_manager_v1_interface, version, kOutputManagerVersion);
        // Outputs announced before the manager could not be watched at the time and are caught up
        // here.
        for (auto& o : w.outputs) WatchLogicalSize(*o);
    } else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
        w.fractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (strcmp(interface, wp_viewporter_interface.name) == 0) {
        w.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (strcmp(interface, zwlr_output_power_manager_v1_interface.name) == 0) {
        BindOutputPower(registry, name, version);
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        // Allocated on its own because its address becomes the listeners' data: growing the vector
        // moves the unique_ptr, not the Output it points to.
        auto o = std::make_unique<Output>();
        o->name = name;
        o->output = Bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion);
        wl_output_add_listener(o->output, &kOutputListener, o.get());
        WatchLogicalSize(*o);
        w.outputs.push_back(std::move(o));
    }
}

// Only outputs are followed when they go; the removal of another global matches no entry and
// changes nothing. The entry itself stays in the list with name 0, which OutputNamed skips and
// OutputOf still finds.
void OnGlobalRemove(void*, wl_registry*, uint32_t name) {
    auto& outputs = W().outputs;
    for (auto it = outputs.begin(); it != outputs.end(); ++it) {
        if ((*it)->name != name) continue;
        // Surfaces may still name it in their enter events: the proxy stays.
        (*it)->name = 0;
        ForgetOutput((*it)->output);
        return;
    }
}
const wl_registry_listener kRegistryListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

// Asked for through a function because the display can close while the wait source stays
// registered; -1 then stands for no descriptor.
int ConnectionDescriptor() {
    wl_display* d = W().display;
    return d != nullptr ? wl_display_get_fd(d) : -1;
}

// Sends every request written so far. A full socket (the compositor reads
// slower than we write) is waited on until it takes more: a request dropped
// would leave a surface without its buffer or configure acknowledgement.
void Flush(wl_display* d) {
    while (wl_display_flush(d) < 0) {
        // EAGAIN means the socket is full; another error means that the connection is lost.
        if (errno != EAGAIN) EndRun();
        pollfd pfd = {wl_display_get_fd(d), POLLOUT, 0};
        // A signal may interrupt the poll. revents is then still 0 from the initialiser, so the
        // loop simply tries the flush again.
        if (poll(&pfd, 1, -1) < 0 && errno != EINTR) EndRun();
        if (pfd.revents & (POLLERR | POLLHUP)) EndRun();
    }
}

// Reads whatever has arrived without blocking, then runs the handlers.
void ReadAndDispatch() {
    wl_display* d = W().display;
    if (d == nullptr) return;
    // Failure here means the connection is gone or a protocol error was raised, and neither can be
    // recovered from.
    if (!common::ReadAndDispatch(d)) EndRun();
    DestroyClosedWindows();
    // Handlers and window destruction write requests of their own, such as the pong; they are sent
    // now and not left for the next wait.
    Flush(d);
}

// Requests go out before the wait; events already read are handled first.
bool FlushBeforeWait() {
    wl_display* d = W().display;
    if (d == nullptr) return true;
    // A nonzero result means events are already queued in memory. The socket may stay silent about
    // those, so waiting on the descriptor could sleep with work pending; false reports that.
    if (wl_display_prepare_read(d) != 0) return false;
    // The prepared read served only as a check, since ReadAndDispatch does the reading. Left
    // uncancelled, it would hold up other threads that read from this display.
    wl_display_cancel_read(d);
    Flush(d);
    return true;
}

// Every proxy of ours goes with the connection: disconnecting alone would
// leave their memory behind.
void DestroyGlobals() {
    // Objects go before the globals they came from: input devices before the seat, xdg outputs
    // before their manager, and the registry last.
    WaylandState& w = W();
    if (w.keyboard != nullptr) wl_keyboard_destroy(w.keyboard);
    if (w.pointer != nullptr) wl_pointer_destroy(w.pointer);
    if (w.touch != nullptr) wl_touch_destroy(w.touch);
    w.keyboard = nullptr;
    w.pointer = nullptr;
    w.touch = nullptr;
    ForgetOutputPower();
    for (auto& o : w.outputs) {
        if (o->xdgOutput != nullptr) zxdg_output_v1_destroy(o->xdgOutput);
        // This includes outputs already unplugged, whose proxies OnGlobalRemove kept.
        wl_output_destroy(o->output);
    }
    // The Output objects are freed only after their proxies, whose listeners hold pointers to
    // them.
    w.outputs.clear();
    if (w.outputManager != nullptr) zxdg_output_manager_v1_destroy(w.outputManager);
    if (w.fractionalScaleManager != nullptr) wp_fractional_scale_manager_v1_destroy(w.fractionalScaleManager);
    if (w.viewporter != nullptr) wp_viewporter_destroy(w.viewporter);
    if (w.wmBase != nullptr) xdg_wm_base_destroy(w.wmBase);
    if (w.layerShell != nullptr) zwlr_layer_shell_v1_destroy(w.layerShell);
    if (w.seat != nullptr) wl_seat_destroy(w.seat);
    if (w.shm != nullptr) wl_shm_destroy(w.shm);
    if (w.compositor != nullptr) wl_compositor_destroy(w.compositor);
    if (w.registry != nullptr) wl_registry_destroy(w.registry);
    // The pointers are cleared because other code tests them: OnGlobal binds a seat only while it
    // is null, and WatchLogicalSize would otherwise use a destroyed manager after a new Connect.
    w.outputManager = nullptr;
    w.fractionalScaleManager = nullptr;
    w.viewporter = nullptr;
    w.wmBase = nullptr;
    w.layerShell = nullptr;
    w.seat = nullptr;
    w.shm = nullptr;
    w.compositor = nullptr;
    w.registry = nullptr;
}

}  // namespace

WaylandState& W() {
    static WaylandState state;
    return state;
}

// Tears down from the top: EGL, then the windows, then the globals, and the display last, since
// each still needs the connection. A second call finds no display and returns.
void Disconnect() {
    WaylandState& w = W();
    if (w.display == nullptr) return;
    ReleaseEgl();
    // The handles are copied first so that the loop does not walk the surface map while windows
    // are being destroyed.
    std::vector<HWND> windows;
    for (auto& entry : w.surfaces) windows.push_back(entry.first);
    for (HWND hwnd : windows) DestroyNativeWindow(hwnd);
    DestroyGlobals();
    // One attempt to send the last destroy requests; unlike Flush it neither waits on a full
    // socket nor ends the run.
    wl_display_flush(w.display);
    wl_display_disconnect(w.display);
    w.display = nullptr;
}

// Can be called repeatedly: an open connection returns true at once, and a failed attempt is
// remembered and not retried. The reason is written only by the call that made the attempt, and
// only if why is not null.
bool Connect(std::string* why) {
    WaylandState& w = W();
    if (w.display != nullptr) return true;
    if (w.connectFailed) return false;
    // With a null name the library reads WAYLAND_DISPLAY itself and falls back to wayland-0 when
    // it is unset; the message below then shows an empty name.
    w.display = wl_display_connect(nullptr);
    if (w.display == nullptr) {
        w.connectFailed = true;
        const char* name = getenv("WAYLAND_DISPLAY");
        if (why != nullptr)
            *why = std::string("cannot connect to Wayland display \"") + (name ? name : "") +
                   "\": " + strerror(errno);
        return false;
    }
    w.registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(w.registry, &kRegistryListener, nullptr);
    // The globals, then what they announce (output modes and scales, the seat).
    if (wl_display_roundtrip(w.display) < 0 || wl_display_roundtrip(w.display) < 0 ||
        w.compositor == nullptr || (w.layerShell == nullptr && w.wmBase == nullptr)) {
        if (why != nullptr)
            *why = w.compositor == nullptr ? "the Wayland compositor offers no wl_compositor"
                                           : "the Wayland compositor offers neither "
                                             "zwlr_layer_shell_v1 nor xdg_wm_base";
        wl_display_disconnect(w.display);
        w.display = nullptr;
        w.connectFailed = true;
        return false;
    }
    // Registered only once the required globals are known to exist. FlushBeforeWait sends requests
    // before the queue sleeps, and ReadAndDispatch handles what arrives.
    WaitSource connection;
    connection.descriptor = ConnectionDescriptor;
    connection.service = ReadAndDispatch;
    connection.prepare = FlushBeforeWait;
    AddWaitSource(connection);
    WatchOutputPower();
    DisconnectAtExit(ThisDriver());
    return true;
}

// Blocks until the compositor has processed the requests sent so far. Event handlers run
// meanwhile, so outputs and other shared state may have changed on return.
void Roundtrip() {
    WaylandState& w = W();
    if (wl_display_roundtrip(w.display) < 0) EndRun();
}

// Finds a connected output by its name. The pointer outlives an unplug, because entries are freed
// only when the globals are destroyed.
Output* OutputNamed(const std::string& name) {
    for (auto& o : W().outputs)
        if (o->name != 0 && o->outputName.Get() == name) return o.get();
    return nullptr;
}

// Matches by proxy and does not check for removal, as a surface's enter event may still refer to
// an output that has gone.
Output* OutputOf(wl_output* output) {
    for (auto& o : W().outputs)
        if (o->output == output) return o.get();
    return nullptr;
}

}  // namespace wl
