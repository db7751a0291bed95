// The seat's devices into the layer's input calls (Input.h): keys, buttons,
// wheel, pointer motion and touch. A device that appears later (the seat's
// capabilities change) is taken up at once. A key already held when our
// surface got the keyboard is remembered, so its release reports nothing.
// A pointer the compositor gives a window only when it moves, well after the
// window appeared, counts as moved.
// The pointer over our windows shows the shape the program set: none for
// the saver.
#include <linux/input-event-codes.h>
#include <unistd.h>

#include "WaylandInternal.h"
#include "WaylandPump.h"

namespace wl {

namespace {

// The highest wl_seat version the listeners below cover. libwayland aborts when an event arrives
// whose handler is null, so raising this number means first adding a handler for each event that
// the newer versions send.
const uint32_t kSeatVersion = 5;
// A marker that is compared by value and never dereferenced here. HideOrShowPointer hides the
// pointer for every other value, NULL included.
const HCURSOR kArrowCursor = (HCURSOR)1;  // the compositor's own arrow: left as it is

struct KeyMapping {
    uint32_t code;
    UINT vk;
};
// The keys with a name of their own; letters and digits follow the US layout
// by position, and anything else is still a key (the saver ends on any).
const KeyMapping kKeys[] = {
    {KEY_ESC, VK_ESCAPE},     {KEY_ENTER, VK_RETURN},     {KEY_KPENTER, VK_RETURN},
    {KEY_SPACE, VK_SPACE},    {KEY_TAB, VK_TAB},          {KEY_BACKSPACE, VK_BACK},
    {KEY_LEFTSHIFT, VK_SHIFT}, {KEY_RIGHTSHIFT, VK_SHIFT}, {KEY_LEFTCTRL, VK_CONTROL},
    {KEY_RIGHTCTRL, VK_CONTROL}, {KEY_LEFTALT, VK_MENU},   {KEY_RIGHTALT, VK_MENU},
    {KEY_LEFTMETA, VK_LWIN},  {KEY_RIGHTMETA, VK_RWIN},   {KEY_UP, VK_UP},
    {KEY_DOWN, VK_DOWN},      {KEY_LEFT, VK_LEFT},        {KEY_RIGHT, VK_RIGHT},
    {KEY_HOME, VK_HOME},      {KEY_END, VK_END},          {KEY_PAGEUP, VK_PRIOR},
    {KEY_PAGEDOWN, VK_NEXT},  {KEY_INSERT, VK_INSERT},    {KEY_DELETE, VK_DELETE},
    {KEY_CAPSLOCK, VK_CAPITAL}, {KEY_PAUSE, VK_PAUSE},
};
const char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";

}  // namespace

// Digits and F1 to F10 are computed because their codes run in sequence. Zero has its own test
// because its code follows that of 9. F11 and F12 lie outside the run and have no table entry, so
// they come back as kVkUnmapped.
UINT VirtualKeyOf(uint32_t code) {
    if (code >= KEY_1 && code <= KEY_9) return '1' + (code - KEY_1);
    if (code == KEY_0) return '0';
    if (code >= KEY_F1 && code <= KEY_F10) return VK_F1 + (code - KEY_F1);
    // A zero entry is no letter and must go on to the table: KEY_ENTER, 28, gives index 12, which
    // is zero, and kKeys then yields VK_RETURN.
    if (code >= KEY_Q && code <= KEY_M && kLetterRows[code - KEY_Q] != '\0')
        return (UINT)kLetterRows[code - KEY_Q];
    for (const KeyMapping& k : kKeys)
        if (k.code == code) return k.vk;
    return kVkUnmapped;
}

namespace {

// The window under a device's focus, when it is one of ours and alive.
HWND WindowOf(wl_surface* surface) {
    Surface* s = SurfaceOf(surface);
    return s != nullptr && StateOf(s->hwnd) != nullptr ? s->hwnd : NULL;
}

// Buffer pixels per logical pixel, in 120ths.
int ScaleOf(wl_surface* surface) {
    Surface* s = SurfaceOf(surface);
    return s != nullptr ? s->scale120 : kWholeScale;
}

// A full-screen surface is the program's screen: its points are the screen's.
POINT PointerPoint() { return {W().pointerX, W().pointerY}; }

// A null cursor surface is what hides the pointer. The compositor honours the request only with
// the serial of the latest enter, so pointerEnterSerial must be current.
void HideOrShowPointer() {
    WaylandState& w = W();
    if (w.pointer == nullptr || w.pointerFocus == nullptr) return;
    if (S().currentCursor != kArrowCursor) wl_pointer_set_cursor(w.pointer, w.pointerEnterSerial, nullptr, 0, 0);
}

// --- keyboard

void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }

void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* surface, wl_array* keys) {
    WaylandState& w = W();
    w.keyboardFocus = surface;
    // Keys left over from an earlier focus would otherwise swallow the release of a key pressed
    // under this one.
    w.keysHeld.clear();
    // (wl_array_for_each relies on C's implicit conversion from void*.)
    const uint32_t* key = static_cast<const uint32_t*>(keys->data);
    // The array's size is in bytes: 8 bytes hold two key codes. An empty array leaves the set
    // empty.
    for (size_t i = 0; i < keys->size / sizeof *key; ++i) w.keysHeld.insert(key[i]);
}

