// The Wayland cover: on each output a black surface of the size the
// compositor gives it, taking no pointer. With the layer shell (wlroots) it
// is a top-layer surface anchored to all four edges that takes no keyboard,
// under the saver's overlay surfaces; without it (mutter, GNOME Shell) an
// xdg toplevel made fullscreen on its output, under the saver's later ones.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "lock/LockCover.h"
#include "WaylandPump.h"
#include "xdg-shell-client-protocol.h"
// The layer shell's generated header names a parameter `namespace`.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace idle {

namespace {

const char kCoverName[] = "velomire-cover";

struct CoverSurface {
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    int32_t width = 0, height = 0;  // the toplevel's, from its configure
    wl_buffer* buffer = nullptr;
};

class WaylandLockCover : public LockCover {
public:
    explicit WaylandLockCover(wl_display* display) : m_display(display) {}
    ~WaylandLockCover() override {
        for (CoverSurface& s : m_surfaces) {
            if (s.layer != nullptr) zwlr_layer_surface_v1_destroy(s.layer);
            if (s.toplevel != nullptr) xdg_toplevel_destroy(s.toplevel);
            if (s.xdg != nullptr) xdg_surface_destroy(s.xdg);
            if (s.surface != nullptr) wl_surface_destroy(s.surface);
            if (s.buffer != nullptr) wl_buffer_destroy(s.buffer);
            wl_output_destroy(s.output);
        }
        // The shell's destroy request comes with version 3: sent on an older
        // binding it is a protocol error, which libwayland prints to the log.
        if (m_layerShell != nullptr &&
            zwlr_layer_shell_v1_get_version(m_layerShell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(m_layerShell);
        else if (m_layerShell != nullptr)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_layerShell));
        if (m_wmBase != nullptr) xdg_wm_base_destroy(m_wmBase);
        if (m_shm != nullptr) wl_shm_destroy(m_shm);
        if (m_compositor != nullptr) wl_compositor_destroy(m_compositor);
        if (m_registry != nullptr) wl_registry_destroy(m_registry);
        wl_display_roundtrip(m_display);
        wl_display_disconnect(m_display);
    }

    bool Show(std::string* why) {
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &kRegistryListener, this);
        if (wl_display_roundtrip(m_display) < 0) {
            *why = "the compositor closed the connection";
            return false;
        }
        if (m_compositor == nullptr || m_shm == nullptr || (m_layerShell == nullptr && m_wmBase == nullptr)) {
            *why = "the compositor offers neither the layer shell nor xdg-shell";
            return false;
        }
        if (m_layerShell == nullptr) xdg_wm_base_add_listener(m_wmBase, &kWmBaseListener, nullptr);
        for (CoverSurface& s : m_surfaces) Make(s);
        // The configures, then the buffers they sized: on screen before the saver's.
        if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0) {
            *why = "the compositor closed the connection";
            return false;
        }
        return true;
    }

    // The toplevels' compositor pings the cover while it stands (mutter
    // calls a window that does not answer hung and offers to end it). A
    // connection that failed is polled no more: its hang-up would wake
    // every poll.
    int Descriptor() const override { return m_failed ? -1 : wl_display_get_fd(m_display); }
    void Flush() override {
        if (!m_failed) wl_display_flush(m_display);
    }
    void Pump() override {
        if (!m_failed) m_failed = !common::ReadAndDispatch(m_display);
    }

