// A Wayland compositor's outputs by name: each wl_output global, named as
// the saver names it (WaylandOutputName.h), until its global is removed.
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "outputs/OutputList.h"
#include "WaylandOutputName.h"
#include "WaylandPump.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace idle {

namespace {

// Keeps a live list of the compositor's outputs, fed by registry events. Each announced wl_output
// gets an entry, and its name arrives later through an xdg-output object or, where the headers
// have it, the wl_output name event. Open makes the first two round trips; after that PrepareWait,
// Dispatch and Sync keep the connection moving, and Names reads whatever the callbacks have
// stored. The connect functions at the end pick the display system and hand out the finished list.
const uint32_t kOutputVersion = common::OutputVersionWithName(1);

struct Output {
    uint32_t global = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    common::WaylandOutputName name;
};

class WaylandOutputs : public OutputList {
public:
    explicit WaylandOutputs(wl_display* display) : m_display(display) {}
    // The disconnect comes last: destroying the objects before it still needs the connection they
    // belong to.
    ~WaylandOutputs() override {
        for (Output& o : m_outputs) Release(o);
        if (m_manager != nullptr) zxdg_output_manager_v1_destroy(m_manager);
        if (m_registry != nullptr) wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }

    // One round trip is not enough: the binds are made by OnGlobal while the first is being
    // dispatched, so they go out after its sync request and their events are only certain to be
    // read by the second.
    bool Open(std::string* why) {
        m_registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(m_registry, &kRegistryListener, this);
        // The globals, then the names their objects send.
        if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0) {
            *why = "the compositor closed the connection";
            return false;
        }
        return true;
    }

