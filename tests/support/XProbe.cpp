/*
 * Looks at and acts on an X display as a separate client: it lists windows, measures what covers
 * them, reads the screen and the cursor, and injects input through XTest. Its methods share one
 * connection, so the display must have opened before they are used. Those that change something
 * end with XSync, so the server has handled the request when they return. Windows may vanish
 * between two requests, and the queries skip those that no longer answer.
 */
#include "XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <thread>

namespace {
// Xlib's default handler ends the process on a protocol error. With this one the failing call just
// returns its failure value; the handler holds for all connections of the process.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

XProbe::XProbe(const std::string& display) {
    m_dpy = XOpenDisplay(display.c_str());
    if (m_dpy != nullptr) {
        m_root = DefaultRootWindow(m_dpy);
        XSetErrorHandler(IgnoreErrors);  // windows of the program vanish under our feet
    }
}

XProbe::~XProbe() {
    if (m_dpy != nullptr) XCloseDisplay(m_dpy);
}

int XProbe::screenWidth() const { return DisplayWidth(m_dpy, DefaultScreen(m_dpy)); }
int XProbe::screenHeight() const { return DisplayHeight(m_dpy, DefaultScreen(m_dpy)); }

// Keeps the order of XQueryTree, bottom-most window first, which pixelsCoveredAbove() depends on.
// An empty list can mean no children or a failed query.
static std::vector<TopLevelWindow> ListChildren(Display* dpy, Window parent, bool viewableOnly) {
    std::vector<TopLevelWindow> out;
    Window rootRet, parentRet, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, parent, &rootRet, &parentRet, &kids, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, kids[i], &a)) continue;
        // An input-only window shows nothing (Wine maps one over a full-screen
        // window to hold the pointer), so it is never a window on the screen.
        if (viewableOnly && (a.map_state != IsViewable || a.c_class == InputOnly)) continue;
        TopLevelWindow w{kids[i], a.x, a.y, a.width, a.height, a.override_redirect != 0,
                         a.map_state == IsViewable, ""};
        char* name = nullptr;
        if (XFetchName(dpy, kids[i], &name) && name != nullptr) {
            w.name = name;
            XFree(name);
        }
        out.push_back(w);
    }
    if (kids != nullptr) XFree(kids);
    return out;
}

std::vector<TopLevelWindow> XProbe::viewableTopLevels() { return ListChildren(m_dpy, m_root, true); }

// Lists mapped windows from the bottom up and, unlike viewableTopLevels(), includes input-only
// ones, so it also shows what that list leaves out.
std::string XProbe::describeStacking() {
    std::string out;
    Window rootRet, parentRet, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(m_dpy, m_root, &rootRet, &parentRet, &kids, &n)) return "(no window tree)";
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_dpy, kids[i], &a) || a.map_state != IsViewable) continue;
        char line[160];
        snprintf(line, sizeof line, "\n  0x%lx %s %dx%d+%d+%d%s", kids[i],
                 a.c_class == InputOnly ? "input-only" : "input-output", a.width, a.height, a.x, a.y,
                 a.override_redirect ? " override-redirect" : "");
        out += line;
        XClassHint hint = {};
        if (XGetClassHint(m_dpy, kids[i], &hint)) {
            out += std::string(" class ") + (hint.res_class != nullptr ? hint.res_class : "?");
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
        }
    }
    if (kids != nullptr) XFree(kids);
    return out.empty() ? "(no mapped window)" : out;
}