private:
    void Make(CoverSurface& s) {
        s.shm = m_shm;
        s.surface = wl_compositor_create_surface(m_compositor);
        wl_region* none = wl_compositor_create_region(m_compositor);
        wl_surface_set_input_region(s.surface, none);
        wl_region_destroy(none);
        if (m_layerShell != nullptr) MakeLayer(s);
        else MakeToplevel(s);
        wl_surface_commit(s.surface);
    }
    void MakeLayer(CoverSurface& s) {
        s.layer = zwlr_layer_shell_v1_get_layer_surface(m_layerShell, s.surface, s.output,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_TOP, kCoverName);
        zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, 0);
        zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
    }
    // A toplevel may get the keyboard when it maps; the saver, mapped after
    // it, takes it over, and the locker after the saver.
    void MakeToplevel(CoverSurface& s) {
        s.xdg = xdg_wm_base_get_xdg_surface(m_wmBase, s.surface);
        xdg_surface_add_listener(s.xdg, &kXdgSurfaceListener, &s);
        s.toplevel = xdg_surface_get_toplevel(s.xdg);
        xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
        xdg_toplevel_set_app_id(s.toplevel, kCoverName);
        xdg_toplevel_set_title(s.toplevel, kCoverName);
        xdg_toplevel_set_fullscreen(s.toplevel, s.output);
    }

    // After the configure is acked: a black buffer of the size it gave.
    static void Fill(CoverSurface& s, uint32_t width, uint32_t height) {
        if (s.buffer == nullptr && width > 0 && height > 0) s.buffer = BlackBuffer(s.shm, width, height);
        if (s.buffer != nullptr) {
            wl_surface_attach(s.surface, s.buffer, 0, 0);
            wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);
        }
        wl_surface_commit(s.surface);
    }

    // A zero-filled buffer: black, as XRGB ignores the unused byte.
    static wl_buffer* BlackBuffer(wl_shm* shm, uint32_t width, uint32_t height) {
        const size_t size = (size_t)width * height * 4;
        const int fd = memfd_create(kCoverName, MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
            if (fd >= 0) close(fd);
            return nullptr;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
        wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, (int32_t)width, (int32_t)height,
                                                      (int32_t)width * 4, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        return buffer;
    }

    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        WaylandLockCover& self = *static_cast<WaylandLockCover*>(data);
        using common::Bind;
        if (strcmp(interface, wl_compositor_interface.name) == 0)
            self.m_compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
        else if (strcmp(interface, wl_shm_interface.name) == 0)
            self.m_shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
        else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
            self.m_layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version,
                                                          ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION);
        else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
            self.m_wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        else if (strcmp(interface, wl_output_interface.name) == 0)
            self.m_surfaces.emplace_back().output = Bind<wl_output>(registry, name, &wl_output_interface, version, 1);
    }
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
    static void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                                 uint32_t height) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        Fill(*static_cast<CoverSurface*>(data), width, height);
    }
    static void OnLayerClosed(void*, zwlr_layer_surface_v1*) {}
    static void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
    // The toplevel's size comes first, then the surface's configure that ends the set.
    static void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        CoverSurface& s = *static_cast<CoverSurface*>(data);
        s.width = width;
        s.height = height;
    }
    static void OnToplevelClose(void*, xdg_toplevel*) {}
    static void OnXdgConfigure(void* data, xdg_surface* xdg, uint32_t serial) {
        CoverSurface& s = *static_cast<CoverSurface*>(data);
        xdg_surface_ack_configure(xdg, serial);
        Fill(s, (uint32_t)std::max(s.width, 0), (uint32_t)std::max(s.height, 0));
    }

    static const wl_registry_listener kRegistryListener;
    static const zwlr_layer_surface_v1_listener kLayerListener;
    static const xdg_wm_base_listener kWmBaseListener;
    static const xdg_surface_listener kXdgSurfaceListener;
    static const xdg_toplevel_listener kToplevelListener;

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    xdg_wm_base* m_wmBase = nullptr;
    bool m_failed = false;
    std::list<CoverSurface> m_surfaces;  // a list: listeners hold their element's address
};

const wl_registry_listener WaylandLockCover::kRegistryListener = {OnGlobal, OnGlobalRemove};
const zwlr_layer_surface_v1_listener WaylandLockCover::kLayerListener = {OnLayerConfigure, OnLayerClosed};
const xdg_wm_base_listener WaylandLockCover::kWmBaseListener = {OnPing};
const xdg_surface_listener WaylandLockCover::kXdgSurfaceListener = {OnXdgConfigure};
const xdg_toplevel_listener WaylandLockCover::kToplevelListener = {.configure = OnToplevelConfigure,
                                                                   .close = OnToplevelClose};

}  // namespace

std::unique_ptr<LockCover> ShowWaylandLockCover(wl_display* display, std::string* why) {
    auto cover = std::make_unique<WaylandLockCover>(display);
    if (!cover->Show(why)) return nullptr;
    return cover;
}

}  // namespace idle