    int Descriptor() override { return wl_display_get_fd(m_display); }
    // Requests still in the client's buffer would get no answer while the watcher sleeps in poll,
    // so they are sent first. No deadline is needed, since output changes arrive as events on the
    // descriptor.
    int PrepareWait() override {
        wl_display_flush(m_display);
        return -1;
    }
    // The callbacks run here may queue binds and destroys of their own, hence the flush
    // afterwards.
    bool Dispatch() override { return common::ReadAndDispatch(m_display) && wl_display_flush(m_display) >= 0; }
    bool Sync() override { return wl_display_roundtrip(m_display) >= 0; }
    // An output whose name has not come yet is left out: with two entries and one still unnamed,
    // the result holds one name. The order is that of the announcements, as OnGlobal appends.
    std::vector<std::string> Names() override {
        std::vector<std::string> names;
        for (const Output& o : m_outputs)
            if (!o.name.Get().empty()) names.push_back(o.name.Get());
        return names;
    }

private:
    void Release(Output& o) {
        if (o.xdgOutput != nullptr) zxdg_output_v1_destroy(o.xdgOutput);
        wl_output_destroy(o.output);
    }
    // Called from both sides because the globals may come in either order. If an output is
    // announced before the manager, this returns at once and the loop in OnGlobal names it when
    // the manager arrives; the second test keeps an output from getting two xdg-output objects.
    void Name(Output& o) {
        if (m_manager == nullptr || o.xdgOutput != nullptr) return;
        o.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_manager, o.output);
        zxdg_output_v1_add_listener(o.xdgOutput, &kXdgOutputListener, &o);
    }

    static void OnGlobal(void* data, wl_registry* registry, uint32_t global, const char* interface,
                         uint32_t version) {
        WaylandOutputs* self = static_cast<WaylandOutputs*>(data);
        if (strcmp(interface, wl_output_interface.name) == 0) {
            // The entry goes into the list before any listener is added, since the listeners get
            // its address as their data.
            self->m_outputs.emplace_back();
            Output& o = self->m_outputs.back();
            o.global = global;
            o.output = common::Bind<wl_output>(registry, global, &wl_output_interface, version, kOutputVersion);
            wl_output_add_listener(o.output, &kOutputListener, &o);
            self->Name(o);
        } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            self->m_manager =
                common::Bind<zxdg_output_manager_v1>(registry, global, &zxdg_output_manager_v1_interface, version, 2);
            for (Output& o : self->m_outputs) self->Name(o);
        }
    }
    // Called for globals of every kind, so an id that matches no output is passed over. The
    // objects are released before the entry is erased because their listeners point into it, and
    // the return follows at once because the erase invalidates the iterator.
    static void OnGlobalRemove(void* data, wl_registry*, uint32_t global) {
        WaylandOutputs* self = static_cast<WaylandOutputs*>(data);
        for (auto it = self->m_outputs.begin(); it != self->m_outputs.end(); ++it) {
            if (it->global != global) continue;
            self->Release(*it);
            self->m_outputs.erase(it);
            return;
        }
    }
    // libwayland keeps the pointer to a listener table, not a copy, so the tables are static.
    static constexpr wl_registry_listener kRegistryListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

    static void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
        static_cast<Output*>(data)->name.FromXdgOutput(name);
    }
    // The empty handlers are needed: libwayland aborts when an event arrives for a null listener
    // slot.
    static void Ignore(void*, zxdg_output_v1*) {}
    static void IgnorePosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
    static void IgnoreText(void*, zxdg_output_v1*, const char*) {}
    static constexpr zxdg_output_v1_listener kXdgOutputListener = {.logical_position = IgnorePosition,
                                                                   .logical_size = IgnorePosition,
                                                                   .done = Ignore,
                                                                   .name = OnXdgName,
                                                                   .description = IgnoreText};

    static void IgnoreGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                               const char*, int32_t) {}
    static void IgnoreMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
    static void IgnoreDone(void*, wl_output*) {}
    static void IgnoreScale(void*, wl_output*, int32_t) {}
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    static void OnOutputName(void* data, wl_output*, const char* name) {
        static_cast<Output*>(data)->name.FromOutput(name);
    }
    static void IgnoreDescription(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {.geometry = IgnoreGeometry,
                                                           .mode = IgnoreMode,
                                                           .done = IgnoreDone,
                                                           .scale = IgnoreScale,
                                                           .name = OnOutputName,
                                                           .description = IgnoreDescription};
#else
    // Older headers have no name or description member in this struct; names then come through
    // xdg-output alone.
    static constexpr wl_output_listener kOutputListener = {
        .geometry = IgnoreGeometry, .mode = IgnoreMode, .done = IgnoreDone, .scale = IgnoreScale};
#endif

    wl_display* m_display;
    wl_registry* m_registry = nullptr;
    zxdg_output_manager_v1* m_manager = nullptr;
    std::list<Output> m_outputs;  // a list: listeners hold their element's address
};

}  // namespace

bool X11Forced() {
    const char* forced = getenv("VELOMIRE_BACKEND");
    return forced != nullptr && strcmp(forced, "x11") == 0;
}

// The variable is tested first because wl_display_connect(nullptr) falls back to "wayland-0" when
// it is unset, which could reach a display this session did not name. The caller owns the
// connection returned.
wl_display* ConnectSessionWayland(std::string* why) {
    const char* session = getenv("WAYLAND_DISPLAY");
    if (session == nullptr || *session == '\0') {
        *why = "WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) *why = std::string("cannot connect to Wayland display \"") + session + "\"";
    return display;
}

std::unique_ptr<OutputList> ConnectWaylandOutputs(std::string* why) {
    wl_display* display = ConnectSessionWayland(why);
    if (display == nullptr) return nullptr;
    // From here the list owns the connection, so a failed Open disconnects it through the
    // destructor.
    auto list = std::make_unique<WaylandOutputs>(display);
    if (!list->Open(why)) return nullptr;
    return list;
}

std::unique_ptr<OutputList> ConnectOutputList(common::DisplaySystem system, std::string* why) {
    return system == common::DisplaySystem::Wayland ? ConnectWaylandOutputs(why) : ConnectX11Outputs(why);
}

}  // namespace idle
