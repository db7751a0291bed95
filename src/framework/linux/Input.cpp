// Input and window events into window messages and window state, for every
// driver alike: the key's lParam and the system-key rule, the buttons held
// and their MK_ flags, the wheel's delta, activation, size and paint due.
#include "Input.h"

#include "LayerInternal.h"

namespace layer {

namespace {

WPARAM MouseKeys(Modifiers held) {
    WPARAM keys = S().buttonsHeld;
    if (held.shift) keys |= MK_SHIFT;
    if (held.control) keys |= MK_CONTROL;
    return keys;
}

struct ButtonMessages {
    UINT down, up;
    WPARAM key;    // its MK_ flag
    WORD xbutton;  // which extra button, in wParam's high word; 0 for the others
};

const ButtonMessages& MessagesOf(MouseButton button) {
    static const ButtonMessages kButtons[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, 0},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON1, XBUTTON1},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, MK_XBUTTON2, XBUTTON2},
    };
    return kButtons[(int)button];
}

LPARAM PointParam(POINT p) { return MAKELPARAM(p.x, p.y); }

}  // namespace

void InputKey(HWND hwnd, UINT vk, UINT scanCode, bool press, Modifiers held, POINT screen) {
    if (StateOf(hwnd) == nullptr) return;
    const bool altHeld = held.alt || vk == VK_MENU;
    // Alt combinations, Alt itself and F10 belong to the system (menu) keys.
    const bool system = altHeld || vk == VK_F10;
    // Repeat count 1: neither display system hands us a held key's repeats
    // as presses alone (X sends each as a release and a press), so the
    // previous state follows the transition.
    LPARAM lParam = 1 | ((LPARAM)(scanCode & 0xFF) << 16);
    if (altHeld) lParam |= (LPARAM)KF_ALTDOWN << 16;
    if (!press) lParam |= (LPARAM)0xC0000000u;  // previous state down, transition up
    const UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    PostInput(hwnd, message, vk, lParam, screen);
}

void InputButton(HWND hwnd, MouseButton button, bool press, Modifiers held, POINT client, POINT screen) {
    const ButtonMessages& b = MessagesOf(button);
    WPARAM& buttons = S().buttonsHeld;
    buttons = press ? (buttons | b.key) : (buttons & ~b.key);
    if (StateOf(hwnd) == nullptr) return;
    PostInput(hwnd, press ? b.down : b.up, MAKEWPARAM(MouseKeys(held), b.xbutton), PointParam(client), screen);
}

void InputWheel(HWND hwnd, WheelTurn turn, Modifiers held, POINT screen) {
    if (StateOf(hwnd) == nullptr) return;
    const bool vertical = turn == WheelTurn::Up || turn == WheelTurn::Down;
    // Up and right are positive.
    const int delta = (turn == WheelTurn::Up || turn == WheelTurn::Right) ? WHEEL_DELTA : -WHEEL_DELTA;
    PostInput(hwnd, vertical ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL, MAKEWPARAM(MouseKeys(held), (WORD)(short)delta),
              PointParam(screen), screen);
}

void InputMotion(HWND hwnd, Modifiers held, POINT client, POINT screen) {
    if (StateOf(hwnd) == nullptr) return;
    PostInput(hwnd, WM_MOUSEMOVE, MouseKeys(held), PointParam(client), screen);
}

void InputActivation(HWND hwnd, bool gained) {
    WindowState* st = StateOf(hwnd);
    // A child window's activation is its top-level window's.
    if (st == nullptr || (st->style & WS_CHILD) != 0 || st->active == gained) return;
    st->active = gained;
    PostNotice(hwnd, WM_NCACTIVATE, gained ? TRUE : FALSE, 0);
    PostNotice(hwnd, WM_ACTIVATE, gained ? WA_ACTIVE : WA_INACTIVE, 0);
    PostNotice(hwnd, WM_ACTIVATEAPP, gained ? TRUE : FALSE, 0);
}

void InputResized(HWND hwnd, int width, int height) {
    WindowState* st = StateOf(hwnd);
    if (st == nullptr || (st->width == width && st->height == height)) return;
    st->width = width;
    st->height = height;
    PostNotice(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void InputInvalidated(HWND hwnd) {
    if (WindowState* st = StateOf(hwnd)) st->invalid = true;
}

}  // namespace layer
