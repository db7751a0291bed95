// The X11 driver's entry in the layer's driver table (Driver.h): each call
// goes to the driver file that does it.
#include "X11Internal.h"

namespace x11 {
namespace {

void ForgetWindow(HWND hwnd) { ReleaseGrab(hwnd); }

const Driver kDriver = {
    .name = "x11",
    .connect = Connect,
    .disconnect = Disconnect,
    .startInHostWindow = StartInDaemonWindow,
    .createWindow = CreateNativeWindow,
    .showWindow = ShowNativeWindow,
    .destroyWindow = DestroyNativeWindow,
    .forgetWindow = ForgetWindow,
    .foreignWindowSize = ForeignWindowSize,
    .applyCursor = ApplyCursor,
    .arrowCursor = ArrowCursor,
    .systemMetric = SystemMetric,
    .openMessageBox = OpenMessageBox,
    .pixelConfig = PixelConfigX,
    .createContext = CreateContextX,
    .makeCurrent = MakeCurrentX,
    .destroyContext = DestroyContextX,
    .swapBuffers = SwapBuffersX,
};

}  // namespace
}  // namespace x11

const layer::Driver& layer::X11Driver() { return x11::kDriver; }
