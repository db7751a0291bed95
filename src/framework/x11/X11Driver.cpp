// The X11 driver's entry in the layer's driver table (Driver.h): each call
// goes to the driver file that does it.
#include "X11Internal.h"

namespace x11 {
namespace {

void ForgetWindow(HWND hwnd) {
    ReleaseGrab(hwnd);
    ForgetGlWindow(hwnd);
}

const Driver kDriver = {
    "x11",
    Connect,
    Disconnect,
    CreateNativeWindow,
    ShowNativeWindow,
    DestroyNativeWindow,
    ForgetWindow,
    ForeignWindowSize,
    ApplyCursor,
    ArrowCursor,
    SystemMetric,
    OpenMessageBox,
    ChoosePixelFormatX,
    CreateContextX,
    MakeCurrentX,
    DeleteContextX,
    CurrentContextX,
    SwapBuffersX,
};

}  // namespace
}  // namespace x11

const layer::Driver& layer::X11Driver() { return x11::kDriver; }
