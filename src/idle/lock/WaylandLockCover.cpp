// The Wayland cover: on each output a layer-shell surface of the overlay
// layer, anchored to all four edges, taking no keyboard and no pointer, with
// a black buffer of the size the compositor gives it. The saver's surfaces,
// made later on the same layer, stand above it.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <list>

#include "lock/LockCover.h"
#include "WaylandPump.h"
// The layer shell's generated header names a parameter `namespace`.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace idle {

namespace {

struct CoverSurface {
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_buffer* buffer = nullptr;
};

class WaylandLockCover : public LockCover {
public:
    explicit WaylandLockCover(wl_display* display) : m_display(display) {}
    ~WaylandLockCover() override {
        for (CoverSurface& s : m_surfaces) {
            if (s.layer != nullptr) zwlr_layer_surface_v1_destroy(s.layer);
            if (s.surface != nullptr) wl_surface_destroy(s.surface);
            if (s.buffer != nullptr) wl_buffer_destroy(s.buffer);
            wl_output_destroy(s.output);
        }
        // The shell's destroy request comes with version 3: sent on an older
        // binding it is a protocol error, which libwayland prints to the log.
        if (m_shell != nullptr && zwlr_layer_shell_v1_get_version(m_shell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(m_shell);
        else if (m_shell != nullptr)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_shell));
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
        if (m_compositor == nullptr || m_shm == nullptr || m_shell == nullptr) {
            *why = "the compositor offers no layer shell";
            return false;
        }
        for (CoverSurface& s : m_surfaces) Make(s);
        // The configures, then the buffers they sized: on screen before the saver's.
        if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0) {
            *why = "the compositor closed the connection";
            return false;
        }
        return true;
    }

private:
    void Make(CoverSurface& s) {
        s.shm = m_shm;
        s.surface = wl_compositor_create_surface(m_compositor);
        wl_region* none = wl_compositor_create_region(m_compositor);
        wl_surface_set_input_region(s.surface, none);
        wl_region_destroy(none);
        s.layer = zwlr_layer_shell_v1_get_layer_surface(m_shell, s.surface, s.output,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_TOP, "velomire-cover");
        zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, 0);
        zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
        wl_surface_commit(s.surface);
    }

    // A zero-filled buffer: black, as XRGB ignores the unused byte.
    static wl_buffer* BlackBuffer(wl_shm* shm, uint32_t width, uint32_t height) {
        const size_t size = (size_t)width * height * 4;
        const int fd = memfd_create("velomire-cover", MFD_CLOEXEC);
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
            self.m_shell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version,
                                                     ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION);
        else if (strcmp(interface, wl_output_interface.name) == 0)
            self.m_surfaces.emplace_back().output = Bind<wl_output>(registry, name, &wl_output_interface, version, 1);
    }
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
    static void OnConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                            uint32_t height) {
        CoverSurface& s = *static_cast<CoverSurface*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        if (s.buffer == nullptr && width > 0 && height > 0) s.buffer = BlackBuffer(s.shm, width, height);
        if (s.buffer != nullptr) {
            wl_surface_attach(s.surface, s.buffer, 0, 0);
            wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);
        }
        wl_surface_commit(s.surface);
    }
    static void OnClosed(void*, zwlr_layer_surface_v1*) {}

    static const wl_registry_listener kRegistryListener;
    static const zwlr_layer_surface_v1_listener kLayerListener;

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_shell = nullptr;
    std::list<CoverSurface> m_surfaces;  // a list: listeners hold their element's address
};

const wl_registry_listener WaylandLockCover::kRegistryListener = {OnGlobal, OnGlobalRemove};
const zwlr_layer_surface_v1_listener WaylandLockCover::kLayerListener = {OnConfigure, OnClosed};

}  // namespace

std::unique_ptr<LockCover> ShowWaylandLockCover(wl_display* display, std::string* why) {
    auto cover = std::make_unique<WaylandLockCover>(display);
    if (!cover->Show(why)) return nullptr;
    return cover;
}

}  // namespace idle
