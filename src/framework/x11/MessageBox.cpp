// The X11 driver's message box: a small modal X window with the caption as its title, the text,
// an icon drawn with X primitives and an OK button. Its nested loop keeps
// timers and paints flowing to the program's windows while the owner is
// disabled (its keyboard and mouse input dropped, see Queue.cpp).
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "X11Internal.h"

namespace x11 {

struct ModalBox {
    Window win = 0;
    HWND owner = NULL;
    HWND grabOwner = NULL;  // the window whose grabs the box borrows
    bool overrideRedirect = false;
    bool done = false;
    bool okPressed = false;
    bool mapped = false;
    UINT icon = 0;
    std::vector<std::string> lines;
    XFontStruct* font = nullptr;
    GC gc = nullptr;
    int width = 0, height = 0, lineHeight = 13, ascent = 11, textTop = 0;
    XRectangle ok = {0, 0, 0, 0};
    Atom deleteWindow = None;
    enum { kFace, kText, kYellow, kRed, kWhite, kShadow, kLight, kColorCount };
    unsigned long pixels[kColorCount] = {};
};

namespace {

using namespace layer::box;

const unsigned short kColors[ModalBox::kColorCount][3] = {
    {0xF0, 0xF0, 0xF0},  // face
    {0x00, 0x00, 0x00},  // text and outlines
    {0xFF, 0xD0, 0x00},  // warning triangle
    {0xD0, 0x20, 0x20},  // stop circle
    {0xFF, 0xFF, 0xFF},  // the stop sign's cross
    {0x80, 0x80, 0x80},  // button edge
    {0xE1, 0xE1, 0xE1},  // button face
};

int TextWidth(const ModalBox& box, const std::string& s) {
    return box.font != nullptr ? XTextWidth(box.font, s.c_str(), (int)s.size()) : 6 * (int)s.size();
}

void AllocateColors(ModalBox& box) {
    X11State& s = X();
    Colormap cmap = DefaultColormap(s.dpy, s.screen);
    for (int i = 0; i < ModalBox::kColorCount; ++i) {
        XColor c = {};
        c.red = (unsigned short)(kColors[i][0] * 257);
        c.green = (unsigned short)(kColors[i][1] * 257);
        c.blue = (unsigned short)(kColors[i][2] * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        box.pixels[i] = XAllocColor(s.dpy, cmap, &c) ? c.pixel : BlackPixel(s.dpy, s.screen);
    }
}

void Layout(ModalBox& box) {
    X11State& s = X();
    box.font = XLoadQueryFont(s.dpy, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
    if (box.font == nullptr) box.font = XLoadQueryFont(s.dpy, "fixed");
    if (box.font != nullptr) {
        box.ascent = box.font->ascent;
        box.lineHeight = box.font->ascent + box.font->descent;
    }
    int textWidth = 0;
    for (const std::string& line : box.lines) textWidth = std::max(textWidth, TextWidth(box, line));
    const int textHeight = box.lineHeight * (int)box.lines.size();
    const int iconSpace = box.icon != 0 ? kIconSize + kGap : 0;
    box.width = std::max(kMargin * 2 + iconSpace + textWidth, kMargin * 2 + kButtonWidth * 2);
    const int bodyHeight = std::max(box.icon != 0 ? kIconSize : 0, textHeight);
    box.height = kMargin + bodyHeight + kGap + kButtonHeight + kGap;
    box.textTop = kMargin + (bodyHeight - textHeight) / 2;
    box.ok = {(short)((box.width - kButtonWidth) / 2), (short)(box.height - kGap - kButtonHeight),
              (unsigned short)kButtonWidth, (unsigned short)kButtonHeight};
}

bool OwnerIsOverrideRedirect(HWND owner) {
    if (owner == NULL) return false;
    if (WindowState* st = StateOf(owner)) return st->popup;
    ErrorTrap trap;
    XWindowAttributes attrs;
    return XGetWindowAttributes(X().dpy, ToXid(owner), &attrs) != 0 && !trap.failed() &&
           attrs.override_redirect;
}

void CreateBoxWindow(ModalBox& box, const char* caption) {
    X11State& s = X();
    const MonitorRect& m = s.primary;
    XSetWindowAttributes attrs = {};
    attrs.background_pixel = box.pixels[ModalBox::kFace];
    attrs.border_pixel = box.pixels[ModalBox::kShadow];
    attrs.override_redirect = box.overrideRedirect ? True : False;
    attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                       StructureNotifyMask;
    box.win = XCreateWindow(s.dpy, s.root, m.x + (m.width - box.width) / 2,
                            m.y + (m.height - box.height) / 2, box.width, box.height, 1,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attrs);
    XStoreName(s.dpy, box.win, caption);
    XChangeProperty(s.dpy, box.win, XInternAtom(s.dpy, "_NET_WM_NAME", False),
                    XInternAtom(s.dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    (const unsigned char*)caption, (int)strlen(caption));
    XSizeHints hints = {};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.min_width = hints.max_width = box.width;
    hints.min_height = hints.max_height = box.height;
    XSetWMNormalHints(s.dpy, box.win, &hints);
    Atom type = XInternAtom(s.dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(s.dpy, box.win, XInternAtom(s.dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, (const unsigned char*)&type, 1);
    box.deleteWindow = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(s.dpy, box.win, &box.deleteWindow, 1);
    if (!box.overrideRedirect && box.owner != NULL)
        XSetTransientForHint(s.dpy, box.win, ToXid(box.owner));
    box.gc = XCreateGC(s.dpy, box.win, 0, nullptr);
    if (box.font != nullptr) XSetFont(s.dpy, box.gc, box.font->fid);
}

void DrawIcon(ModalBox& box) {
    Display* dpy = X().dpy;
    const int x = kMargin, y = kMargin;
    if ((box.icon & kIconMask) == (MB_ICONEXCLAMATION & kIconMask)) {
        XPoint triangle[] = {{(short)(x + 16), (short)(y + 1)},
                             {(short)(x + 31), (short)(y + 30)},
                             {(short)(x + 1), (short)(y + 30)}};
        XSetForeground(dpy, box.gc, box.pixels[ModalBox::kYellow]);
        XFillPolygon(dpy, box.win, box.gc, triangle, 3, Convex, CoordModeOrigin);
        XSetForeground(dpy, box.gc, box.pixels[ModalBox::kText]);
        XPoint outline[] = {triangle[0], triangle[1], triangle[2], triangle[0]};
        XDrawLines(dpy, box.win, box.gc, outline, 4, CoordModeOrigin);
        XFillRectangle(dpy, box.win, box.gc, x + 15, y + 10, 3, 12);  // the mark's stroke
        XFillRectangle(dpy, box.win, box.gc, x + 15, y + 25, 3, 3);   // and its dot
    } else if ((box.icon & kIconMask) == (MB_ICONSTOP & kIconMask)) {
        XSetForeground(dpy, box.gc, box.pixels[ModalBox::kRed]);
        XFillArc(dpy, box.win, box.gc, x, y, kIconSize, kIconSize, 0, 360 * 64);
        XSetForeground(dpy, box.gc, box.pixels[ModalBox::kWhite]);
        XSetLineAttributes(dpy, box.gc, 4, LineSolid, CapRound, JoinRound);
        XDrawLine(dpy, box.win, box.gc, x + 10, y + 10, x + 22, y + 22);
        XDrawLine(dpy, box.win, box.gc, x + 22, y + 10, x + 10, y + 22);
        XSetLineAttributes(dpy, box.gc, 0, LineSolid, CapButt, JoinMiter);
    }
}

void Draw(ModalBox& box) {
    Display* dpy = X().dpy;
    DrawIcon(box);
    XSetForeground(dpy, box.gc, box.pixels[ModalBox::kText]);
    const int textX = kMargin + (box.icon != 0 ? kIconSize + kGap : 0);
    for (size_t i = 0; i < box.lines.size(); ++i)
        XDrawString(dpy, box.win, box.gc, textX, box.textTop + box.ascent + (int)i * box.lineHeight,
                    box.lines[i].c_str(), (int)box.lines[i].size());
    const XRectangle& b = box.ok;
    XSetForeground(dpy, box.gc, box.pixels[box.okPressed ? ModalBox::kShadow : ModalBox::kLight]);
    XFillRectangle(dpy, box.win, box.gc, b.x, b.y, b.width, b.height);
    XSetForeground(dpy, box.gc, box.pixels[ModalBox::kShadow]);
    XDrawRectangle(dpy, box.win, box.gc, b.x, b.y, b.width - 1, b.height - 1);
    XSetForeground(dpy, box.gc, box.pixels[ModalBox::kText]);
    const int shift = box.okPressed ? 1 : 0;
    XDrawString(dpy, box.win, box.gc, b.x + (b.width - TextWidth(box, "OK")) / 2 + shift,
                b.y + (b.height + box.ascent) / 2 - 1 + shift, "OK", 2);
}

bool InsideOk(const ModalBox& box, int x, int y) {
    return x >= box.ok.x && y >= box.ok.y && x < box.ok.x + box.ok.width && y < box.ok.y + box.ok.height;
}

void OnBoxShown(ModalBox& box) {
    Display* dpy = X().dpy;
    box.mapped = true;
    // Grabs first, focus last: once the box has the focus it gets every key.
    if (box.grabOwner != NULL || box.overrideRedirect) GrabInput(box.win);
    XSetInputFocus(dpy, box.win, RevertToPointerRoot, CurrentTime);
    XFlush(dpy);
}

void OnBoxKey(ModalBox& box, XKeyEvent& e) {
    const KeySym sym = XLookupKeysym(&e, 0);
    if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space) box.done = true;
}

void OnBoxButton(ModalBox& box, const XButtonEvent& e, bool press) {
    if (e.button != Button1) return;
    const bool inside = InsideOk(box, e.x, e.y);
    if (press) {
        box.okPressed = inside;
    } else {
        if (box.okPressed && inside) box.done = true;
        box.okPressed = false;
    }
    Draw(box);
}

void CloseBox(ModalBox& box) {
    X11State& s = X();
    if (box.gc != nullptr) XFreeGC(s.dpy, box.gc);
    if (box.font != nullptr) XFreeFont(s.dpy, box.font);
    CancelGrab(box.win);
    XDestroyWindow(s.dpy, box.win);  // which also ends the grabs it held
    XFreeColors(s.dpy, DefaultColormap(s.dpy, s.screen), box.pixels, ModalBox::kColorCount, 0);
    s.modalBoxes.erase(std::find(s.modalBoxes.begin(), s.modalBoxes.end(), &box));
    std::vector<HWND>& disabled = layer::S().disabled;
    if (box.owner != NULL) disabled.erase(std::find(disabled.begin(), disabled.end(), box.owner));
    if (StateOf(box.grabOwner) != nullptr) {
        XSetInputFocus(s.dpy, ToXid(box.grabOwner), RevertToPointerRoot, CurrentTime);
        GrabInput(ToXid(box.grabOwner));
        layer::S().grabWindow = box.grabOwner;
    }
    XFlush(s.dpy);
}

}  // namespace

Window ModalBoxWindow(const ModalBox* box) { return box->win; }

void LendGrabToModalBox(HWND hwnd) {
    X11State& s = X();
    ModalBox& box = *s.modalBoxes.back();
    if (box.grabOwner == NULL) box.grabOwner = hwnd;
    XRaiseWindow(s.dpy, box.win);
    if (box.mapped) {  // otherwise its own map takes the input
        GrabInput(box.win);
        XSetInputFocus(s.dpy, box.win, RevertToPointerRoot, CurrentTime);
    }
    XFlush(s.dpy);
}

bool HandleModalEvent(XEvent& ev) {
    ModalBox* box = nullptr;
    for (ModalBox* b : X().modalBoxes)
        if (b->win == ev.xany.window) box = b;
    if (box == nullptr) return false;
    switch (ev.type) {
    case Expose:
        if (ev.xexpose.count == 0) Draw(*box);
        break;
    case MapNotify:
        OnBoxShown(*box);
        break;
    case KeyPress:
        OnBoxKey(*box, ev.xkey);
        break;
    case ButtonPress:
    case ButtonRelease:
        OnBoxButton(*box, ev.xbutton, ev.type == ButtonPress);
        break;
    case ClientMessage:
        if ((Atom)ev.xclient.data.l[0] == box->deleteWindow) box->done = true;
        break;
    case DestroyNotify:
        box->done = true;
        break;
    default:
        break;
    }
    return true;
}

namespace {

// NOTE: a box shown on standard error has no button: nobody can close it,
// and a daemon starts a module that ends by itself again at once, over and
// over. So it stays open until the daemon ends the run (a stop signal, or
// its window going), with timers and paints flowing to the program's
// windows as under a box on screen.
void ShowUntilTheRunEnds(HWND owner) {
    layer::State& s = layer::S();
    if (owner != NULL) s.disabled.push_back(owner);
    for (;;) {
        MSG msg;
        const FetchResult r = FetchMessage(&msg, NULL, 0, 0, true, true, nullptr);
        if (r == FetchResult::Quit) {  // the caller's loop ends the run
            PostQuitMessage((int)msg.wParam);
            break;
        }
        if (r == FetchResult::Empty) break;
        DispatchMessageA(&msg);
    }
    if (owner != NULL) {
        auto it = std::find(s.disabled.begin(), s.disabled.end(), owner);
        if (it != s.disabled.end()) s.disabled.erase(it);
    }
}

}  // namespace

int ShowMessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    X11State& s = X();
    // Where the run may not end by itself (a daemon's window), a box would
    // hide the daemon's own (its unlock dialog) and fight it for the input;
    // the daemon keeps standard error.
    if (!RunMayEndByItself()) {
        std::string line = lpText;  // one line per message in the daemon's log
        std::replace(line.begin(), line.end(), '\n', ' ');
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        fprintf(stderr, "%s: %s\n", lpCaption, line.c_str());
        fflush(stderr);
        ShowUntilTheRunEnds(hWnd);
        return IDOK;
    }
    if (EnsureDisplay() == nullptr) {
        fprintf(stderr, "%s: %s\n", lpCaption, lpText);
        return IDOK;
    }
    ModalBox box;
    box.owner = hWnd;
    box.icon = uType & kIconMask;
    box.lines = SplitLines(lpText);
    // Over a full-screen window nothing would show a managed box, so it is
    // placed above it the same way, and borrows its grabs while it is open.
    box.overrideRedirect = OwnerIsOverrideRedirect(hWnd);
    box.grabOwner = layer::S().grabWindow;
    layer::S().grabWindow = NULL;
    AllocateColors(box);
    Layout(box);
    CreateBoxWindow(box, lpCaption);
    s.modalBoxes.push_back(&box);
    if (hWnd != NULL) layer::S().disabled.push_back(hWnd);
    XMapRaised(s.dpy, box.win);
    XFlush(s.dpy);

    const ModalOutcome outcome = RunModalLoop(&box.done);
    CloseBox(box);
    if (outcome.quit) PostQuitMessage(outcome.quitCode);
    return IDOK;
}

}  // namespace x11
