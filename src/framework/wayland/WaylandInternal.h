// What the files of the Wayland driver share: its one state struct (the
// connection and its globals, the outputs, the seat's devices, the surfaces
// behind our windows, EGL, open message boxes) and the calls between files.
// Everything the driver keeps lives in WaylandState. Only the driver
// includes this; it brings in the Wayland client, the generated protocol
// headers and EGL.
#pragma once
#include <EGL/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Input.h"
#include "LayerInternal.h"
#include "MessageBox.h"
#include "WaylandOutputName.h"
// The layer shell's generated header names a parameter `namespace`.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "fractional-scale-v1-client-protocol.h"
#include "wlr-output-power-management-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wl {

using namespace layer;

// A scale of 1 in the 120ths that surfaces count their scales in.
const int kWholeScale = 120;

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    uint32_t name = 0;  // the registry's name of the global
    int scale = 1;
    int modeWidth = 0, modeHeight = 0;        // the current mode, in pixels
    int logicalWidth = 0, logicalHeight = 0;  // from xdg-output; 0 when unknown
    common::WaylandOutputName outputName;     // "HEADLESS-2", "DP-1"
    // Its power mode, as last asked (OutputPower.cpp), and the question in flight.
    bool poweredOff = false;
    zwlr_output_power_v1* powerQuery = nullptr;
};

// The surface behind one of our windows, with its role.
struct Surface {
    HWND hwnd = NULL;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;  // a layer-shell surface, or
    xdg_surface* xdgSurface = nullptr;       // an xdg-shell toplevel
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    bool closed = false;             // the compositor closed it; handled outside dispatch
    uint32_t pendingSerial = 0;      // a configure to acknowledge before the next commit
    bool ackPending = false;
    int logicalWidth = 0, logicalHeight = 0;  // as the compositor configured it
    // Buffer pixels per logical pixel, in 120ths (the fractional-scale
    // protocol's unit): 180 is 1.5. Whole numbers only, unless `viewport` is
    // set, which maps a buffer of the exact pixel size onto the logical size.
    int scale120 = kWholeScale;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    wp_viewport* viewport = nullptr;
    wl_egl_window* eglWindow = nullptr;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    wl_callback* frameShown = nullptr;  // the compositor's word that the last frame is on screen
    // Following the output (Surface.cpp): the logical size the drawing was
    // set up for, once shown; the outputs the surface is on; the scale the
    // compositor prefers for it (0: it has not said), whole (in 120ths, as
    // `scale120`) or fractional (in 120ths).
    bool shown = false;
    int shownWidth = 0, shownHeight = 0;
    std::set<wl_output*> entered;
    wl_output* leftLast = nullptr;  // a compositor sends the leave before the output's removal
    int preferredScale = 0;
    int preferredFractionalScale = 0;
    // The pointer (Seat.cpp): when the compositor first said a frame of it
    // was on screen, and whether the window has had its first report of
    // where the pointer is.
    Clock::time_point firstFrameOnScreen;
    bool pointerReported = false;
};

struct MessageBox;

struct WaylandState {
    wl_display* display = nullptr;
    bool connectFailed = false;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    // Both offered, or neither used: fractional scales need the viewport.
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    zwlr_output_power_manager_v1* powerManager = nullptr;
    Clock::time_point nextPowerCheck;
    std::vector<std::unique_ptr<Output>> outputs;

    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    wl_touch* touch = nullptr;
    wl_surface* keyboardFocus = nullptr;
    wl_surface* pointerFocus = nullptr;
    uint32_t pointerEnterSerial = 0;
    int pointerX = 0, pointerY = 0;  // buffer pixels in the focused surface
    wl_surface* touchFocus = nullptr;  // where the touch that is down landed
    Modifiers held;                  // as the keyboard's last modifiers event said
    std::set<uint32_t> keysHeld;  // pressed before our surface had the keyboard

    std::map<HWND, std::unique_ptr<Surface>> surfaces;
    uintptr_t nextHandle = 0x1000;

    EGLDisplay egl = EGL_NO_DISPLAY;
    EGLConfig eglConfig = nullptr;

    std::vector<MessageBox*> boxes;  // open boxes, innermost last
};

WaylandState& W();

// WaylandDriver.cpp: this driver's table.
const Driver& ThisDriver();

// Connection.cpp
// Connects to $WAYLAND_DISPLAY and reads the globals; false when no
// compositor answers (quiet: the caller decides what to say).
bool Connect(std::string* why);
void Disconnect();  // windows, EGL, globals and the connection, at exit
// Waits for the compositor's answers; ends the run when it is gone.
void Roundtrip();
Output* OutputOf(wl_output* output);
// The output of that name that the compositor offers now, else NULL.
Output* OutputNamed(const std::string& name);

// Surface.cpp
Surface* SurfaceOf(HWND hwnd);
Surface* SurfaceOf(wl_surface* surface);
HWND CreateNativeWindow(const NativeWindowRequest& request);
void ShowNativeWindow(HWND hwnd);
void DestroyNativeWindow(HWND hwnd);
// Windows the compositor closed go through the destruction sequence here,
// outside the dispatch of its events.
void DestroyClosedWindows();
void AckConfigure(Surface& s);  // before a commit that follows a configure
// Before a commit that shows a frame: the window's timers rest until the
// compositor has shown it.
void AwaitFrameShown(Surface& s);
// An output's mode or scale changed (its done event): the surfaces on it follow.
void FollowOutputChange();
// An output was removed: surfaces forget it, and a full-screen surface that
// was on it and is now on none is closed.
void ForgetOutput(wl_output* output);

// OutputPower.cpp: where the compositor tells outputs' power modes, a
// window whose every output is powered off has its timers held.
void BindOutputPower(wl_registry* registry, uint32_t name, uint32_t version);
void WatchOutputPower();   // once connected
void ForgetOutputPower();  // before the outputs and the connection go

// Seat.cpp
UINT VirtualKeyOf(uint32_t code);  // an evdev key code
void BindSeat(wl_registry* registry, uint32_t name, uint32_t version);
void ApplyCursor(HWND hwnd, HCURSOR cursor);
HCURSOR ArrowCursor();
void ForgetSurfaceInput(wl_surface* surface);

// Gl.cpp: the driver table's OpenGL calls.
bool PixelConfigW(PixelConfig* config);
HGLRC CreateContextW();
bool MakeCurrentW(HWND hwnd, HGLRC context);
void DestroyContextW(HGLRC context);
BOOL SwapBuffersW(HWND hwnd);
// At exit, once the layer destroyed the contexts: the windows' EGL surfaces
// and the EGL display.
void ReleaseEgl();

// MessageBox.cpp
std::unique_ptr<BoxSurface> OpenMessageBox(MessageBoxModel& box);
// Input on a box's surface goes to the box; false when not a box's.
bool BoxKey(wl_surface* surface, uint32_t key);
bool BoxButton(wl_surface* surface, bool press, int x, int y);
bool BoxPointerMotion(wl_surface* surface, int x, int y);
bool IsBoxSurface(wl_surface* surface);

}  // namespace wl
