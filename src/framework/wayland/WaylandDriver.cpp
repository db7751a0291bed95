// The Wayland driver's entry in the layer's driver table (Driver.h), the
// module's exported symbols that hand it to the layer (DriverModule.cpp) and
// say which build it comes from,
// and the few calls that need nothing but the state: the screen's size and
// the windows of other clients (there are none to draw into on Wayland).
#include "WaylandInternal.h"

namespace wl {
namespace {

void ForgetWindow(HWND hwnd) {
    if (GrabWindow() == hwnd) SetGrabWindow(NULL);
}

bool NoForeignWindows(HWND, int*, int*) { return false; }

// The size a full-screen window asks for before the compositor configures
// it: the first output's, in pixels. The configure decides the real size.
int SystemMetric(int index) {
    for (const auto& o : W().outputs) {
        if (o->name == 0 || o->modeWidth <= 0) continue;
        if (index == SM_CXSCREEN) return o->modeWidth;
        if (index == SM_CYSCREEN) return o->modeHeight;
        return 0;
    }
    return 0;
}

// No startInHostWindow: there are no other clients' windows to draw into.
const Driver kDriver = {
    .name = "wayland",
    .connect = Connect,
    .disconnect = Disconnect,
    .createWindow = CreateNativeWindow,
    .showWindow = ShowNativeWindow,
    .destroyWindow = DestroyNativeWindow,
    .forgetWindow = ForgetWindow,
    .foreignWindowSize = NoForeignWindows,
    .applyCursor = ApplyCursor,
    .arrowCursor = ArrowCursor,
    .systemMetric = SystemMetric,
    .openMessageBox = OpenMessageBox,
    .pixelConfig = PixelConfigW,
    .createContext = CreateContextW,
    .makeCurrent = MakeCurrentW,
    .destroyContext = DestroyContextW,
    .swapBuffers = SwapBuffersW,
};

}  // namespace

const Driver& ThisDriver() { return kDriver; }

}  // namespace wl

extern "C" __attribute__((visibility("default"))) const layer::Driver* velomire_wayland_driver() {
    return &wl::kDriver;
}

// The build this module comes from, which the program checks before it
// takes the table: only its own build lays out the layer as this module
// expects.
extern "C" __attribute__((visibility("default"))) const char velomire_wayland_driver_build[] = VELOMIRE_DRIVER_BUILD;
