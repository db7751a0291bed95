// What a test sees of the X display from outside the program under test:
// top-level windows, the pointer's shape, the screen's pixels, and synthetic
// input through XTest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TopLevelWindow {
    unsigned long id;
    int x, y, width, height;
    bool overrideRedirect;
    bool viewable;
    std::string name;
};

struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    const uint8_t* at(int x, int y) const { return &rgb[(size_t)(y * width + x) * 3]; }
};

class XProbe {
public:
    explicit XProbe(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;
    bool ok() const { return m_dpy != nullptr; }

    int screenWidth() const;
    int screenHeight() const;

    // Viewable top-level windows that can show pixels (input-only ones are
    // left out), bottom to top of the stacking order.
    std::vector<TopLevelWindow> viewableTopLevels();
    // Every mapped top-level window, bottom to top, one per line with its
    // class, geometry and owner's WM_CLASS: what a failure message shows.
    std::string describeStacking();
    // Waits until a viewable top-level window satisfies the predicate.
    bool waitForTopLevel(int timeoutMs, TopLevelWindow* found,
                         bool (*match)(const TopLevelWindow&, const XProbe&));
    // How many of window's pixels the viewable top-level windows stacked above
    // it cover, each by its bounding shape (an unshaped window's is its
    // rectangle and border). A window above that covers nothing, such as an
    // empty-shaped helper window, does not count.
    long pixelsCoveredAbove(unsigned long window);
    // Children of a window (ids), for preview checks.
    std::vector<TopLevelWindow> children(unsigned long window);

    // Starts counting windows mapped anywhere on the screen from now on.
    void watchMaps();
    int mapsSinceWatch();

    // True when the pointer shape on screen has no visible pixel.
    bool pointerHidden();

    ScreenImage grab();

    // Synthetic input.
    void movePointer(int x, int y);
    void click(int button);
    void key(const char* keysymName);
    void keyChord(const char* modifier, const char* keysymName);

    // A plain X window of the test's own (a preview host, or a window that
    // takes the focus away).
    unsigned long createWindow(int x, int y, int w, int h, bool overrideRedirect);
    // A mapped, raised override-redirect window that takes input and shows nothing.
    unsigned long createInputOnlyWindow(int x, int y, int w, int h);
    void destroyWindow(unsigned long window);
    // Gives a window an empty bounding shape: mapped, but covering nothing.
    void clearShape(unsigned long window);
    // A resource id that is valid but names no window.
    unsigned long createPixmap();
    void focus(unsigned long window);
    // Declares a RandR monitor over part of the screen; primary if asked.
    bool addMonitor(const char* name, int x, int y, int w, int h, bool primary);
    void sync();

private:
    struct _XDisplay* m_dpy = nullptr;
    unsigned long m_root = 0;
};
