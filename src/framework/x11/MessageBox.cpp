// The X11 driver's message-box surface: a small X window with the caption as
// its title, the text in a core font, the icon drawn with X primitives and an
// OK button. Its layout, rules and nested loop are the layer's (MessageBox.h).
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MessageBox.h"
#include "X11Internal.h"

namespace x11 {

namespace {

using namespace layer::box;

enum Pen { kPenFace, kPenText, kPenWarning, kPenStop, kPenStopCross, kPenButtonEdge, kPenButtonFace, kPenCount };
const Rgb kPenColors[kPenCount] = {kFace, kText, kWarning, kStop, kStopCross, kButtonEdge, kButtonFace};

}  // namespace

struct ModalBox : BoxSurface {
    explicit ModalBox(MessageBoxModel& model) : box(model) {}
    ~ModalBox() override;
    MessageBoxModel& box;
    Window win = 0;
    HWND grabOwner = NULL;  // the window whose grabs the box borrows
    bool overrideRedirect = false;
    bool mapped = false;
    XFontStruct* font = nullptr;
    GC gc = nullptr;
    int ascent = 11;
    Atom deleteWindow = None;
    unsigned long pixels[kPenCount] = {};
};

namespace {

int TextWidth(const ModalBox& box, const std::string& s) {
    return box.font != nullptr ? XTextWidth(box.font, s.c_str(), (int)s.size()) : 6 * (int)s.size();
}

void AllocateColors(ModalBox& box) {
    X11State& s = X();
    Colormap cmap = DefaultColormap(s.dpy, s.screen);
    for (int i = 0; i < kPenCount; ++i) {
        XColor c = {};
        c.red = (unsigned short)(kPenColors[i].r * 257);
        c.green = (unsigned short)(kPenColors[i].g * 257);
        c.blue = (unsigned short)(kPenColors[i].b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        box.pixels[i] = XAllocColor(s.dpy, cmap, &c) ? c.pixel : BlackPixel(s.dpy, s.screen);
    }
}

void Measure(ModalBox& box) {
    X11State& s = X();
    box.font = XLoadQueryFont(s.dpy, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
    if (box.font == nullptr) box.font = XLoadQueryFont(s.dpy, "fixed");
    int lineHeight = 13;
    if (box.font != nullptr) {
        box.ascent = box.font->ascent;
        lineHeight = box.font->ascent + box.font->descent;
    }
    int textWidth = 0;
    for (const std::string& line : box.box.lines) textWidth = std::max(textWidth, TextWidth(box, line));
    LayOutBox(box.box, textWidth, lineHeight);
}

bool OwnerIsOverrideRedirect(HWND owner) {
    if (owner == NULL) return false;
    if (WindowState* st = StateOf(owner)) return st->popup;
    ErrorTrap trap;
    XWindowAttributes attrs;
    return XGetWindowAttributes(X().dpy, ToXid(owner), &attrs) != 0 && !trap.failed() &&
           attrs.override_redirect;
}

void CreateBoxWindow(ModalBox& box) {
    X11State& s = X();
    const MonitorRect& m = s.coveredMonitor;
    const MessageBoxModel& model = box.box;
    const char* caption = model.caption.c_str();
    XSetWindowAttributes attrs = {};
    attrs.background_pixel = box.pixels[kPenFace];
    attrs.border_pixel = box.pixels[kPenButtonEdge];
    attrs.override_redirect = box.overrideRedirect ? True : False;
    attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                       StructureNotifyMask;
    box.win = XCreateWindow(s.dpy, s.root, m.x + (m.width - model.width) / 2,
                            m.y + (m.height - model.height) / 2, model.width, model.height, 1,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask, &attrs);
    XStoreName(s.dpy, box.win, caption);
    XChangeProperty(s.dpy, box.win, XInternAtom(s.dpy, "_NET_WM_NAME", False),
                    XInternAtom(s.dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    (const unsigned char*)caption, (int)strlen(caption));
    XSizeHints hints = {};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.min_width = hints.max_width = model.width;
    hints.min_height = hints.max_height = model.height;
    XSetWMNormalHints(s.dpy, box.win, &hints);
    Atom type = XInternAtom(s.dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(s.dpy, box.win, XInternAtom(s.dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, (const unsigned char*)&type, 1);
    box.deleteWindow = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(s.dpy, box.win, &box.deleteWindow, 1);
    if (!box.overrideRedirect && model.owner != NULL)
        XSetTransientForHint(s.dpy, box.win, ToXid(model.owner));
    box.gc = XCreateGC(s.dpy, box.win, 0, nullptr);
    if (box.font != nullptr) XSetFont(s.dpy, box.gc, box.font->fid);
}

void DrawIcon(ModalBox& box) {
    Display* dpy = X().dpy;
    const int x = box.box.iconArea.x, y = box.box.iconArea.y;
    if (box.box.icon == BoxIcon::Exclamation) {
        XPoint triangle[3];
        for (int i = 0; i < 3; ++i) triangle[i] = {(short)(x + kTriangle[i].x), (short)(y + kTriangle[i].y)};
        XSetForeground(dpy, box.gc, box.pixels[kPenWarning]);
        XFillPolygon(dpy, box.win, box.gc, triangle, 3, Convex, CoordModeOrigin);
        XSetForeground(dpy, box.gc, box.pixels[kPenText]);
        XPoint outline[] = {triangle[0], triangle[1], triangle[2], triangle[0]};
        XDrawLines(dpy, box.win, box.gc, outline, 4, CoordModeOrigin);
        for (const BoxRect& r : {kMarkStroke, kMarkDot})
            XFillRectangle(dpy, box.win, box.gc, x + r.x, y + r.y, r.width, r.height);
    } else if (box.box.icon == BoxIcon::Stop) {
        XSetForeground(dpy, box.gc, box.pixels[kPenStop]);
        XFillArc(dpy, box.win, box.gc, x, y, kIconSize, kIconSize, 0, 360 * 64);
        XSetForeground(dpy, box.gc, box.pixels[kPenStopCross]);
        XSetLineAttributes(dpy, box.gc, kCrossWidth, LineSolid, CapRound, JoinRound);
        for (const auto& line : kCross)
            XDrawLine(dpy, box.win, box.gc, x + line[0].x, y + line[0].y, x + line[1].x, y + line[1].y);
        XSetLineAttributes(dpy, box.gc, 0, LineSolid, CapButt, JoinMiter);
    }
}

void Draw(ModalBox& box) {
    Display* dpy = X().dpy;
    const MessageBoxModel& model = box.box;
    DrawIcon(box);
    XSetForeground(dpy, box.gc, box.pixels[kPenText]);
    for (size_t i = 0; i < model.lines.size(); ++i)
        XDrawString(dpy, box.win, box.gc, model.textX, model.textTop + box.ascent + (int)i * model.lineHeight,
                    model.lines[i].c_str(), (int)model.lines[i].size());
    const BoxRect& b = model.ok;
    XSetForeground(dpy, box.gc, box.pixels[model.okPressed ? kPenButtonEdge : kPenButtonFace]);
    XFillRectangle(dpy, box.win, box.gc, b.x, b.y, b.width, b.height);
    XSetForeground(dpy, box.gc, box.pixels[kPenButtonEdge]);
    XDrawRectangle(dpy, box.win, box.gc, b.x, b.y, b.width - 1, b.height - 1);
    XSetForeground(dpy, box.gc, box.pixels[kPenText]);
    const int shift = model.okPressed ? 1 : 0;
    XDrawString(dpy, box.win, box.gc, b.x + (b.width - TextWidth(box, "OK")) / 2 + shift,
                b.y + (b.height + box.ascent) / 2 - 1 + shift, "OK", 2);
}

void OnBoxShown(ModalBox& box) {
    Display* dpy = X().dpy;
    box.mapped = true;
    // Grabs first, focus last: once the box has the focus it gets every key.
    if (box.grabOwner != NULL || box.overrideRedirect) GrabInput(box.win);
    XSetInputFocus(dpy, box.win, RevertToPointerRoot, CurrentTime);
    XFlush(dpy);
}

}  // namespace

ModalBox::~ModalBox() {
    X11State& s = X();
    if (gc != nullptr) XFreeGC(s.dpy, gc);
    if (font != nullptr) XFreeFont(s.dpy, font);
    CancelGrab(win);
    XDestroyWindow(s.dpy, win);  // which also ends the grabs it held
    XFreeColors(s.dpy, DefaultColormap(s.dpy, s.screen), pixels, kPenCount, 0);
    s.modalBoxes.erase(std::find(s.modalBoxes.begin(), s.modalBoxes.end(), this));
    if (StateOf(grabOwner) != nullptr) {
        XSetInputFocus(s.dpy, ToXid(grabOwner), RevertToPointerRoot, CurrentTime);
        GrabInput(ToXid(grabOwner));
        SetGrabWindow(grabOwner);
    }
    XFlush(s.dpy);
}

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
        OnBoxKey(box->box, VirtualKeyOf(XLookupKeysym(&ev.xkey, 0)));
        break;
    case ButtonPress:
    case ButtonRelease:
        if (ev.xbutton.button == Button1 &&
            OnBoxButton(box->box, ev.type == ButtonPress, ev.xbutton.x, ev.xbutton.y))
            Draw(*box);
        break;
    case ClientMessage:
        if ((Atom)ev.xclient.data.l[0] == box->deleteWindow) box->box.done = true;
        break;
    case DestroyNotify:
        box->box.done = true;
        break;
    default:
        break;
    }
    return true;
}

std::unique_ptr<BoxSurface> OpenMessageBox(MessageBoxModel& model) {
    // Where the run may not end by itself (a daemon's window), a box would
    // hide the daemon's own (its unlock dialog) and fight it for the input;
    // the daemon keeps standard error.
    // NOTE: a box shown on standard error has no button: nobody can close it,
    // and a daemon starts a module that ends by itself again at once, over and
    // over. So it stays open, a surface of nothing, until the daemon ends the
    // run (a stop signal, or its window going), with timers and paints
    // flowing to the program's windows as under a box on screen.
    if (!RunMayEndByItself()) {
        WriteBoxToStandardError(model);
        return std::make_unique<BoxSurface>();
    }
    if (EnsureDisplay() == nullptr) {
        WriteBoxToStandardError(model);
        return nullptr;
    }
    auto box = std::make_unique<ModalBox>(model);
    // Over a full-screen window nothing would show a managed box, so it is
    // placed above it the same way, and borrows its grabs while it is open.
    box->overrideRedirect = OwnerIsOverrideRedirect(model.owner);
    box->grabOwner = GrabWindow();
    SetGrabWindow(NULL);
    AllocateColors(*box);
    Measure(*box);
    CreateBoxWindow(*box);
    X11State& s = X();
    s.modalBoxes.push_back(box.get());
    XMapRaised(s.dpy, box->win);
    XFlush(s.dpy);
    return box;
}

}  // namespace x11
