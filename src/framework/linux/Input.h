// The one way input and window events reach the program: a driver turns a
// native event into one of these calls, given in the layer's own terms, and
// the layer alone encodes the window messages, keeps the mouse buttons held
// and writes the window's state (its activation, size and paint due).
#pragma once
#include "platform.h"

namespace layer {

// The virtual key of a key that has no name of its own: still a key (the
// saver ends on any).
const UINT kVkUnmapped = 0xFF;

// The modifiers held when an event came, as the display system reports them.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

enum class MouseButton { Left, Middle, Right, Back, Forward };

// Which way the wheel turned, as the user sees it.
enum class WheelTurn { Up, Down, Left, Right };

// Points: client is in the window's pixels, screen in the program's screen
// (its top-left at 0,0).

// A key pressed or released; scanCode is the keyboard's own number of the
// key. Alt held (or Alt itself) and F10 give the system-key messages.
void InputKey(HWND hwnd, UINT vk, UINT scanCode, bool press, Modifiers held, POINT screen);
// Keeps the buttons held: every later mouse message carries them.
void InputButton(HWND hwnd, MouseButton button, bool press, Modifiers held, POINT client, POINT screen);
// One step of the wheel: it reports where the pointer is on the screen.
void InputWheel(HWND hwnd, WheelTurn turn, Modifiers held, POINT screen);
void InputMotion(HWND hwnd, Modifiers held, POINT client, POINT screen);
// A top-level window gaining or losing the keyboard focus: reported once
// for each change.
void InputActivation(HWND hwnd, bool gained);
// The window's client area now has this size: reported when it changed.
void InputResized(HWND hwnd, int width, int height);
// Part of the window must be drawn again.
void InputInvalidated(HWND hwnd);

}  // namespace layer
