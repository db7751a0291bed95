// X events into the layer's input calls (Input.h): one small function per
// event type, each ending in one call. Also what happens when a window appears (focus,
// grabs, the first mouse move), and the pointer's shape (SetCursor).
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include "Input.h"
#include "CoveredOutput.h"
#include "X11Internal.h"

namespace x11 {

namespace {

// The program's screen starts at its monitor's corner.
POINT ScreenPoint(int xRoot, int yRoot) {
    const MonitorRect& m = X().coveredMonitor;
    return {xRoot - m.x, yRoot - m.y};
}

// Virtual keys that platform.h has no name for.
const UINT kVkNumpad0 = 0x60;
const UINT kVkNumLock = 0x90;
const UINT kVkScroll = 0x91;
const UINT kVkApps = 0x5D;
const UINT kVkSnapshot = 0x2C;

struct KeyMapping {
    KeySym sym;
    UINT vk;
};

const KeyMapping kKeys[] = {
    {XK_BackSpace, VK_BACK},     {XK_Tab, VK_TAB},          {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},      {XK_KP_Enter, VK_RETURN},  {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},        {XK_Pause, VK_PAUSE},      {XK_Caps_Lock, VK_CAPITAL},
    {XK_Prior, VK_PRIOR},        {XK_Next, VK_NEXT},        {XK_End, VK_END},
    {XK_Home, VK_HOME},          {XK_Left, VK_LEFT},        {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},        {XK_Down, VK_DOWN},        {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},      {XK_Shift_L, VK_SHIFT},    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},  {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},         {XK_Meta_L, VK_MENU},      {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU}, {XK_Super_L, VK_LWIN},  {XK_Super_R, VK_RWIN},
    {XK_Menu, kVkApps},          {XK_Num_Lock, kVkNumLock}, {XK_Scroll_Lock, kVkScroll},
    {XK_Print, kVkSnapshot},     {XK_semicolon, 0xBA},      {XK_equal, 0xBB},
    {XK_comma, 0xBC},            {XK_minus, 0xBD},          {XK_period, 0xBE},
    {XK_slash, 0xBF},            {XK_grave, 0xC0},          {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},        {XK_bracketright, 0xDD},   {XK_apostrophe, 0xDE},
};

}  // namespace

UINT VirtualKeyOf(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return 'A' + (UINT)(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z) return 'A' + (UINT)(sym - XK_A);
    if (sym >= XK_0 && sym <= XK_9) return '0' + (UINT)(sym - XK_0);
    if (sym >= XK_F1 && sym <= XK_F24) return VK_F1 + (UINT)(sym - XK_F1);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return kVkNumpad0 + (UINT)(sym - XK_KP_0);
    for (const KeyMapping& k : kKeys)
        if (k.sym == sym) return k.vk;
    return kVkUnmapped;
}

namespace {

Modifiers HeldIn(unsigned int state) {
    return {.shift = (state & ShiftMask) != 0, .control = (state & ControlMask) != 0,
            .alt = (state & Mod1Mask) != 0};
}

POINT ClientPoint(int x, int y) { return {x, y}; }

void OnMotion(const XMotionEvent& e) {
    InputMotion(ToHwnd(e.window), HeldIn(e.state), ClientPoint(e.x, e.y), ScreenPoint(e.x_root, e.y_root));
}

void OnButton(const XButtonEvent& e, bool press) {
    const HWND hwnd = ToHwnd(e.window);
    const POINT screen = ScreenPoint(e.x_root, e.y_root);
    // Buttons 4 to 7 are the wheel's steps, each one press-release pair: one step.
    static const WheelTurn kWheel[] = {WheelTurn::Up, WheelTurn::Down, WheelTurn::Left, WheelTurn::Right};
    static const MouseButton kButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};
    if (e.button >= 1 && e.button <= 3)
        InputButton(hwnd, kButtons[e.button - 1], press, HeldIn(e.state), ClientPoint(e.x, e.y), screen);
    else if (e.button >= 4 && e.button <= 7 && press)
        InputWheel(hwnd, kWheel[e.button - 4], HeldIn(e.state), screen);
    else if (e.button == 8 || e.button == 9)
        InputButton(hwnd, e.button == 8 ? MouseButton::Back : MouseButton::Forward, press, HeldIn(e.state),
                    ClientPoint(e.x, e.y), screen);
}