// Marks each pixel of the target's inside that a higher window's shape covers, then counts the
// marks, so overlapping windows count a pixel once. The result is 0 for an uncovered window and -1
// when it is not in the list.
long XProbe::pixelsCoveredAbove(unsigned long window) {
    XWindowAttributes target;
    if (!XGetWindowAttributes(m_dpy, window, &target)) return -1;
    // x and y name the outer corner of the border, so the border width is added to reach the
    // inside.
    const int left = target.x + target.border_width, top = target.y + target.border_width;
    const int width = target.width, height = target.height;
    std::vector<bool> covered((size_t)width * height, false);
    const auto stack = viewableTopLevels();
    bool above = false;
    for (const auto& w : stack) {
        // Windows up to and including the target are passed over; those after it in the list lie
        // above it.
        if (!above) {
            above = w.id == window;
            continue;
        }
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_dpy, w.id, &a)) continue;
        int count = 0, ordering = 0;
        // An unshaped window yields one rectangle of its full extent, an emptied shape yields none
        // and so covers nothing.
        XRectangle* rects = XShapeGetRectangles(m_dpy, w.id, ShapeBounding, &count, &ordering);
        // Shape rectangles are relative to the window's inside corner.
        const int ox = a.x + a.border_width - left, oy = a.y + a.border_width - top;
        for (int i = 0; i < count; ++i) {
            // Clips to the target. With a target 100 wide at left 50 and a window at 120 with a
            // rectangle 80 wide, ox is 70 and columns 70 to 99 are marked. A rectangle wholly
            // outside gives x1 <= x0 or y1 <= y0, and the loops do not run.
            const int x0 = std::max(0, ox + rects[i].x), y0 = std::max(0, oy + rects[i].y);
            const int x1 = std::min(width, ox + rects[i].x + (int)rects[i].width);
            const int y1 = std::min(height, oy + rects[i].y + (int)rects[i].height);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) covered[(size_t)y * width + x] = true;
        }
        if (rects != nullptr) XFree(rects);
    }
    if (!above) return -1;  // not a viewable top-level window
    return (long)std::count(covered.begin(), covered.end(), true);
}

// Includes unmapped and input-only children, since nothing is filtered here.
std::vector<TopLevelWindow> XProbe::children(unsigned long window) {
    return ListChildren(m_dpy, window, false);
}

bool XProbe::waitForTopLevel(int timeoutMs, TopLevelWindow* found,
                             bool (*match)(const TopLevelWindow&, const XProbe&)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The test comes after the body, so the windows are looked at once even with a timeout of 0.
    do {
        for (const auto& w : viewableTopLevels()) {
            if (match(w, *this)) {
                if (found != nullptr) *found = w;
                return true;
            }
        }
        Pause(20);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Asks for events about the root's direct children, then empties the queue so that counting starts
// from zero. Must come before mapsSinceWatch().
void XProbe::watchMaps() {
    XSelectInput(m_dpy, m_root, SubstructureNotifyMask);
    XSync(m_dpy, False);
    XEvent e;
    while (XPending(m_dpy)) XNextEvent(m_dpy, &e);
}

int XProbe::mapsSinceWatch() {
    // Brings in the events the server has already produced; without it XPending could miss recent
    // ones. Reading them uses them up, so the next call counts only later maps, and events of
    // other types are dropped.
    XSync(m_dpy, False);
    int maps = 0;
    XEvent e;
    while (XPending(m_dpy)) {
        XNextEvent(m_dpy, &e);
        if (e.type == MapNotify) ++maps;
    }
    return maps;
}

bool XProbe::pointerHidden() {
    XFixesCursorImage* image = XFixesGetCursorImage(m_dpy);
    if (image == nullptr) return false;
    bool hidden = true;
    // The top byte of a cursor pixel is its alpha. One pixel that is not fully transparent makes
    // the pointer visible.
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) & 0xff) hidden = false;
    XFree(image);
    return hidden;
}

ScreenImage XProbe::grab() {
    ScreenImage out;
    XImage* img = XGetImage(m_dpy, m_root, 0, 0, screenWidth(), screenHeight(), AllPlanes, ZPixmap);
    if (img == nullptr) return out;
    out.width = img->width;
    out.height = img->height;
    out.rgb.resize((size_t)out.width * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            // Three bytes per pixel, row by row: in an image 10 wide, pixel (2, 1) is number 12
            // and starts at byte 36.
            uint8_t* d = &out.rgb[(size_t)(y * out.width + x) * 3];
            d[0] = (p >> 16) & 0xff;
            d[1] = (p >> 8) & 0xff;
            d[2] = p & 0xff;
        }
    }
    XDestroyImage(img);
    return out;
}

