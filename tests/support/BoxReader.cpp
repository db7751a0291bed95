/*
 * Judges a window by the pixels the X server holds for it. Both questions start from GrabWindow(),
 * which turns the window into an Image of RGB values. shows() also draws the line into a pixmap
 * and slides that pattern over the box, while icon() counts coloured pixels and compares two rows.
 * Both use the connection the constructor opens, so ok() must be true before either is called.
 */
#include "BoxReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace {

// The font of the boxes: the server's 13-pixel fixed font, else "fixed".
XFontStruct* LoadBoxFont(Display* dpy) {
    XFontStruct* font = XLoadQueryFont(dpy, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
    return font != nullptr ? font : XLoadQueryFont(dpy, "fixed");
}

struct Rgb {
    int r, g, b;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Gives an empty 0 by 0 image when the server refuses the request; callers then see a size too
// small or loops that never run.
Image Grab(Display* dpy, Drawable d, int width, int height) {
    Image img;
    XImage* x = XGetImage(dpy, d, 0, 0, width, height, AllPlanes, ZPixmap);
    if (x == nullptr) return img;
    img.width = width;
    img.height = height;
    img.pixels.resize((size_t)width * height);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            // Takes eight bits per channel with red highest: 0xFFC800 becomes 255, 200, 0.
            const unsigned long p = XGetPixel(x, i, y);
            img.pixels[(size_t)y * width + i] = {(int)((p >> 16) & 0xff), (int)((p >> 8) & 0xff), (int)(p & 0xff)};
        }
    XDestroyImage(x);
    return img;
}

Image GrabWindow(Display* dpy, Window w) {
    XWindowAttributes a;
    // XGetImage on a window that is not viewable is a protocol error, so such a window gives an
    // empty image instead.
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) return {};
    return Grab(dpy, w, a.width, a.height);
}

bool IsText(const Rgb& p) { return p.r < 64 && p.g < 64 && p.b < 64; }

}  // namespace

BoxReader::BoxReader(const std::string& display) : m_dpy(XOpenDisplay(display.c_str())) {}

BoxReader::~BoxReader() {
    if (m_dpy != nullptr) XCloseDisplay(m_dpy);
}

bool BoxReader::shows(unsigned long window, const std::string& line) {
    XFontStruct* font = LoadBoxFont(m_dpy);
    if (font == nullptr) return false;
    // The line as the font draws it: white on black in a pixmap of its own.
    const int width = XTextWidth(font, line.c_str(), (int)line.size());
    const int height = font->ascent + font->descent;
    const Window root = DefaultRootWindow(m_dpy);
    const Pixmap pm = XCreatePixmap(m_dpy, root, width, height, DefaultDepth(m_dpy, DefaultScreen(m_dpy)));
    GC gc = XCreateGC(m_dpy, pm, 0, nullptr);
    XSetFont(m_dpy, gc, font->fid);
    XSetForeground(m_dpy, gc, BlackPixel(m_dpy, DefaultScreen(m_dpy)));
    XFillRectangle(m_dpy, pm, gc, 0, 0, width, height);
    XSetForeground(m_dpy, gc, WhitePixel(m_dpy, DefaultScreen(m_dpy)));
    // XDrawString takes y as the baseline, so the ascent puts the top of the font at row 0.
    XDrawString(m_dpy, pm, gc, 0, font->ascent, line.c_str(), (int)line.size());
    const Image glyphs = Grab(m_dpy, pm, width, height);
    XFreeGC(m_dpy, gc);
    XFreePixmap(m_dpy, pm);
    XFreeFont(m_dpy, font);

    const Image box = GrabWindow(m_dpy, window);
    if (glyphs.width == 0 || box.width < width || box.height < height) return false;
    std::vector<bool> set(glyphs.pixels.size());
    for (size_t i = 0; i < set.size(); ++i) set[i] = glyphs.pixels[i].r > 127;
    for (int oy = 0; oy + height <= box.height; ++oy)
        for (int ox = 0; ox + width <= box.width; ++ox) {
            bool match = true;
            // The pattern is white where the box is dark, so dark must coincide with set; the
            // first difference ends both loops.
            for (int y = 0; y < height && match; ++y)
                for (int x = 0; x < width && match; ++x)
                    match = IsText(box.at(ox + x, oy + y)) == set[(size_t)y * width + x];
            if (match) return true;
        }
    return false;
}

BoxReader::Icon BoxReader::icon(unsigned long window) {
    const Image box = GrabWindow(m_dpy, window);
    // Extent of the warning yellow and of the stop red.
    int yellow = 0, red = 0, top = box.height, bottom = -1;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const Rgb& p = box.at(x, y);
            if (p.r > 200 && p.g > 150 && p.b < 100) {
                ++yellow;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if (p.r > 150 && p.g < 100 && p.b < 100) {
                ++red;
            }
        }
    if (yellow > 100 && red == 0) {
        // A triangle standing on its base: narrow at the top, wide below.
        auto widthOfRow = [&](int y) {
            int n = 0;
            for (int x = 0; x < box.width; ++x) {
                const Rgb& p = box.at(x, y);
                if (p.r > 200 && p.g > 150 && p.b < 100) ++n;
            }
            return n;
        };
        // With yellow rows 10 to 40 the span is 30 and rows 16 and 37 are compared: 8 and 26
        // yellow pixels pass, since 16 < 26. A square has equal rows and fails.
        const int span = bottom - top;
        if (widthOfRow(top + span / 5) * 2 < widthOfRow(bottom - span / 10)) return Icon::Exclamation;
    }
    if (red > 100 && yellow == 0) return Icon::Stop;
    return Icon::NoIcon;
}
