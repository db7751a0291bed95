// The Wayland driver lives in a module of its own (velomire-wayland.so),
// loaded only when a run chooses Wayland. The GL driver and LLVM, loaded
// later, resolve every one of their symbols through the program's global
// scope first; the Wayland client, EGL and cairo with its fonts would add
// some twenty libraries to that scope in every X11 run, and each lookup would
// walk past them. Loaded with RTLD_LOCAL, they stay out of it.
// The module's own undefined symbols are the layer's, which the program
// exports to it (cmake/WaylandDriver.cmake).
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "LayerInternal.h"
#include "MessageBox.h"
#include "ProgramPath.h"

#ifndef VELOMIRE_DRIVER_DIR
#error "VELOMIRE_DRIVER_DIR names the installed drivers' folder"
#endif
#ifndef VELOMIRE_DRIVER_BUILD
#error "VELOMIRE_DRIVER_BUILD names the build the program and its module come from"
#endif

namespace layer {

namespace {

const char kWaylandModule[] = "velomire-wayland.so";
// NOTE: kept whole in the program's file (used), where the package's check
// reads it: an optimiser builds a string from a literal out of pieces.
[[gnu::used]] const char kInstalledDriverFolder[] = VELOMIRE_DRIVER_DIR;
const char kWaylandEntry[] = "velomire_wayland_driver";
const char kWaylandBuild[] = "velomire_wayland_driver_build";

// The table of a driver that could not be loaded: it never connects, so the
// layer opens no window through it; its reason is the module's.
std::string& AbsentReason() {
    static std::string reason;
    return reason;
}
bool AbsentConnect(std::string* why) {
    if (why != nullptr) *why = AbsentReason();
    return false;
}
void AbsentDisconnect() {}
HWND AbsentCreateWindow(const NativeWindowRequest&) { return NULL; }
void AbsentWindowCall(HWND) {}
bool AbsentForeignWindowSize(HWND, int*, int*) { return false; }
void AbsentApplyCursor(HWND, HCURSOR) {}
HCURSOR AbsentArrowCursor() { return NULL; }
int AbsentSystemMetric(int) { return 0; }
std::unique_ptr<BoxSurface> AbsentMessageBox(MessageBoxModel& box) {
    WriteBoxToStandardError(box);
    return nullptr;
}
bool AbsentPixelConfig(PixelConfig*) { return false; }
HGLRC AbsentCreateContext() { return NULL; }
bool AbsentMakeCurrent(HWND, HGLRC) { return false; }
void AbsentDestroyContext(HGLRC) {}
BOOL AbsentSwapBuffers(HWND) { return FALSE; }

const Driver kAbsentWayland = {
    .name = "wayland",
    .connect = AbsentConnect,
    .disconnect = AbsentDisconnect,
    .createWindow = AbsentCreateWindow,
    .showWindow = AbsentWindowCall,
    .destroyWindow = AbsentWindowCall,
    .forgetWindow = AbsentWindowCall,
    .foreignWindowSize = AbsentForeignWindowSize,
    .applyCursor = AbsentApplyCursor,
    .arrowCursor = AbsentArrowCursor,
    .systemMetric = AbsentSystemMetric,
    .openMessageBox = AbsentMessageBox,
    .pixelConfig = AbsentPixelConfig,
    .createContext = AbsentCreateContext,
    .makeCurrent = AbsentMakeCurrent,
    .destroyContext = AbsentDestroyContext,
    .swapBuffers = AbsentSwapBuffers,
};

const Driver* Load(std::string* why) {
    // A build tree keeps the module beside its programs; an installed program
    // finds it in the drivers' folder.
    const common::Places places =
        common::PlacesOf(kWaylandModule, std::string(kInstalledDriverFolder) + "/" + kWaylandModule);
    std::string tried;
    for (const std::string& path : {places.beside, places.installed}) {
        if (path.empty()) continue;
        if (access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // NOTE: never closed: the exit handler calls through its table.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            *why = std::string("the Wayland driver could not be loaded: ") + dlerror();
            return nullptr;
        }
        using Entry = const Driver* (*)();
        const Entry entry = reinterpret_cast<Entry>(dlsym(module, kWaylandEntry));
        const char* build = static_cast<const char*>(dlsym(module, kWaylandBuild));
        if (entry == nullptr || build == nullptr) {
            *why = path + " is not this program's Wayland driver";
            return nullptr;
        }
        // The table's layout and the layer's calls are this build's own.
        if (strcmp(build, VELOMIRE_DRIVER_BUILD) != 0) {
            *why = path + " is the Wayland driver of another build (" + std::string(build).substr(0, 32) +
                   ", this program is " VELOMIRE_DRIVER_BUILD ")";
            return nullptr;
        }
        return entry();
    }
    *why = "the Wayland driver is not installed (looked for " + tried + ")";
    return nullptr;
}

}  // namespace

const Driver& WaylandDriver() {
    static const Driver* driver = nullptr;
    if (driver == nullptr) {
        std::string why;
        driver = Load(&why);
        if (driver == nullptr) {
            AbsentReason() = why;
            driver = &kAbsentWayland;
        }
    }
    return *driver;
}

bool WaylandDriverLoaded() { return &WaylandDriver() != &kAbsentWayland; }

}  // namespace layer