// Coordinates are those of the whole screen, not of a window.
void XProbe::movePointer(int x, int y) {
    XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), x, y, CurrentTime);
    XSync(m_dpy, False);
}

void XProbe::click(int button) {
    XTestFakeButtonEvent(m_dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(m_dpy, button, False, CurrentTime);
    XSync(m_dpy, False);
}

void XProbe::key(const char* keysymName) {
    KeyCode code = XKeysymToKeycode(m_dpy, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
    XSync(m_dpy, False);
}

// The modifier goes down first and comes up last, so the key is both pressed and released while it
// is held.
void XProbe::keyChord(const char* modifier, const char* keysymName) {
    KeyCode mod = XKeysymToKeycode(m_dpy, XStringToKeysym(modifier));
    KeyCode code = XKeysymToKeycode(m_dpy, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(m_dpy, mod, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
    XTestFakeKeyEvent(m_dpy, mod, False, CurrentTime);
    XSync(m_dpy, False);
}

// With overrideRedirect set, a window manager leaves the window where it is put. The window lasts
// until destroyWindow() or until the probe's connection closes.
unsigned long XProbe::createWindow(int x, int y, int w, int h, bool overrideRedirect) {
    XSetWindowAttributes attrs = {};
    attrs.override_redirect = overrideRedirect;
    attrs.background_pixel = WhitePixel(m_dpy, DefaultScreen(m_dpy));
    Window win = XCreateWindow(m_dpy, m_root, x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(m_dpy, win);
    XSync(m_dpy, False);
    return win;
}

unsigned long XProbe::createInputOnlyWindow(int x, int y, int w, int h) {
    XSetWindowAttributes attrs = {};
    attrs.override_redirect = True;
    // An input-only window must have depth 0 and border 0, and it takes no background; other
    // values would be refused.
    Window win = XCreateWindow(m_dpy, m_root, x, y, w, h, 0, 0, InputOnly, CopyFromParent,
                               CWOverrideRedirect, &attrs);
    XMapRaised(m_dpy, win);
    XSync(m_dpy, False);
    return win;
}

void XProbe::destroyWindow(unsigned long window) {
    XDestroyWindow(m_dpy, window);
    XSync(m_dpy, False);
}

void XProbe::clearShape(unsigned long window) {
    // Setting zero rectangles makes the shape empty: the window stays mapped but shows no pixel.
    // This differs from removing the shape, which would bring back the full rectangle.
    XShapeCombineRectangles(m_dpy, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XSync(m_dpy, False);
}

void XProbe::focus(unsigned long window) {
    // The window must be viewable; otherwise the server answers with an error that IgnoreErrors()
    // swallows, and the focus stays put.
    XSetInputFocus(m_dpy, window, RevertToParent, CurrentTime);
    XSync(m_dpy, False);
}

void XProbe::sync() { XSync(m_dpy, False); }

bool XProbe::addMonitor(const char* name, int x, int y, int w, int h, bool primary) {
    // Zero outputs: the monitor is a named area of the screen, tied to no physical connector.
    XRRMonitorInfo* info = XRRAllocateMonitor(m_dpy, 0);
    if (info == nullptr) return false;
    info->name = XInternAtom(m_dpy, name, False);
    info->primary = primary;
    info->x = x;
    info->y = y;
    info->width = w;
    info->height = h;
    // Size in millimetres at four pixels each: 1024 pixels give 256 mm, close to 100 dpi.
    info->mwidth = w / 4;
    info->mheight = h / 4;
    XRRSetMonitor(m_dpy, m_root, info);
    XRRFreeMonitors(info);
    XSync(m_dpy, False);
    return true;
}

// The sync makes the pixmap exist on the server before its id is handed out. It is not freed here
// and goes when the connection closes.
unsigned long XProbe::createPixmap() {
    Pixmap pixmap = XCreatePixmap(m_dpy, m_root, 16, 16, DefaultDepth(m_dpy, DefaultScreen(m_dpy)));
    XSync(m_dpy, False);
    return pixmap;
}