void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* surface) {
    WaylandState& w = W();
    // A leave for a surface that is no longer the focus must not clear the newer one.
    if (w.keyboardFocus == surface) w.keyboardFocus = nullptr;
}

void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    WaylandState& w = W();
    const bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (!press && w.keysHeld.erase(key) != 0) return;  // held before we had the keyboard
    if (press && BoxKey(w.keyboardFocus, key)) return;
    if (IsBoxSurface(w.keyboardFocus)) return;
    const HWND hwnd = WindowOf(w.keyboardFocus);
    if (hwnd == NULL) return;
    // The evdev code is the keyboard's own scan code.
    InputKey(hwnd, VirtualKeyOf(key), key, press, w.held, PointerPoint());
}

// NOTE: the first eight modifiers of every xkb keymap are X's core ones, in
// their fixed order (Shift, Lock, Control, Mod1...), and the usual maps put
// Alt on Mod1, as an X server's do.
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t, uint32_t, uint32_t) {
    W().held = {.shift = (depressed & 0x1) != 0, .control = (depressed & 0x4) != 0, .alt = (depressed & 0x8) != 0};
}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {
    .keymap = OnKeymap,
    .enter = OnKeyboardEnter,
    .leave = OnKeyboardLeave,
    .key = OnKey,
    .modifiers = OnModifiers,
    .repeat_info = OnRepeatInfo,
};

// --- pointer

void SetPointerPosition(wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
    const int scale = ScaleOf(surface);
    W().pointerX = (int)(wl_fixed_to_double(sx) * scale / kWholeScale);
    W().pointerY = (int)(wl_fixed_to_double(sy) * scale / kWholeScale);
}

// How long after a window's first frame is on screen a compositor may still
// be giving it the pointer that rests where it appeared: sway before 1.10
// gives it with the first frame, mutter once its map animation has grown
// the window under the pointer (150 to 200 ms after that frame), GNOME
// Shell within a few frames. Five times that leaves room for a loaded
// machine; a movement sooner is taken for the appearance, and the next one
// counts.
constexpr Clock::duration kPointerGivenAtAppearanceWithin = std::chrono::milliseconds(1000);

// A compositor that gives a surface the pointer only when the pointer next
// moves (sway from 1.10 on, and GNOME Shell 43 for a second window such as
// a companion) sends that enter long after the window appeared: the enter is
// then the user's movement, not the window appearing under a resting
// pointer.
bool GivenOnlyByMoving(const Surface& s) {
    return s.firstFrameOnScreen != Clock::time_point() &&
           Clock::now() - s.firstFrameOnScreen > kPointerGivenAtAppearanceWithin;
}

// The appearance report the platform would have made for a window that
// appeared where the pointer was not (as far as the compositor said): a point
// just outside it, so that the pointer's arrival counts as a movement, as
// the first real movement does where the appearance is reported.
void ReportPointerOutside(HWND hwnd) {
    const WindowState* st = StateOf(hwnd);
    const POINT outside = {st->width, st->height};
    InputMotion(hwnd, W().held, outside, outside);
}

void OnPointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t sx,
                    wl_fixed_t sy) {
    WaylandState& w = W();
    w.pointerFocus = surface;
    w.pointerEnterSerial = serial;
    SetPointerPosition(surface, sx, sy);
    if (IsBoxSurface(surface)) {
        BoxPointerMotion(surface, W().pointerX, W().pointerY);
        return;
    }
    HideOrShowPointer();
    const HWND hwnd = WindowOf(surface);
    if (hwnd == NULL) return;
    Surface& s = *SurfaceOf(surface);
    if (!s.pointerReported && GivenOnlyByMoving(s)) ReportPointerOutside(hwnd);
    s.pointerReported = true;
    // Where the pointer now is: at the window's appearance, the reference
    // that later moves are measured from.
    InputMotion(hwnd, w.held, PointerPoint(), PointerPoint());
}

void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface) {
    WaylandState& w = W();
    if (w.pointerFocus == surface) w.pointerFocus = nullptr;
}

void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
    WaylandState& w = W();
    SetPointerPosition(w.pointerFocus, sx, sy);
    if (BoxPointerMotion(w.pointerFocus, W().pointerX, W().pointerY)) return;
    if (HWND hwnd = WindowOf(w.pointerFocus)) InputMotion(hwnd, w.held, PointerPoint(), PointerPoint());
}

void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    WaylandState& w = W();
    const bool press = state == WL_POINTER_BUTTON_STATE_PRESSED;
    if (BoxButton(w.pointerFocus, press, W().pointerX, W().pointerY)) return;
    struct ButtonMapping {
        uint32_t code;
        MouseButton button;
    };
    static const ButtonMapping kButtons[] = {
        {BTN_LEFT, MouseButton::Left},   {BTN_RIGHT, MouseButton::Right},  {BTN_MIDDLE, MouseButton::Middle},
        {BTN_SIDE, MouseButton::Back},   {BTN_EXTRA, MouseButton::Forward},
    };
    for (const ButtonMapping& b : kButtons)
        if (b.code == button)
            InputButton(WindowOf(w.pointerFocus), b.button, press, w.held, PointerPoint(), PointerPoint());
}