void OnKey(XKeyEvent& e, bool press) {
    // X numbers keys 8 above the keyboard's own scan codes.
    InputKey(ToHwnd(e.window), VirtualKeyOf(XLookupKeysym(&e, 0)), e.keycode - 8, press, HeldIn(e.state),
             ScreenPoint(e.x_root, e.y_root));
}

// A keyboard grab starting or ending reports focus events of its own (modes
// Grab and Ungrab) while the focus itself stays where it was.
bool IsGrabTransition(const XFocusChangeEvent& e) { return e.mode == NotifyGrab || e.mode == NotifyUngrab; }

// True when the keyboard focus now rests on a window of another client.
// None and PointerRoot name no client: Xwayland sets the focus to None while
// the compositor gives its keyboard to no X window (before our grab starts,
// or during it), and the grab delivers the keys to us all the same.
bool FocusHeldByAnotherClient() {
    Window focus;
    int revert;
    XGetInputFocus(X().dpy, &focus, &revert);
    return focus != None && focus != PointerRoot && !IsOurWindowOrBox(focus);
}

// The focus moving within the window or its pointer's path is no change.
bool MovesWithin(const XFocusChangeEvent& e) { return e.detail == NotifyPointer || e.detail == NotifyInferior; }

void OnFocusIn(const XFocusChangeEvent& e) {
    if (StateOf(e.window) == nullptr || IsGrabTransition(e) || MovesWithin(e)) return;
    InputActivation(ToHwnd(e.window), true);
}

void OnFocusOut(const XFocusChangeEvent& e) {
    if (StateOf(e.window) == nullptr || IsGrabTransition(e) || MovesWithin(e)) return;
    // Only another client taking the focus deactivates us: not the focus
    // passing to a window of ours (a message box), nor to no window at all.
    if (!FocusHeldByAnotherClient()) return;
    InputActivation(ToHwnd(e.window), false);
}

void OnExpose(const XExposeEvent& e) { InputInvalidated(ToHwnd(e.window)); }

// A window entirely covered by others (a locker's, another full-screen
// program's) shows nothing: its timers rest until any of it shows again.
// NOTE: under a compositing manager every window reports itself unobscured.
void OnVisibility(const XVisibilityEvent& e) {
    if (StateOf(e.window) == nullptr) return;
    HoldTimersOf(ToHwnd(e.window), kHoldObscured, e.state == VisibilityFullyObscured);
}

void OnConfigure(const XConfigureEvent& e) { InputResized(ToHwnd(e.window), e.width, e.height); }

void OnDestroyNotify(const XDestroyWindowEvent& e) {
    WindowState* st = StateOf(e.window);
    // Our own DestroyWindow forgets the window before the server reports it;
    // a report for a window still known means another client took it away
    // (the host of a preview destroyed its window, and ours with it).
    if (st == nullptr || st->destroying || e.event != e.window) return;
    DestroyWindowTree(ToHwnd(e.window), false);
}

void SynthesizeMouseMove(HWND hwnd) {
    WindowState* st = StateOf(hwnd);
    Window root, child;
    int xRoot, yRoot, x, y;
    unsigned int mask;
    if (!XQueryPointer(X().dpy, ToXid(hwnd), &root, &child, &xRoot, &yRoot, &x, &y, &mask)) return;
    if (x < 0 || y < 0 || x >= st->width || y >= st->height) return;
    InputMotion(hwnd, HeldIn(mask), ClientPoint(x, y), ScreenPoint(xRoot, yRoot));
}

Cursor BlankCursor() {
    X11State& s = X();
    if (s.blankCursor == 0) {
        static const char kNoBits[1] = {0};
        Pixmap empty = XCreateBitmapFromData(s.dpy, s.root, kNoBits, 1, 1);
        XColor black = {};
        s.blankCursor = XCreatePixmapCursor(s.dpy, empty, empty, &black, &black, 0, 0);
        XFreePixmap(s.dpy, empty);
    }
    return s.blankCursor;
}

}  // namespace

void ProcessEvent(XEvent& ev) {
    if (HandleModalEvent(ev) || HandleDaemonHostEvent(ev)) return;
    switch (ev.type) {
    case MotionNotify:
        OnMotion(ev.xmotion);
        break;
    case ButtonPress:
    case ButtonRelease:
        OnButton(ev.xbutton, ev.type == ButtonPress);
        break;
    case KeyPress:
    case KeyRelease:
        OnKey(ev.xkey, ev.type == KeyPress);
        break;
    case FocusIn:
        OnFocusIn(ev.xfocus);
        break;
    case FocusOut:
        OnFocusOut(ev.xfocus);
        break;
    case Expose:
        OnExpose(ev.xexpose);
        break;
    case ConfigureNotify:
        OnConfigure(ev.xconfigure);
        break;
    case VisibilityNotify:
        OnVisibility(ev.xvisibility);
        break;
    case MapNotify:
        if (StateOf(ev.xmap.window) != nullptr && ev.xmap.event == ev.xmap.window)
            OnWindowShown(ToHwnd(ev.xmap.window));
        break;
    case DestroyNotify:
        OnDestroyNotify(ev.xdestroywindow);
        break;
    default:
        break;
    }
}

void OnWindowShown(HWND hwnd) {
    X11State& s = X();
    WindowState* st = StateOf(hwnd);
    if (st->popup && !s.modalBoxes.empty()) {
        // A message box opened before this window's map was seen (its first
        // paint failed, say): the box stays on top with the input, and hands
        // both to this window when it closes.
        LendGrabToModalBox(hwnd);
    } else if (st->popup) {
        // Nothing manages this window, so it takes focus and input itself.
        // A top-most window is raised now, once: a window that another
        // client maps above it later (a locker, a second saver) stays above
        // rather than being fought over.
        if (st->exStyle & WS_EX_TOPMOST) XRaiseWindow(s.dpy, ToXid(hwnd));
        // A run on a named output leaves focus and grabs to the saver (whose
        // pointer grab brings it the pointer over every monitor), and taking
        // the focus would end the saver as a loss of activation.
        if (TakesInput()) {
            XSetInputFocus(s.dpy, ToXid(hwnd), RevertToPointerRoot, CurrentTime);
            GrabInput(ToXid(hwnd));
            OutputCovered(common::DisplaySystem::X11, s.coveredMonitorName);
        }
        SetGrabWindow(hwnd);
    }
    // The platform reports the pointer once when a window appears under it.
    SynthesizeMouseMove(hwnd);
}

void ReleaseGrab(HWND hwnd) {
    X11State& s = X();
    CancelGrab(ToXid(hwnd));
    if (GrabWindow() != hwnd || s.dpy == nullptr) return;
    XUngrabKeyboard(s.dpy, CurrentTime);
    XUngrabPointer(s.dpy, CurrentTime);
    SetGrabWindow(NULL);
}

void ApplyCursor(HWND hwnd, HCURSOR cursor) {
    X11State& s = X();
    if (s.dpy == nullptr || StateOf(hwnd) == nullptr) return;
    XDefineCursor(s.dpy, ToXid(hwnd), cursor != NULL ? (Cursor)(uintptr_t)cursor : BlankCursor());
    XFlush(s.dpy);
}

HCURSOR ArrowCursor() {
    X11State& s = X();
    if (s.arrowCursor == 0) s.arrowCursor = XCreateFontCursor(s.dpy, XC_left_ptr);
    return (HCURSOR)(uintptr_t)s.arrowCursor;
}

}  // namespace x11