void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
    if (value == 0) return;
    // Wayland counts down and right as positive.
    const WheelTurn turn = axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? (value > 0 ? WheelTurn::Down : WheelTurn::Up)
                                                                   : (value > 0 ? WheelTurn::Right : WheelTurn::Left);
    InputWheel(WindowOf(W().pointerFocus), turn, W().held, PointerPoint());
}

void OnPointerFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, uint32_t) {}
void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener kPointerListener = {
    .enter = OnPointerEnter,
    .leave = OnPointerLeave,
    .motion = OnPointerMotion,
    .button = OnPointerButton,
    .axis = OnPointerAxis,
    .frame = OnPointerFrame,
    .axis_source = OnAxisSource,
    .axis_stop = OnAxisStop,
    .axis_discrete = OnAxisDiscrete,
};

// --- touch: a touch is a press of the first button where it lands, and its
// release where it lifted

void OnTouchDown(void*, wl_touch*, uint32_t, uint32_t, wl_surface* surface, int32_t, wl_fixed_t x,
                 wl_fixed_t y) {
    WaylandState& w = W();
    SetPointerPosition(surface, x, y);
    if (BoxButton(surface, true, w.pointerX, w.pointerY)) {
        BoxButton(surface, false, w.pointerX, w.pointerY);
        return;
    }
    w.touchFocus = surface;
    InputButton(WindowOf(surface), MouseButton::Left, true, w.held, PointerPoint(), PointerPoint());
}
void OnTouchUp(void*, wl_touch*, uint32_t, uint32_t, int32_t) {
    WaylandState& w = W();
    if (w.touchFocus == nullptr) return;
    InputButton(WindowOf(w.touchFocus), MouseButton::Left, false, w.held, PointerPoint(), PointerPoint());
    w.touchFocus = nullptr;
}
void OnTouchMotion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchFrame(void*, wl_touch*) {}
void OnTouchCancel(void*, wl_touch*) {}

const wl_touch_listener kTouchListener = {
    .down = OnTouchDown,
    .up = OnTouchUp,
    .motion = OnTouchMotion,
    .frame = OnTouchFrame,
    .cancel = OnTouchCancel,
};

// --- the seat

// NOTE: the devices' release requests exist from seat version 3 on; a seat
// bound at an older version (a compositor offering less) has its devices
// forgotten on our side only, as that version's clients do.
template <typename Device>
void ReleaseDevice(Device* device, void (*release)(Device*), void (*destroy)(Device*)) {
    if (wl_seat_get_version(W().seat) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        release(device);
    else
        destroy(device);
}

void OnCapabilities(void*, wl_seat* seat, uint32_t caps) {
    WaylandState& w = W();
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool touch = (caps & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (keyboard && w.keyboard == nullptr) {
        w.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(w.keyboard, &kKeyboardListener, nullptr);
    } else if (!keyboard && w.keyboard != nullptr) {
        ReleaseDevice(w.keyboard, wl_keyboard_release, wl_keyboard_destroy);
        w.keyboard = nullptr;
        w.keyboardFocus = nullptr;
    }
    if (pointer && w.pointer == nullptr) {
        w.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(w.pointer, &kPointerListener, nullptr);
    } else if (!pointer && w.pointer != nullptr) {
        ReleaseDevice(w.pointer, wl_pointer_release, wl_pointer_destroy);
        w.pointer = nullptr;
        w.pointerFocus = nullptr;
    }
    if (touch && w.touch == nullptr) {
        w.touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(w.touch, &kTouchListener, nullptr);
    } else if (!touch && w.touch != nullptr) {
        ReleaseDevice(w.touch, wl_touch_release, wl_touch_destroy);
        w.touch = nullptr;
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {
    .capabilities = OnCapabilities,
    .name = OnSeatName,
};

}  // namespace

void BindSeat(wl_registry* registry, uint32_t name, uint32_t version) {
    WaylandState& w = W();
    w.seat = common::Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
    wl_seat_add_listener(w.seat, &kSeatListener, nullptr);
}

// The cursor argument is unused: HideOrShowPointer reads S().currentCursor, which must already
// hold the new shape.
void ApplyCursor(HWND hwnd, HCURSOR) {
    WaylandState& w = W();
    // With the pointer elsewhere nothing is sent; OnPointerEnter applies the shape when it
    // arrives.
    if (SurfaceOf(hwnd) == nullptr || SurfaceOf(hwnd)->surface != w.pointerFocus) return;
    HideOrShowPointer();
}

HCURSOR ArrowCursor() { return kArrowCursor; }

void ForgetSurfaceInput(wl_surface* surface) {
    WaylandState& w = W();
    if (w.keyboardFocus == surface) w.keyboardFocus = nullptr;
    if (w.pointerFocus == surface) w.pointerFocus = nullptr;
    if (w.touchFocus == surface) w.touchFocus = nullptr;
}

}  // namespace wl
